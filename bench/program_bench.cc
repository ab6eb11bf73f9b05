// The real program over ptys: throughput of repeated frames, latency of one
// frame, and the processor time it uses while idle. Run by hand:
//   build/program_bench
// (needs tmux; the idle figure takes 10 s).
#include <benchmark/benchmark.h>
#include <sys/times.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "app/e2e_station.h"
#include "e2e_harness.h"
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

// The last bytes the program sends at start-up: the end of its start-up frame.
const std::string kStartupSent = "HOPSTONE project\r\xC0\r";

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

// On the console, over a pty.
void BM_Throughput(benchmark::State& state) {
  for (auto _ : state) {
    e2e::PtyPort tnc;
    e2e::Hopstone program(kConfig);
    program.Start("--com1 " + tnc.path());
    tnc.WaitForBytes(kStartupSent);
    MeasureThroughput(state, tnc);
    program.SendKeys("F10");
    program.WaitForExit();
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
    tnc.WaitForBytes(kStartupSent);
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

void BM_Latency(benchmark::State& state) {
  for (auto _ : state) {
    e2e::PtyPort tnc;
    e2e::Hopstone program(kConfig);
    program.Start("--com1 " + tnc.path());
    tnc.WaitForBytes(kStartupSent);
    std::vector<double> samples;
    for (int i = 0; i < 300; ++i) {
      RepeatCounter counter;
      tnc.received().clear();
      auto start = Clock::now();
      tnc.Write(Frame(i));
      auto deadline = start + std::chrono::seconds(5);
      while (counter.count() == 0 && Clock::now() < deadline) {
        tnc.received().clear();
        tnc.Drain();
        counter.Take(tnc.received());
      }
      samples.push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - start)
              .count());
    }
    std::sort(samples.begin(), samples.end());
    state.SetIterationTime(1);
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];
    program.SendKeys("F10");
    program.WaitForExit();
  }
}
BENCHMARK(BM_Latency)->UseManualTime()->Iterations(1);

void BM_IdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    e2e::PtyPort tnc;
    e2e::Hopstone program(kConfig);
    program.Start("--com1 " + tnc.path());
    tnc.WaitForBytes(kStartupSent);
    MeasureIdleCpu(state, program.Pid());
    program.SendKeys("F10");
    program.WaitForExit();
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
      tnc.WaitForBytes(kStartupSent);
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

}  // namespace
}  // namespace hopstone
