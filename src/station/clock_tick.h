// SPDX-License-Identifier: GPL-2.0-or-later
// The one-second event: it only stores the time of day and raises the tick
// flag; the TICK stage does the work that is due.
#ifndef HOPSTONE_STATION_CLOCK_TICK_H_
#define HOPSTONE_STATION_CLOCK_TICK_H_

#include <string>

#include "station/state.h"

namespace hopstone {

// The row of the screen that shows the clock.
inline constexpr int kClockRow = 1;

// The clock on its row: the time followed by one blank; the cursor goes back
// to column 1 of the row it was on.
void WriteClock(MonitorOutput& out, std::string_view clock_text);

// "hh:mm:ss" of whole seconds since midnight.
std::string ClockTextOf(double seconds_since_midnight);

// Stores ClockSeconds (fraction dropped), ClockText and TickFlag together,
// and the time itself with its fraction.
void RunClockHandler(State& state, double seconds_since_midnight);

// Produces the one-second event from a clock read at step boundaries: the
// handler runs whenever the whole second differs from the one last seen, so
// several seconds that pass within one stage give one pending tick.
class SecondWatch {
 public:
  explicit SecondWatch(Clock& clock) : clock_(clock) {}
  // Stores the time read in state.now and runs the handler when a new
  // second has begun; returns the time read.
  double Check(State& state);
  // Runs the handler at once (the COMP stage).
  void Start(State& state);

 private:
  Clock& clock_;
  double last_second_ = -1;
};

}  // namespace hopstone

#endif  // HOPSTONE_STATION_CLOCK_TICK_H_
