// SPDX-License-Identifier: GPL-2.0-or-later
// The real program over ptys: throughput of repeated frames, latency of one
// frame, the processor time it uses while idle, and side by side with aprx
// (when it is installed) and with a floor that only echoes the frames, the
// processor time per relayed frame of a burst, the memory (RSS and PSS,
// idle), and the system calls per relayed frame (when strace is installed).
// Run by hand:
//   build/program_bench                              everything
//   build/program_bench --benchmark_filter=Burst     the burst side by side
// (needs tmux; the idle figure takes 10 s). Figures on a shared machine are
// meaningful as ratios between programs measured in the same run, and as
// medians of the repetitions. For repeatable counts, run the burst under
// callgrind: HOPSTONE_BENCH_PROGRAM_DIR names a folder whose "hopstone" runs
// the real one under valgrind --tool=callgrind, and HOPSTONE_BENCH_CALLGRIND
// makes each dump count the measured burst alone. HOPSTONE_BENCH_SMAPS names
// a folder where each burst leaves the program's /proc/PID/smaps as it was
// when its idle memory was read (smaps.COMMAND.ARG.GROUP.PID), to see where it
// lies.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "app/e2e_station.h"
#include "console/screen.h"
#include "e2e_harness.h"
#include "fake_aprs_server.h"
#include "serial/kiss.h"
#include "support/frames.h"

namespace hopstone {
namespace {

using Clock = std::chrono::steady_clock;

// The folder of the hopstone that the fair burst, the TNC over TCP, the
// flooding port and the stalling iGate server run: the build's own, or the
// one HOPSTONE_BENCH_PROGRAM_DIR names (another build, or a wrapper such as
// one that runs the program under callgrind).
std::string ProgramDirectory() {
  const char* other = std::getenv("HOPSTONE_BENCH_PROGRAM_DIR");
  return other != nullptr ? other : HOPSTONE_BINARY_DIR;
}

constexpr char kConfig[] =
    "COMPORTA 1\r\nPORTA 2\r\nMYALIAS RELAY\r\nHOLD 30\r\nBAUDA 19200\r\n";

std::string Frame(int number) {
  return OnWire(
      UiFrame("N0SRC-" + std::to_string(number % 16), "APRS", {"RELAY"},
              "!4903.50N/07201.75W-bench frame " + std::to_string(number)));
}

// The last bytes the program sends at start-up: the end of its start-up frame
// (on a TCP link without the 0D).
const std::string kStartupSent = "HOPSTONE project\r\xC0\r";
const std::string kStartupSentOverTcp = "HOPSTONE project\r\xC0";

// Counts the repeated bench frames among the bytes read so far.
class RepeatCounter {
 public:
  void Take(const std::string& bytes) {
    for (char c : bytes) {
      if (decoder_.Feed(c) &&
          decoder_.frame().find("bench frame") != std::string::npos)
        ++count_;
    }
  }
  int count() const { return count_; }

