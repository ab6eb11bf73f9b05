// SPDX-License-Identifier: GPL-2.0-or-later
// The real program over ptys: throughput of repeated frames, latency of one
// frame, the processor time it uses while idle, and side by side with aprx
// (when it is installed) the processor time per relayed frame of a burst,
// the memory, and the system calls per relayed frame (when strace is
// installed). Run by hand:
//   build/program_bench
// (needs tmux; the idle figure takes 10 s). Figures on a shared machine are
// meaningful as ratios between programs measured in the same run.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "app/e2e_station.h"
#include "e2e_harness.h"
#include "fake_aprs_server.h"
#include "serial/kiss.h"
#include "support/frames.h"

namespace hopstone {
namespace {

using Clock = std::chrono::steady_clock;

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
    e2e::Hopstone program(kConfig);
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
    e2e::Hopstone program(std::string(e2e::kTwoKissPorts) + "HOLD 30\r\n");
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
                          (no_igate ? std::string() : igate));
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

// Side by side with aprx: a burst of distinct frames in one write, the
// processor time (from the scheduler's own count, to the nanosecond) that
// the program spent until the last one was relayed and its output settled.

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

// The frames of a burst: `path` is the digipeater the relay is asked of.
std::string BurstFrames(int first, int count, const std::string& path) {
  std::string all;
  for (int i = first; i < first + count; ++i) {
    all += OnWire(UiFrame(
        "N" + std::to_string(i / 16 % 10) + "SRC-" + std::to_string(i % 16),
        "APRS", {path},
        "!4903.50N/07201.75W-bench frame " + std::to_string(i)));
  }
  return all;
}

struct BurstFigures {
  double cpu_us_per_frame = 0;
  int lost = 0;
};

// Sends `count` frames at once and waits for their repeats; the processor
// time is read once it has stopped growing for 200 ms (the paint and the log
// lines that follow the last frame are the burst's cost too).
BurstFigures MeasureBurst(e2e::PtyPort& tnc, int pid, int first, int count,
                          const std::string& path) {
  RepeatCounter counter;
  std::string burst = BurstFrames(first, count, path);
  double before = CpuNanoseconds(pid);
  tnc.Write(burst);
  auto deadline = Clock::now() + std::chrono::seconds(30);
  while (counter.count() < count && Clock::now() < deadline) {
    tnc.received().clear();
    tnc.Drain();
    counter.Take(tnc.received());
  }
  double after = CpuNanoseconds(pid);
  for (auto quiet_since = Clock::now();
       Clock::now() - quiet_since < std::chrono::milliseconds(200);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double now = CpuNanoseconds(pid);
    if (now != after) quiet_since = Clock::now();
    after = now;
    tnc.Drain();
  }
  return {(after - before) / 1000 / count, count - counter.count()};
}

constexpr int kBurst = 500;

void ReportBurst(benchmark::State& state, e2e::PtyPort& tnc, int pid,
                 const std::string& path) {
  MeasureBurst(tnc, pid, 0, 50, path);  // the buffers grow once
  BurstFigures figures = MeasureBurst(tnc, pid, 1000, kBurst, path);
  state.SetIterationTime(1);
  state.counters["cpu_us_per_frame"] = figures.cpu_us_per_frame;
  state.counters["lost"] = figures.lost;
  state.counters["rss_kb"] = static_cast<double>(e2e::RssKilobytes(pid));
}

void BM_BurstConsole(benchmark::State& state) {
  for (auto _ : state) {
    ConsoleStation station;
    ReportBurst(state, station.tnc, station.program.Pid(), "RELAY");
  }
}
BENCHMARK(BM_BurstConsole)->UseManualTime()->Iterations(1);

void BM_BurstHeadlessWithLog(benchmark::State& state) {
  for (auto _ : state) {
    e2e::PtyPort tnc;
    e2e::Hopstone program(kConfig);
    e2e::HeadlessRun run(program,
                         "--com1 " + tnc.path() + " --log traffic.log");
    tnc.WaitForBytes(kStartupSent);
    ReportBurst(state, tnc, run.pid(), "RELAY");
    run.Signal(SIGTERM);
    run.WaitForExit();
  }
}
BENCHMARK(BM_BurstHeadlessWithLog)->UseManualTime()->Iterations(1);

// aprx as a KISS digipeater on a pty, its rate limits out of the way, with
// its RF log off or on.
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
    e2e::WaitFor([&] {
      tnc.Write(BurstFrames(9000, 1, "WIDE1-1"));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      tnc.Drain();
      return tnc.received().find("bench frame") != std::string::npos;
    });
    ReportBurst(state, tnc, pid, "WIDE1-1");
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
}
BENCHMARK(BM_BurstAprx)
    ->ArgName("log")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1);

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
  e2e::Hopstone program(kConfig);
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
    if (frames > 0) MeasureBurst(tnc, pid, 0, frames, "RELAY");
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
      MeasureBurst(tnc, pids.front(), 0, frames, "RELAY");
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
