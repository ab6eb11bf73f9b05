// Frames per second through the digipeater engine: a received frame is
// shown, copied to the TNC-mode port, decided, duplicate-checked, sent on one
// KISS sub-port and shown again. Ports and console only count bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ax25/address.h"
#include "digi/duplicates.h"
#include "digi/frame_path.h"
#include "digi/identity.h"
#include "serial/transmit.h"
#include "station/state.h"

namespace hopstone {
namespace {

class CountingChannel : public ByteChannel {
 public:
  size_t Read(char*, size_t) override { return 0; }
  void Write(std::string_view bytes) override { bytes_ += bytes.size(); }
  size_t bytes_ = 0;
};

class CountingConsole : public MonitorOutput {
 public:
  void Print(std::string_view text) override { bytes_ += text.size(); }
  void PrintLine(std::string_view text) override { bytes_ += text.size() + 1; }
  void WriteOutsideMonitor(int, int, std::string_view text, bool) override {
    bytes_ += text.size();
  }
  size_t bytes_ = 0;
};

// A station with one KISS port (port A, sub-port 0 sends) and a TNC-mode
// port B, own call NOCLUE-10, flood alias WIDE, a hold of 30 seconds.
struct Bench {
  Bench() {
    state.console = &console;
    state.transmitter = &transmitter;
    state.ports = {&kiss_port, &tnc_port};
    state.config.SetValue(kMyCall, "NOCLUE-10");
    state.config.SetValue(kUiFlood, "WIDE");
    state.config.SetValue(kUiTrace, "TRACE");
    state.config.SetValue(kBeaconPath, "WIDE2-1");
    state.config.SetValue(kPortAMask, "2");
    state.config.SetValue(kPortBMask, "TNC");
    state.config.SetValue(kHold, "30");
    SetUpStationIdentity(state);
    state.port_mode = {kKissMode, kTncMode};
  }

  PortTransmitter transmitter;
  FramePath frame_path;
  State state;
  CountingConsole console;
  CountingChannel kiss_port;
  CountingChannel tnc_port;
};

// N0CALL-9>APRS,WIDE1-1,WIDE2-2 with 40 bytes of information; `serial`
// makes the information, and so the packet, distinct.
std::string TypicalFrame(int serial) {
  std::string frame = "\xC0";
  frame.push_back('\x00');
  frame += EncodeCallsign("APRS");
  frame += EncodeCallsign("N0CALL-9");
  frame += EncodeCallsign("WIDE1-1");
  std::string last = EncodeCallsign("WIDE2-2");
  last.back() = static_cast<char>(last.back() | 0x01);
  frame += last;
  frame += "\x03\xF0";
  char information[64];
  std::snprintf(information, sizeof information,
                "!4903.50N/07201.75W-%06d PHG2360 hopstone", serial % 1000000);
  frame.append(information, 40);
  frame.push_back('\xC0');
  return frame;
}

// Every frame a new packet: each one is repeated, and the duplicate table
// stays full (60 entries, the oldest giving way), so every check compares
// against all of them.
void BM_RelayDistinctFrames(benchmark::State& bench_state) {
  Bench bench;
  std::vector<std::string> frames;
  for (int i = 0; i < 4096; ++i) frames.push_back(TypicalFrame(i));
  size_t next = 0;
  for (auto _ : bench_state) {
    bench.frame_path.Handle(bench.state, frames[next]);
    next = (next + 1) % frames.size();
  }
  if (bench_state.iterations() > 60 &&
      bench.state.dupe_table.entries.size() != kDupeTableCapacity) {
    bench_state.SkipWithError("duplicate table not full");
  }
  bench_state.SetItemsProcessed(bench_state.iterations());
  bench_state.counters["kiss_bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bench.kiss_port.bytes_),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RelayDistinctFrames);

// The same packet again and again: sent once, then dropped by the duplicate
// check (with a few entries held besides it).
void BM_RelayDuplicateFrames(benchmark::State& bench_state) {
  Bench bench;
  for (int i = 0; i < 10; ++i)
    bench.frame_path.Handle(bench.state, TypicalFrame(i + 1));
  std::string frame = TypicalFrame(0);
  for (auto _ : bench_state) bench.frame_path.Handle(bench.state, frame);
  bench_state.SetItemsProcessed(bench_state.iterations());
}
BENCHMARK(BM_RelayDuplicateFrames);

// A realistic mix: 30 frames a second on the air, each heard three times
// (direct and from two other digipeaters), with the table aged once a
// second.
void BM_RelayHeardThreeTimes(benchmark::State& bench_state) {
  Bench bench;
  std::vector<std::string> frames;
  for (int i = 0; i < 3000; ++i) frames.push_back(TypicalFrame(i));
  size_t next = 0;
  int count = 0;
  for (auto _ : bench_state) {
    bench.frame_path.Handle(bench.state, frames[next / 3]);
    next = (next + 1) % (frames.size() * 3);
    if (++count == 90) {
      count = 0;
      AgeDupeTable(bench.state.dupe_table);
    }
  }
  bench_state.SetItemsProcessed(bench_state.iterations());
}
BENCHMARK(BM_RelayHeardThreeTimes);

}  // namespace
}  // namespace hopstone