 private:
  KissDecoder decoder_;
  int count_ = 0;
};

double CpuSeconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The processor time the program uses in 10 s of idling.
void MeasureIdleCpu(benchmark::State& state, int pid) {
  double before = CpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(10));
  double used = CpuSeconds(pid) - before;
  state.SetIterationTime(10);
  state.counters["cpu_seconds_in_10s"] = used;
  state.counters["cpu_percent"] = used / 10 * 100;
}

// Sends 10,000 distinct frames as fast as the program takes them and counts
// the repeated ones that come back.
template <typename Port>
void MeasureThroughput(benchmark::State& state, Port& tnc) {
  constexpr int kFrames = 10000;
  RepeatCounter counter;
  auto start = Clock::now();
  std::string all;
  for (int i = 0; i < kFrames; ++i) all += Frame(i);
  size_t written = 0;
  auto deadline = start + std::chrono::seconds(120);
  while (counter.count() < kFrames && Clock::now() < deadline) {
    if (written < all.size()) {
      size_t piece = std::min<size_t>(4096, all.size() - written);
      tnc.Write(all.substr(written, piece));
      written += piece;
    }
    tnc.received().clear();
    tnc.Drain();
    counter.Take(tnc.received());
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  state.SetIterationTime(seconds);
  state.counters["frames_per_second"] = counter.count() / seconds;
  state.counters["repeated"] = counter.count();
  state.counters["lost"] = kFrames - counter.count();
}

// The program on the console with port A on a pty, once it has started up;
// F10 ends it.
struct ConsoleStation {
  ConsoleStation() {
    program.Start("--com1 " + tnc.path());
    tnc.WaitForBytes(kStartupSent);
  }
  ~ConsoleStation() {
    program.SendKeys("F10");
    program.WaitForExit();
  }
  e2e::PtyPort tnc;
  e2e::Hopstone program{kConfig};
};

// On the console, over a pty.
void BM_Throughput(benchmark::State& state) {
  for (auto _ : state) {
    ConsoleStation station;
    MeasureThroughput(state, station.tnc);
  }
}
BENCHMARK(BM_Throughput)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// On the console, with the TNC over TCP.
void BM_ThroughputOverTcp(benchmark::State& state) {
  for (auto _ : state) {
    e2e::TcpTnc tnc;
    e2e::Hopstone program(kConfig, ProgramDirectory());
    program.Start("--com1 " + tnc.Address());
    tnc.Accept();
    tnc.WaitForBytes(kStartupSentOverTcp);
    MeasureThroughput(state, tnc);
    program.SendKeys("F10");
    program.WaitForExit();
  }
}
BENCHMARK(BM_ThroughputOverTcp)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Headless, every monitor line to stdout (a file) and to the traffic log.
void BM_ThroughputHeadlessWithLog(benchmark::State& state) {
  for (auto _ : state) {
    e2e::PtyPort tnc;
    e2e::Hopstone program(kConfig);
    e2e::HeadlessRun run(program,
                         "--com1 " + tnc.path() + " --log traffic.log");
    tnc.WaitForBytes(kStartupSent);
    MeasureThroughput(state, tnc);
    run.Signal(SIGTERM);
    run.WaitForExit();
  }
}
BENCHMARK(BM_ThroughputHeadlessWithLog)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The time from writing each of `count` frames, one at a time, to seeing it
// repeated, in microseconds, sorted.
template <typename Port>
std::vector<double> LatencySamples(Port& port, int count) {
  std::vector<double> samples;
  for (int i = 0; i < count; ++i) {
    RepeatCounter counter;
    port.received().clear();
    auto start = Clock::now();
    port.Write(Frame(i));
    auto deadline = start + std::chrono::seconds(5);
    while (counter.count() == 0 && Clock::now() < deadline) {
      port.received().clear();
      port.Drain();
      counter.Take(port.received());
    }
    samples.push_back(
        std::chrono::duration<double, std::micro>(Clock::now() - start)
            .count());
  }
  std::sort(samples.begin(), samples.end());
  return samples;
}

void BM_Latency(benchmark::State& state) {
  for (auto _ : state) {
    ConsoleStation station;
    std::vector<double> samples = LatencySamples(station.tnc, 300);
    state.SetIterationTime(1);
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];
  }
}
BENCHMARK(BM_Latency)->UseManualTime()->Iterations(1);

void BM_IdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    ConsoleStation station;
    MeasureIdleCpu(state, station.program.Pid());
  }
}
BENCHMARK(BM_IdleCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Idle with the TCP TNC gone: the program tries to connect every 5 s.
void BM_IdleCpuWhileTcpTncIsAway(benchmark::State& state) {
  for (auto _ : state) {
    e2e::Hopstone program(kConfig);
    int pid = -1;
    {
      e2e::TcpTnc tnc;
      program.Start("--com1 " + tnc.Address());
      tnc.Accept();
      tnc.WaitForBytes(kStartupSentOverTcp);
      pid = program.Pid();
    }
    program.WaitForScreen("retrying every 5 s");
    MeasureIdleCpu(state, pid);
    program.SendKeys("F10");
    program.WaitForExit();
  }
}
BENCHMARK(BM_IdleCpuWhileTcpTncIsAway)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Idle with the iGate logged in to the fake APRS-IS server (arg 0), and with
// its server gone, retried with the doubling delay (arg 1).
void BM_IdleCpuWithIgate(benchmark::State& state) {
  for (auto _ : state) {
    std::optional<FakeAprsServer> server(std::in_place);
    e2e::PtyPort tnc;
    e2e::Hopstone program(std::string(kConfig) + "IGSERVER " +
                          server->Address() + "\r\nIGPASS 12345\r\n");
    e2e::HeadlessRun run(program, "--com1 " + tnc.path());
    server->WaitFor([&] {
      return run.Stdout().find("IGATE VERIFIED") != std::string::npos;
    });
    if (state.range(0) == 1) {
      server.reset();
      e2e::WaitFor(
          [&] { return run.Stdout().find("IGATE LOST") != std::string::npos; });
      MeasureIdleCpu(state, run.pid());
    } else {
      // The server answers the program's comments meanwhile.
      std::thread answering([&] {
        server->WaitFor([] { return false; }, std::chrono::seconds(11));
      });
      MeasureIdleCpu(state, run.pid());
      answering.join();
    }
    run.Signal(SIGTERM);
    run.WaitForExit();
  }
}
BENCHMARK(BM_IdleCpuWithIgate)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The relay latency of port B while a TCP peer on port A floods at full
// speed with frames that are not for the station and with FENDs.
void BM_LatencyWhileTheOtherPortFloods(benchmark::State& state) {
  for (auto _ : state) {
    e2e::TcpTnc flooder;
    e2e::PtyPort radio;
    e2e::Hopstone program(std::string(e2e::kTwoKissPorts) + "HOLD 30\r\n",
                          ProgramDirectory());
    e2e::HeadlessRun run(program, "--com1 " + flooder.Address() + " --com2 " +
                                      radio.path() + " --log traffic.log");
    flooder.Accept();
    flooder.WaitForBytes(kStartupSentOverTcp);
    std::string chunk;
    for (int i = 0; i < 200; ++i) {
      chunk +=
          KissEncode(UiFrame("FLOOD", "APRS", {"OTHER"}, std::to_string(i)));
    }
    chunk += std::string(2000, '\xC0');
    std::atomic<bool> flooding{true};
    std::atomic<long> flooded{0};
    std::thread flood([&] {
      while (flooding) {
        if (flooder.WaitWritable()) {
          flooder.Write(chunk);
          flooded += static_cast<long>(chunk.size());
        }
      }
    });
    auto begin = Clock::now();
    std::vector<double> samples = LatencySamples(radio, 100);
    double seconds =
        std::chrono::duration<double>(Clock::now() - begin).count();
    flooding = false;
    flood.join();
    state.SetIterationTime(1);
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["max_us"] = samples.back();
    state.counters["flood_kib_per_s"] =
        static_cast<double>(flooded) / 1024 / seconds;
    run.Signal(SIGTERM);
    run.WaitForExit();
  }
}
BENCHMARK(BM_LatencyWhileTheOtherPortFloods)->UseManualTime()->Iterations(1);

// The relay latency of port B while the iGate gates everything heard to an
// APRS-IS server (the fake of the tests on loopback), port A hearing a
// steady stream of frames to gate: with the server reading (arg 0), with
// the server verified and then never reading again (arg 1), with a server
// that never answers the connect (arg 2), and without an iGate (arg 3).
void BM_LatencyWhileTheIgateServerStalls(benchmark::State& state) {
  for (auto _ : state) {
    FakeAprsServer server(/*receive_buffer=*/4096);
    UnansweringListener unanswering;
    bool never_answers = state.range(0) == 2;
    bool no_igate = state.range(0) == 3;
    int server_port = never_answers ? unanswering.port() : server.port();
    e2e::PtyPort air;
    e2e::PtyPort radio;
    std::string igate = "IGSERVER 127.0.0.1:" + std::to_string(server_port) +
                        "\r\nIGLOGIN N0DIG-10\r\nIGPASS 12345\r\n";
    e2e::Hopstone program(std::string(e2e::kTwoKissPorts) + "HOLD 30\r\n" +
                              (no_igate ? std::string() : igate),
                          ProgramDirectory());
    e2e::HeadlessRun run(program,
                         "--com1 " + air.path() + " --com2 " + radio.path());
    air.WaitForBytes(kStartupSent);
    if (!never_answers && !no_igate) {
      server.WaitFor([&] {
        return run.Stdout().find("IGATE VERIFIED") != std::string::npos;
      });
      server.reading = state.range(0) == 0;
    }
    std::atomic<bool> hearing{true};
    std::atomic<long> heard{0};
    std::thread stream([&] {
      std::string chunk;
      for (int i = 0; i < 20; ++i) {
        chunk += OnWire(UiFrame("N1ABC-" + std::to_string(i % 16), "APRS",
                                {"WIDE2-2"}, ">" + std::string(150, 'g')));
      }
      while (hearing) {
        air.Write(chunk);
        air.received().clear();
        air.Drain();
        heard += 20;
        if (state.range(0) == 0) server.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    // Far more than the server's buffer and the program's bound hold
    // before the samples start: a stalled server is full by then.
    while (heard < 4000) std::this_thread::yield();
    std::vector<double> samples = LatencySamples(radio, 300);
    hearing = false;
    stream.join();
    state.SetIterationTime(1);
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["max_us"] = samples.back();
    state.counters["frames_heard"] = static_cast<double>(heard);
    auto begin = Clock::now();
    run.Signal(SIGTERM);
    run.WaitForExit();
    state.counters["sigterm_ms"] =
        std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
  }
}
BENCHMARK(BM_LatencyWhileTheIgateServerStalls)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Iterations(1);

// Side by side: the console, the program headless, aprx and a floor (a
// program that only reads the frames and writes them back) get the same feed,
// a burst of distinct frames from distinct sources through WIDE2-2. The
// frames are written one by one as the program takes them while what it
// sends is read as it comes, and every frame out is checked: each repeated
// exactly once. The processor time (the scheduler's own count, to the
// nanosecond) is taken from the first frame in to 100 ms after the last one
// out (the paint that follows the last frame is the burst's cost too), less
// what the program uses idle over as long a time.

// Nanoseconds on a processor of all the threads of the process.
double CpuNanoseconds(int pid) {
  double total = 0;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return 0;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
    double ns = 0;
    if (stat >> ns) total += ns;
  }
  ::closedir(dir);
  return total;
}

// A figure of /proc/PID/smaps_rollup in kB ("Rss", "Pss"), or -1.
long SmapsKilobytes(int pid, const std::string& name) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind(name + ":", 0) == 0) {
      return std::atol(line.c_str() + name.size() + 1);
    }
  }
  return -1;
}

