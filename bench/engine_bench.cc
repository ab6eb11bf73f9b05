// SPDX-License-Identifier: GPL-2.0-or-later
// Frames per second through the digipeater engine: a received frame is
// shown, copied to the TNC-mode port, decided, duplicate-checked, sent on one
// KISS sub-port and shown again.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "digi/duplicates.h"
#include "station/state.h"
#include "support/station.h"

namespace hopstone {
namespace {

// A station with one KISS port (port A, sub-port 0 sends) and a TNC-mode
// port B, own call NOCLUE-10, flood alias WIDE, a hold of 30 seconds. Its
// fake ports and console only count bytes.
// With `channels`, A/0 has a route to itself, a call of its own and a rate
// limit, and every source one too: every frame goes through all of them
// (the clock moves on a tenth of a second a frame, so none is dropped).
struct Bench {
  explicit Bench(bool with_channels = false) : channels(with_channels) {
    station.Set({{kMyCall, "NOCLUE-10"},
                 {kUiFlood, "WIDE"},
                 {kUiTrace, "TRACE"},
                 {kBeaconPath, "WIDE2-1"},
                 {kPortAMask, "2"},
                 {kPortBMask, "TNC"},
                 {kHold, "30"}});
    if (with_channels) {
      station.Set({{kComPortA, "1"},
                   {kRoutes, "A/0>A/0"},
                   {kCalls, "A/0:NOCLUE-11"},
                   {kRateLimit, "A/0:600/100"},
                   {kSrcRateLimit, "600/100"}});
    }
    station.Configure({});
    station.state.port_mode = {kKissMode, kTncMode};
    station.port_a.keep = false;
    station.port_b.keep = false;
    station.console.keep = false;
    station.state.transmitter = &transmitter;
  }
  void Intake(std::string_view frame) {
    if (channels) station.state.monotonic += 0.1;
    station.Receive(frame);
  }

  bool channels;
  Station station;
  PortTransmitter transmitter;
};

// N0CALL-9>APRS,WIDE1-1,WIDE2-2 with 40 bytes of information; `serial`
// makes the information, and so the packet, distinct.
std::string TypicalFrame(int serial) {
  char information[64];
  std::snprintf(information, sizeof information,
                "!4903.50N/07201.75W-%06d PHG2360 hopstone", serial % 1000000);
  return UiFrame("N0CALL-9", "APRS", {"WIDE1-1", "WIDE2-2"},
                 std::string_view(information, 40));
}

// Every frame a new packet: each one is repeated, and the duplicate table
// stays full (60 entries, the oldest giving way), so every check compares
// against all of them.
void RelayDistinctFrames(benchmark::State& bench_state, bool channels) {
  Bench bench(channels);
  std::vector<std::string> frames;
  for (int i = 0; i < 4096; ++i) frames.push_back(TypicalFrame(i));
  size_t next = 0;
  for (auto _ : bench_state) {
    bench.Intake(frames[next]);
    next = (next + 1) % frames.size();
  }
  if (bench_state.iterations() > 60 &&
      bench.station.state.dupe_table.entries.size() != kDupeTableCapacity) {
    bench_state.SkipWithError("duplicate table not full");
  }
  bench_state.SetItemsProcessed(bench_state.iterations());
  bench_state.counters["kiss_bytes_per_frame"] = benchmark::Counter(
      static_cast<double>(bench.station.port_a.bytes_written),
      benchmark::Counter::kAvgIterations);
}
void BM_RelayDistinctFrames(benchmark::State& bench_state) {
  RelayDistinctFrames(bench_state, false);
}
BENCHMARK(BM_RelayDistinctFrames);
// The same with ROUTES, CALLS, RATELIMIT and SRCRATELIMIT.
void BM_RelayDistinctFramesOnRoutes(benchmark::State& bench_state) {
  RelayDistinctFrames(bench_state, true);
  if (bench_state.iterations() > 0 &&
      bench_state.counters["kiss_bytes_per_frame"] < 80) {
    bench_state.SkipWithError("frames were dropped");
  }
}
BENCHMARK(BM_RelayDistinctFramesOnRoutes);

// The same packet again and again: sent once, then dropped by the duplicate
// check (with a few entries held besides it).
void BM_RelayDuplicateFrames(benchmark::State& bench_state) {
  Bench bench;
  for (int i = 0; i < 10; ++i) bench.Intake(TypicalFrame(i + 1));
  std::string frame = TypicalFrame(0);
  for (auto _ : bench_state) bench.Intake(frame);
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
    bench.Intake(frames[next / 3]);
    next = (next + 1) % (frames.size() * 3);
    if (++count == 90) {
      count = 0;
      AgeDupeTable(bench.station.state.dupe_table);
    }
  }
  bench_state.SetItemsProcessed(bench_state.iterations());
}
BENCHMARK(BM_RelayHeardThreeTimes);

}  // namespace
}  // namespace hopstone
