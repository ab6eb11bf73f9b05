// SPDX-License-Identifier: GPL-2.0-or-later
// The reports of the statistics (station/statistics.h) as monitor lines, for
// the commands STATS and HEARD and for SIGUSR1.
//
// STATS: a heading line with the time of day, then a table of 74 columns: a
// row for each port and sub-port that counted anything ("A/0"), in port and
// sub-port order, and the totals ("ALL"), a column for each counter in the
// order of the counter table. A count too wide for its column shows in
// thousands ("1234k") or millions ("1234M"). Below it, a line for each line
// output (stdout, the traffic log) that lost lines since the start.
//
// With an iGate, STATS goes on with three lines of it: its connection (to
// which server since when, and whether verified), its counts (lines
// uploaded and received, frames sent on the air and refused by the limit,
// lines dropped to a slow server, connections), and the frames not gated by
// reason.
//
// HEARD: a heading line with the time of day and the number of stations,
// then, when there are any, a line of column names and a line for each
// station, the one heard most recently first: its call, frames, the time
// first and last heard, the port and sub-port last heard on and the
// digipeater path of its last frame. On the console the list is cut to
// what the monitor region shows with its header: the heading then says how
// many of how many.
#ifndef HOPSTONE_CONSOLE_STATISTICS_REPORT_H_
#define HOPSTONE_CONSOLE_STATISTICS_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/screen.h"
#include "station/state.h"

namespace hopstone {

// The count in at most `width` characters.
std::string CountText(uint64_t count, size_t width);

// Print to state.console.
void PrintStatistics(const State& state);
void PrintIgateStatistics(const State& state);
// At most `most` stations, the most recent.
void PrintHeardList(const State& state, size_t most = SIZE_MAX);

// The stations HEARD shows on the console: the monitor region less the
// heading, the column names and the row the cursor ends on.
inline constexpr size_t kHeardStationsOnScreen =
    kMonitorBottom - kMonitorTop + 1 - 3;

}  // namespace hopstone

#endif  // HOPSTONE_CONSOLE_STATISTICS_REPORT_H_