constexpr char kBurstMark[] = "burst frame ";

// Frames number `first` to first + count - 1, each from a source of its own
// (S0000 to S9999), through WIDE2-2.
std::vector<std::string> BurstFrames(int first, int count) {
  std::vector<std::string> frames;
  for (int i = first; i < first + count; ++i) {
    std::string number = std::to_string(10000 + i).substr(1);
    frames.push_back(OnWire(
        UiFrame("S" + number, "APRS", {"WIDE2-2"},
                "!4903.50N/07201.75W-" + std::string(kBurstMark) + number)));
  }
  return frames;
}

struct FeedResult {
  int out = 0;         // frames that came back, each counted once
  int lost = 0;        // frames that never came back
  int twice = 0;       // repeats beyond the first of a frame
  int foreign = 0;     // frames out that were not fed
  int unrelayed = 0;   // frames back with no digipeater marked repeated
  double seconds = 0;  // from the first frame in to the last one out
};

// Writes the frames, reads what comes back as it comes, and checks every
// frame out against those fed; after the last one is out it reads on for
// `settle`. With `group` 0 the frames go one per write as the pty takes
// them; else `group` frames go in one write, and the next ones once all
// those are back.
FeedResult Feed(e2e::PtyPort& tnc, const std::vector<std::string>& frames,
                int first, std::chrono::milliseconds settle, size_t group) {
  FeedResult result;
  std::vector<int> seen(frames.size(), 0);
  KissDecoder decoder;
  size_t next = 0;
  std::string pending;  // taken from the frames, not written yet
  auto start = Clock::now();
  auto deadline = start + std::chrono::seconds(20);
  std::optional<Clock::time_point> all_out;
  char buffer[4096];
  while (Clock::now() < deadline &&
         (!all_out || Clock::now() - *all_out < settle)) {
    if (pending.empty() && next < frames.size()) {
      if (group == 0) {
        pending = frames[next++];
      } else if (next == static_cast<size_t>(result.out)) {
        for (size_t i = 0; i < group && next < frames.size(); ++i) {
          pending += frames[next++];
        }
      }
    }
    pollfd wait{tnc.fd(), POLLIN, 0};
    if (!pending.empty()) wait.events |= POLLOUT;
    ::poll(&wait, 1, 10);
    if ((wait.revents & POLLOUT) && !pending.empty()) {
      ssize_t n = ::write(tnc.fd(), pending.data(), pending.size());
      if (n > 0) pending.erase(0, static_cast<size_t>(n));
    }
    for (ssize_t n; (n = ::read(tnc.fd(), buffer, sizeof buffer)) > 0;) {
      for (ssize_t i = 0; i < n; ++i) {
        if (!decoder.Feed(buffer[i])) continue;
        const std::string& frame = decoder.frame();
        size_t mark = frame.find(kBurstMark);
        int index =
            mark == std::string::npos
                ? -1
                : std::atoi(frame.c_str() + mark + std::strlen(kBurstMark)) -
                      first;
        if (index < 0 || index >= static_cast<int>(frames.size())) {
          ++result.foreign;
        } else if (seen[static_cast<size_t>(index)]++ == 0) {
          ++result.out;
          // Held, a frame is C0, the command byte, two addresses, then the
          // first digipeater, whose SSID byte carries the repeated bit.
          constexpr size_t kFirstDigipeaterSsid = 2 + 2 * 7 + 6;
          if (frame.size() <= kFirstDigipeaterSsid ||
              (static_cast<unsigned char>(frame[kFirstDigipeaterSsid]) &
               0x80) == 0) {
            ++result.unrelayed;
          }
          if (result.out == static_cast<int>(frames.size())) {
            all_out = Clock::now();
            result.seconds =
                std::chrono::duration<double>(*all_out - start).count();
          }
        } else {
          ++result.twice;
        }
      }
    }
  }
  result.lost = static_cast<int>(frames.size()) - result.out;
  return result;
}

