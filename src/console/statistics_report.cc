// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/statistics_report.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "ax25/address.h"
#include "base/channel.h"
#include "station/clock_tick.h"

namespace hopstone {
namespace {

constexpr size_t kLabelWidth = 4;
constexpr size_t kCountWidth = 6;
constexpr size_t kCallWidth = 9;
// The widest line of a report, the screen's width.
constexpr size_t kReportWidth = 80;

void AppendRight(std::string_view text, size_t width, std::string& line) {
  if (text.size() < width) line.append(width - text.size(), ' ');
  line.append(text);
}

void AppendLeft(std::string_view text, size_t width, std::string& line) {
  line.append(text);
  if (text.size() < width) line.append(width - text.size(), ' ');
}

// "A/0": the port's letter and the sub-port.
std::string PortText(int port, int sub_port) {
  return ChannelText({port, sub_port});
}

// The columns of the table: the counters of the rate limits only for a
// station that limits rates, with narrower columns so that the table still
// fits the screen.
struct Columns {
  explicit Columns(const State& state) : limits(state.routing.Limited()) {}
  bool Shows(const CounterDefinition& definition) const {
    return limits || !definition.rate_limits_only;
  }
  size_t width() const { return limits ? kCountWidth - 1 : kCountWidth; }
  bool limits;
};

// A row of the table: its label and, for each counter, the count given.
template <typename CountOf>
std::string TableRow(const Columns& columns, std::string_view label,
                     CountOf count_of) {
  std::string line;
  AppendLeft(label, kLabelWidth, line);
  for (const CounterDefinition& definition : kCounterTable) {
    if (!columns.Shows(definition)) continue;
    line.push_back(' ');
    AppendRight(CountText(count_of(definition.counter), columns.width()),
                columns.width(), line);
  }
  return line;
}

// The iGate's lines: `head`, then the items, each whole and one blank apart,
// in lines of at most 80 columns; a line that goes on is indented below the
// head's first word.
void PrintItems(MonitorOutput& out, std::string_view head,
                const std::vector<std::string>& items) {
  constexpr size_t kIndent = 6;
  std::string line(head);
  for (const std::string& item : items) {
    if (line.size() + 1 + item.size() > kReportWidth && line.size() > kIndent) {
      out.PrintLine(line);
      line.assign(kIndent - 1, ' ');
    }
    line.push_back(' ');
    line.append(item);
  }
  out.PrintLine(line);
}

// "HOST:PORT" in what a line of the iGate has for it: a longer host name
// keeps its beginning and its port, with "..." between them.
std::string FittedServer(const std::string& server) {
  constexpr size_t kMost = kReportWidth - 19;  // after "IGATE CONNECTED TO "
  if (server.size() <= kMost) return server;
  size_t colon = server.rfind(':');
  std::string port = colon == std::string::npos || server.size() - colon > 6
                         ? ""
                         : server.substr(colon);
  return server.substr(0, kMost - 3 - port.size()) + "..." + port;
}

}  // namespace

std::string CountText(uint64_t count, size_t width) {
  std::string text = std::to_string(count);
  for (char suffix : {'k', 'M', 'G', 'T', 'P'}) {
    if (text.size() <= width) break;
    count /= 1000;
    text = std::to_string(count) + suffix;
  }
  return text;
}

void PrintStatistics(const State& state) {
  MonitorOutput& out = *state.console;
  const Statistics& statistics = state.statistics;
  out.PrintLine(state.clock_text + " STATS");
  const Columns columns(state);
  std::string heading;
  AppendLeft("PORT", kLabelWidth, heading);
  for (const CounterDefinition& definition : kCounterTable) {
    if (!columns.Shows(definition)) continue;
    heading.push_back(' ');
    // In the narrower columns a long heading loses its last letter.
    AppendRight(definition.column.substr(0, columns.width()), columns.width(),
                heading);
  }
  out.PrintLine(heading);
  for (int port = 0; port < kStatisticsPorts; ++port) {
    for (int sub_port = 0; sub_port < kSubPorts; ++sub_port) {
      if (!statistics.Counted(port, sub_port)) continue;
      out.PrintLine(
          TableRow(columns, PortText(port, sub_port), [&](Counter counter) {
            return statistics.Get(port, sub_port, counter);
          }));
    }
  }
  out.PrintLine(TableRow(columns, "ALL", [&](Counter counter) {
    return statistics.Total(counter);
  }));
  if (state.line_outputs != nullptr) {
    for (const std::string& line : state.line_outputs->LossLines()) {
      out.PrintLine(line);
    }
  }
  PrintIgateStatistics(state);
}

void PrintIgateStatistics(const State& state) {
  const IgateStatus& igate = state.igate;
  if (!igate.configured) return;
  MonitorOutput& out = *state.console;
  std::vector<std::string> items;
  if (!igate.connected) {
    items.push_back("NOT CONNECTED");
  } else {
    items.push_back("CONNECTED TO " + FittedServer(igate.server));
    items.push_back("SINCE " + igate.since + ",");
    items.push_back(igate.verified     ? "VERIFIED"
                    : igate.unverified ? "NOT VERIFIED: NOTHING UPLOADED"
                                       : "LOGGING IN");
  }
  PrintItems(out, "IGATE", items);
  items.clear();
  for (auto [label, count] : {std::pair{"UPLOADED", igate.uploaded},
                              {"RECEIVED", igate.received},
                              {"TO RF", igate.to_rf},
                              {"LIMITED", igate.limited},
                              {"DROPPED", igate.dropped},
                              {"CONNECTS", igate.connects}}) {
    items.push_back(std::string(label) + " " + std::to_string(count));
  }
  PrintItems(out, "IGATE", items);
  items.clear();
  for (size_t i = 0; i < kNotGatedReasons; ++i) {
    items.push_back(std::string(kNotGatedLabels[i]) + " " +
                    std::to_string(igate.not_gated[i]));
  }
  PrintItems(out, "IGATE NOT GATED", items);
}

void PrintHeardList(const State& state, size_t most) {
  MonitorOutput& out = *state.console;
  const HeardList& heard = state.statistics.heard();
  std::string count = std::to_string(heard.size());
  if (heard.size() > most) count = std::to_string(most) + " of " + count;
  out.PrintLine(state.clock_text + " HEARD " + count +
                (heard.size() == 1 ? " station" : " stations") +
                " heard directly, most recent first");
  if (heard.size() == 0) return;
  out.PrintLine("CALL      FRAMES    FIRST     LAST      VIA PORT PATH");
  std::string line;
  size_t shown = 0;
  heard.ForEachRecentFirst([&](const HeardStation& station) {
    if (shown++ >= most) return;
    line.clear();
    AppendLeft(AddressToMonitorText(station.Address()), kCallWidth, line);
    line.push_back(' ');
    AppendRight(CountText(station.frames, kCountWidth), kCountWidth, line);
    line.push_back(' ');
    line += ClockTextOf(station.first);
    line.push_back(' ');
    line += ClockTextOf(station.last);
    line.push_back(' ');
    AppendRight(station.heard_via ? ClockTextOf(station.last_via) : "-", 8,
                line);
    line.push_back(' ');
    AppendLeft(PortText(station.port, station.sub_port), kLabelWidth, line);
    if (!station.Path().empty()) {
      line.push_back(' ');
      line.append(FieldToMonitorText(station.Path()));
    }
    out.PrintLine(line);
  });
}

}  // namespace hopstone
