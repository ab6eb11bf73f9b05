// SPDX-License-Identifier: GPL-2.0-or-later
// The counters and a few gauges of the running station in the Prometheus
// text exposition format, as the textfile collector of the node exporter
// reads it: for each metric a "# HELP name text" line, a "# TYPE name
// counter" (or gauge) line, then its samples, one a line,
// `name{port="A",subport="0"} 12`. A counter has a sample for each port and
// sub-port that counted anything (as in the STATS table), all counters for
// the same ones; the state of each port's link has a sample for each port in
// use; the other gauges have one sample each.
#ifndef HOPSTONE_STATION_METRICS_TEXT_H_
#define HOPSTONE_STATION_METRICS_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "station/state.h"

namespace hopstone {

// What the state does not hold.
struct MetricsGauges {
  // Frames waiting out the viscous delay.
  size_t held_frames = 0;
  // When the program started, in seconds since 1970 (UTC).
  double start_unix_seconds = 0;
  // The version of the program, the label of hopstone_build_info.
  std::string_view version;
};

// The whole text into `text`, which it replaces.
void FormatMetricsText(const State& state, const MetricsGauges& gauges,
                       std::string& text);

}  // namespace hopstone

#endif  // HOPSTONE_STATION_METRICS_TEXT_H_