constexpr int kBurst = 500;

// Feeds lone frames until one comes back: the program has started.
void WaitUntilRelaying(e2e::PtyPort& tnc) {
  int probe = 9000;
  e2e::WaitFor([&] {
    ++probe;
    return Feed(tnc, BurstFrames(probe, 1), probe, std::chrono::milliseconds(0),
                1)
               .out == 1;
  });
}

// Runs the fair burst against the program `pid` behind `tnc` and reports;
// `group` as for Feed.
void ReportBurst(benchmark::State& state, e2e::PtyPort& tnc, int pid,
                 size_t group) {
  using std::chrono::milliseconds;
  // The buffers grow once, then the program rests.
  Feed(tnc, BurstFrames(kBurst, 25), kBurst, milliseconds(100), group);
  std::this_thread::sleep_for(milliseconds(300));
  state.counters["rss_idle_kb"] =
      static_cast<double>(SmapsKilobytes(pid, "Rss"));
  state.counters["pss_idle_kb"] =
      static_cast<double>(SmapsKilobytes(pid, "Pss"));
  if (const char* smaps = std::getenv("HOPSTONE_BENCH_SMAPS")) {
    std::string proc = "/proc/" + std::to_string(pid);
    std::string command;
    std::getline(std::ifstream(proc + "/comm"), command);
    std::ofstream(std::string(smaps) + "/smaps." + command + "." +
                  std::to_string(state.range(0)) + "." +
                  std::to_string(state.range(1)) + "." + std::to_string(pid))
        << std::ifstream(proc + "/smaps").rdbuf();
  }
  // The idle floor of the program itself.
  auto idle_start = Clock::now();
  double idle_before = CpuNanoseconds(pid);
  std::this_thread::sleep_for(milliseconds(1000));
  double idle_ns_per_s =
      (CpuNanoseconds(pid) - idle_before) /
      std::chrono::duration<double>(Clock::now() - idle_start).count();

  constexpr milliseconds kSettle(100);
  std::vector<std::string> frames = BurstFrames(0, kBurst);
  // Under callgrind (HOPSTONE_BENCH_PROGRAM_DIR naming a wrapper that runs
  // it so), HOPSTONE_BENCH_CALLGRIND counts the burst alone.
  const bool callgrind = std::getenv("HOPSTONE_BENCH_CALLGRIND") != nullptr;
  const std::string pid_text = std::to_string(pid);
  if (callgrind) {
    std::system(("callgrind_control -z " + pid_text + " >/dev/null").c_str());
  }
  auto start = Clock::now();
  double before = CpuNanoseconds(pid);
  FeedResult result = Feed(tnc, frames, 0, kSettle, group);
  if (callgrind) {
    std::system(("callgrind_control -d " + pid_text + " >/dev/null").c_str());
  }
  double used = CpuNanoseconds(pid) - before;
  used -= idle_ns_per_s *
          std::chrono::duration<double>(Clock::now() - start).count();
  state.SetIterationTime(result.seconds);
  state.counters["cpu_us_per_frame"] = used / 1000 / kBurst;
  state.counters["idle_us_per_s"] = idle_ns_per_s / 1000;
  state.counters["lost"] = result.lost;
  state.counters["twice"] = result.twice;
  state.counters["foreign"] = result.foreign;
  // The floor echoes: all of its frames come back unrelayed.
  state.counters["unrelayed"] = result.unrelayed;
  state.counters["rss_kb"] = static_cast<double>(SmapsKilobytes(pid, "Rss"));
}

