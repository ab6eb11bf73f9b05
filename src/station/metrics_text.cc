// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/metrics_text.h"

#include <cmath>
#include <string_view>

#include "base/channel.h"

namespace hopstone {
namespace {

// Builds the metrics text by appending to one caller-owned string, from top to bottom, out of the
// state and the gauges passed beside it. FormatMetricsText empties the string, walks the counter
// table, then adds the port, table and start-time values, the version, and the iGate block when
// one is configured. The small helpers write a metric's header and its samples together, because
// the format wants the lines of one metric in one group. Nothing in the state is changed, so two
// calls on the same input give the same text.
constexpr std::string_view kPrefix = "hopstone_";

// Takes the full name, prefix and any suffix included, which has to match the name on the samples
// that follow. The help goes out unescaped, so it must hold no line feed or backslash.
void AppendHeader(std::string_view name, std::string_view type,
                  std::string_view help, std::string& text) {
  text.append("# HELP ").append(name).append(" ").append(help).append("\n");
  text.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// Puts the prefix on the name itself, so callers pass it bare: "held_frames" with 3 ends in the
// line `hopstone_held_frames 3`. The value is unsigned and whole; fractions have to be dropped
// before the call.
void AppendGauge(std::string_view name, std::string_view help, uint64_t value,
                 std::string& text) {
  std::string full = std::string(kPrefix) + std::string(name);
  AppendHeader(full, "gauge", help, text);
  text.append(full).append(" ").append(std::to_string(value)).append("\n");
}

// Unlike AppendGauge, this expects the finished name and writes no header, so the caller can put
// several ports under one header. Port 0 becomes "A" and port 1 "B".
void AppendPortSample(std::string_view name, int port, uint64_t value,
                      std::string& text) {
  text.append(name).append("{port=\"");
  text.push_back(static_cast<char>('A' + port));
  text.append("\"} ").append(std::to_string(value)).append("\n");
}

// A label's value, with the backslash, the quote and LF escaped as the
// format wants them.
void AppendLabelValue(std::string_view value, std::string& text) {
  for (char c : value) {
    // Working byte by byte from the input keeps an added backslash from being escaped again: `a"b`
    // becomes `a\"b`.
    if (c == '\\' || c == '"') {
      text.push_back('\\');
      text.push_back(c);
    } else if (c == '\n') {
      text.append("\\n");
    } else {
      text.push_back(c);
    }
  }
}

// Adds both the prefix and "_total", so a name passed with either would carry it twice.
void AppendCounter(std::string_view name, std::string_view help, uint64_t value,
                   std::string& text) {
  std::string full = std::string(kPrefix) + std::string(name) + "_total";
  AppendHeader(full, "counter", help, text);
  text.append(full).append(" ").append(std::to_string(value)).append("\n");
}

// The iGate's gauges and counters, when it runs.
void AppendIgate(const IgateStatus& igate, std::string& text) {
  AppendGauge("igate_connected",
              "Whether the iGate is connected to its server (1) or not (0).",
              igate.connected ? 1 : 0, text);
  AppendGauge("igate_verified",
              "Whether the server verified the iGate's login (1) or not (0).",
              igate.verified ? 1 : 0, text);
  AppendCounter("igate_uploaded",
                "Lines of frames heard on the air uploaded to the server.",
                igate.uploaded, text);
  std::string name = std::string(kPrefix) + "igate_not_gated_total";
  AppendHeader(name, "counter",
               "Frames heard on the air not passed to the server, by reason.",
               text);
  // The index is the NotGated value, so the counts and labels must keep that enum's order. Reasons
  // with a count of 0 are written too.
  for (size_t i = 0; i < kNotGatedReasons; ++i) {
    text.append(name).append("{reason=\"").append(kNotGatedLabels[i]);
    text.append("\"} ").append(std::to_string(igate.not_gated[i]));
    text.push_back('\n');
  }
  AppendCounter("igate_received",
                "Lines received from the server, its comments not counted.",
                igate.received, text);
  AppendCounter("igate_to_rf", "Frames from the Internet sent on the air.",
                igate.to_rf, text);
  AppendCounter("igate_limited",
                "Frames from the Internet that the limit (IGTXLIMIT) refused.",
                igate.limited, text);
  AppendCounter("igate_dropped",
                "Lines for the server dropped because it did not take them.",
                igate.dropped, text);
  AppendCounter("igate_connects", "Connections made to the server.",
                igate.connects, text);
}

}  // namespace

void FormatMetricsText(const State& state, const MetricsGauges& gauges,
                       std::string& text) {
  text.clear();
  const Statistics& statistics = state.statistics;
  for (const CounterDefinition& definition : kCounterTable) {
    std::string name =
        std::string(kPrefix) + std::string(definition.metric) + "_total";
    AppendHeader(name, "counter", definition.help, text);
    for (int port = 0; port < kStatisticsPorts; ++port) {
      for (int sub_port = 0; sub_port < kSubPorts; ++sub_port) {
        // The test does not look at the counter, so one that is still 0 gets its sample once its
        // port and sub-port have counted something else.
        if (!statistics.Counted(port, sub_port)) continue;
        text.append(name).append("{port=\"");
        text.push_back(PortLetter(port));
        text.append("\",subport=\"").append(std::to_string(sub_port));
        text.append("\"} ");
        text.append(
            std::to_string(statistics.Get(port, sub_port, definition.counter)));
        text.push_back('\n');
      }
    }
  }
  std::string up = std::string(kPrefix) + "port_up";
  AppendHeader(up, "gauge",
               "Whether the link of a port (its device or connection) is up, "
               "1, or lost and being tried again, 0.",
               text);
  for (int port = 0; port < kStatisticsPorts; ++port) {
    // A port that is not open is left out, since a 0 here would read as a lost link.
    if (state.port_mode[port] == kNotOpen) continue;
    AppendPortSample(up, port, statistics.LinkUp(port) ? 1 : 0, text);
  }
  std::string reconnects = std::string(kPrefix) + "port_reconnects_total";
  AppendHeader(reconnects, "counter",
               "How often the link of a port came back after it was lost.",
               text);
  for (int port = 0; port < kStatisticsPorts; ++port) {
    if (state.port_mode[port] == kNotOpen) continue;
    AppendPortSample(reconnects, port, statistics.Reconnects(port), text);
  }
  AppendGauge("heard_stations",
              "Stations heard directly in the heard list (at most " +
                  std::to_string(HeardList::kCapacity) + ").",
              statistics.heard().size(), text);
  AppendGauge("held_frames", "Frames waiting out the viscous delay.",
              gauges.held_frames, text);
  AppendGauge("duplicate_table_entries",
              "Packets in the duplicate table, not sent again within the "
              "hold time.",
              state.dupe_table.entries.size(), text);
  // The fraction is dropped, 1000.9 giving 1000. The time must not be negative, as converting such
  // a value to an unsigned type is undefined.
  AppendGauge("start_time_seconds",
              "When the program started, in seconds since 1970-01-01 UTC.",
              static_cast<uint64_t>(std::floor(gauges.start_unix_seconds)),
              text);
  // The version as a label of a constant 1, as exporters give theirs.
  std::string info = std::string(kPrefix) + "build_info";
  AppendHeader(info, "gauge",
               "The version of the program, in the label version; always 1.",
               text);
  text.append(info).append("{version=\"");
  AppendLabelValue(gauges.version, text);
  text.append("\"} 1\n");
  // Depends on the configuration, not the connection, so a lost server still shows as
  // `hopstone_igate_connected 0` instead of the metric disappearing.
  if (state.igate.configured) AppendIgate(state.igate, text);
}

}  // namespace hopstone
