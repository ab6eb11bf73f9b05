// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/clock_tick.h"

#include "base/rounding.h"

namespace hopstone {

void WriteClock(MonitorOutput& out, std::string_view clock_text) {
  std::string text(clock_text);
  text.push_back(' ');
  out.WriteOutsideMonitor(kClockRow, 1, text, false);
}

std::string ClockTextOf(double seconds_since_midnight) {
  long whole = static_cast<long>(Floor(seconds_since_midnight)) % 86400;
  if (whole < 0) whole += 86400;
  // Two digits each, without the C library's formatter: a running station
  // has no other use for it, and it would keep a block of the library's
  // pages resident for this alone.
  std::string text = "00:00:00";
  const long parts[] = {whole / 3600, whole / 60 % 60, whole % 60};
  for (size_t i = 0; i < 3; ++i) {
    text[3 * i] = static_cast<char>('0' + parts[i] / 10);
    text[3 * i + 1] = static_cast<char>('0' + parts[i] % 10);
  }
  return text;
}

void RunClockHandler(State& state, double seconds_since_midnight) {
  state.now = seconds_since_midnight;
  state.clock_seconds = Floor(seconds_since_midnight);
  state.clock_text = ClockTextOf(seconds_since_midnight);
  state.tick_flag = true;
}

double SecondWatch::Check(State& state) {
  double now = clock_.SecondsSinceMidnight();
  state.now = now;
  state.monotonic = clock_.MonotonicSeconds();
  double second = Floor(now);
  if (second != last_second_) {
    last_second_ = second;
    RunClockHandler(state, now);
  }
  return now;
}

void SecondWatch::Start(State& state) {
  double now = clock_.SecondsSinceMidnight();
  state.monotonic = clock_.MonotonicSeconds();
  last_second_ = Floor(now);
  RunClockHandler(state, now);
}

}  // namespace hopstone