constexpr char kBurstConfig[] =
    "COMPORTA 1\r\nPORTA 2\r\nMYALIAS RELAY\r\nUIFLOOD WIDE\r\nHOLD 30\r\n"
    "BAUDA 19200\r\n";

// A pty as the console's terminal, 80x25, read as fast as it is written.
class DrainedTerminal {
 public:
  DrainedTerminal() {
    winsize size{};
    size.ws_row = kScreenRows;
    size.ws_col = kScreenColumns;
    ::ioctl(pty_.fd(), TIOCSWINSZ, &size);
    reader_ = std::thread([this] {
      char buffer[16384];
      while (running_) {
        pollfd wait{pty_.fd(), POLLIN, 0};
        ::poll(&wait, 1, 20);
        for (ssize_t n; (n = ::read(pty_.fd(), buffer, sizeof buffer)) > 0;) {
          bytes_ += n;
        }
      }
    });
  }
  ~DrainedTerminal() {
    running_ = false;
    reader_.join();
  }
  const std::string& path() const { return pty_.path(); }
  long bytes() const { return bytes_; }

 private:
  e2e::PtyPort pty_;
  std::atomic<bool> running_{true};
  std::atomic<long> bytes_{0};
  std::thread reader_;
};

// The console on a pty (its log off), headless with stdout on a file, and
// headless with the traffic log too.
void BM_Burst(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  for (auto _ : state) {
    e2e::PtyPort tnc;
    e2e::Hopstone program(kBurstConfig, ProgramDirectory());
    std::optional<DrainedTerminal> terminal;
    std::string redirections = "</dev/null >stdout 2>stderr";
    std::string arguments = "--com1 " + tnc.path();
    if (kind == 0) {
      terminal.emplace();
      redirections =
          "<" + terminal->path() + " >" + terminal->path() + " 2>stderr";
    }
    if (kind == 2) arguments += " --log traffic.log";
    e2e::ShellRun run(program, arguments, redirections);
    tnc.WaitForBytes(kStartupSent);
    ReportBurst(state, tnc, run.pid(), static_cast<size_t>(state.range(1)));
    if (terminal) {
      state.counters["terminal_bytes_per_frame"] =
          static_cast<double>(terminal->bytes()) / (kBurst + 25);
    }
    run.Signal(SIGTERM);
    run.WaitForExit();
  }
}
BENCHMARK(BM_Burst)
    ->ArgNames({"console0_headless1_withlog2", "group"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 25}})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

// aprx as a KISS digipeater of WIDEn-N on a pty, its rate limits out of the
// way, with its RF log off or on.
void BM_BurstAprx(benchmark::State& state) {
  const bool log = state.range(0) != 0;
  if (std::system("command -v aprx >/dev/null 2>&1") != 0) {
    state.SkipWithError("aprx is not installed");
    return;
  }
  for (auto _ : state) {
    e2e::PtyPort tnc;
    e2e::Hopstone dir("");
    std::ofstream(dir.dir() + "/aprx.conf")
        << "mycall N0ABC-1\n<logging>\npidfile " << dir.dir() << "/aprx.pid\n"
        << (log ? "rflog " + dir.dir() + "/aprx-rf.log\n" : "")
        << "</logging>\n<interface>\n serial-device " << tnc.path()
        << " 19200 8n1 KISS\n tx-ok true\n callsign $mycall\n</interface>\n"
        << "<digipeater>\n transmitter $mycall\n ratelimit 30000 30000\n"
        << " srcratelimit 30000 30000\n <source>\n  source $mycall\n"
        << "  relay-type digipeated\n  ratelimit 30000 30000\n"
        << "  viscous-delay 0\n </source>\n</digipeater>\n";
    int pid = ::fork();
    if (pid == 0) {
      std::string config = dir.dir() + "/aprx.conf";
      std::string out = dir.dir() + "/aprx.out";
      std::freopen(out.c_str(), "w", stdout);
      ::execlp("aprx", "aprx", "-i", "-f", config.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // It has started when it relays.
    WaitUntilRelaying(tnc);
    ReportBurst(state, tnc, pid, static_cast<size_t>(state.range(1)));
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
}
BENCHMARK(BM_BurstAprx)
    ->ArgNames({"log", "group"})
    ->ArgsProduct({{0, 1}, {0, 1, 25}})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

// The floor: a program that reads whatever the pty holds and writes it back
// in one write, and nothing else.
void BM_BurstFloor(benchmark::State& state) {
  for (auto _ : state) {
    e2e::PtyPort tnc;
    int pid = ::fork();
    if (pid == 0) {
      int fd = ::open(tnc.path().c_str(), O_RDWR | O_NOCTTY);
      char buffer[4096];
      for (;;) {
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, -1);
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) ::_exit(0);
        for (ssize_t done = 0; done < n;) {
          ssize_t w = ::write(fd, buffer + done, static_cast<size_t>(n - done));
          if (w <= 0) ::_exit(1);
          done += w;
        }
      }
    }
    WaitUntilRelaying(tnc);
    ReportBurst(state, tnc, pid, static_cast<size_t>(state.range(0)));
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
}
BENCHMARK(BM_BurstFloor)
    ->ArgName("group")
    ->Arg(0)
    ->Arg(1)
    ->Arg(25)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

// The system calls per relayed frame, counted by strace: a run with a burst
// less a run without, over the number of frames.
long StraceCalls(const std::string& file) {
  std::ifstream summary(file);
  std::string line;
  long calls = -1;
  while (std::getline(summary, line)) {
    std::istringstream fields(line);
    std::vector<std::string> tokens;
    for (std::string token; fields >> token;) tokens.push_back(token);
    if (tokens.size() >= 5 && tokens.back() == "total") {
      calls = std::stol(tokens[3]);
    }
  }
  return calls;
}

long CountedRun(bool headless, int frames) {
  e2e::PtyPort tnc;
  e2e::Hopstone program(kBurstConfig);
  const std::string summary = program.dir() + "/strace.txt";
  const std::string wrapper = "strace -f -c -o '" + summary + "'";
  if (headless) {
    // The wrapper is given the program as its command.
    std::string command = "cd '" + program.dir() + "' && exec " + wrapper +
                          " '" + std::string(HOPSTONE_BINARY_DIR) +
                          "/hopstone' --com1 " + tnc.path() +
                          " --log traffic.log </dev/null >stdout 2>stderr";
    int pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    tnc.WaitForBytes(kStartupSent);
    if (frames > 0) {
      Feed(tnc, BurstFrames(0, frames), 0, std::chrono::milliseconds(100), 0);
    }
    // The program is strace's child; strace writes its summary once the
    // program has ended.
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" +
                           std::to_string(pid) + "/children");
    int child = -1;
    if (children >> child) ::kill(child, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  } else {
    program.Start("--com1 " + tnc.path(), wrapper);
    tnc.WaitForBytes(kStartupSent);
    std::vector<int> pids = program.Pids();
    if (frames > 0 && !pids.empty()) {
      Feed(tnc, BurstFrames(0, frames), 0, std::chrono::milliseconds(100), 0);
    }
    program.SendKeys("F10");
    program.WaitForExit();
  }
  e2e::WaitFor([&] { return StraceCalls(summary) >= 0; });
  return StraceCalls(summary);
}

void BM_SyscallsPerFrame(benchmark::State& state) {
  const bool headless = state.range(0) != 0;
  if (std::system("command -v strace >/dev/null 2>&1") != 0) {
    state.SkipWithError("strace is not installed");
    return;
  }
  for (auto _ : state) {
    long without = CountedRun(headless, 0);
    long with = CountedRun(headless, kBurst);
    state.SetIterationTime(1);
    state.counters["calls_per_frame"] =
        static_cast<double>(with - without) / kBurst;
  }
}
BENCHMARK(BM_SyscallsPerFrame)
    ->ArgName("headless_with_log")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
}  // namespace hopstone
