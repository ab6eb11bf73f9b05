// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/housekeeping.h"

#include <cmath>
#include <string_view>

#include "base/number_text.h"
#include "digi/duplicates.h"
#include "station/clock_tick.h"
#include "station/module_id.h"

namespace hopstone {
namespace {

// Does the work of one clock tick: redraws the clock, identifies the station when the time of day
// is a whole multiple of the beacon interval, then ages the duplicate table. The identification
// reports and clears the sub-port counters that intake raises, and goes out through the duplicate
// check.
bool IdentificationDue(const State& state) {
  if (state.beacon_interval <= 0) return false;
  double quotient = state.clock_seconds / state.beacon_interval;
  return std::trunc(quotient) == quotient;
}

void Identify(State& state) {
  std::string_view mask = state.config.Value(kPortAMask);
  std::string suffix;
  for (int sub_port = 0; sub_port < kSubPorts; ++sub_port) {
    // A position beyond the mask reports too.
    if (static_cast<size_t>(sub_port) < mask.size() && mask[sub_port] == '0')
      continue;
    suffix.push_back('/');
    suffix.append(ActivityFigure(state.sub_port_counters[sub_port],
                                 state.beacon_interval));
    // Cleared once reported, so each figure covers the time since the last identification. A
    // sub-port skipped above keeps its count.
    state.sub_port_counters[sub_port] = 0;
  }
  suffix.push_back('/');
  suffix.append(std::string_view(state.clock_text).substr(0, 5));

  state.console->PrintLine("IDENTIFYING" + suffix);
  state.console->Print(state.clock_text + " ");

  std::string_view beacon = state.config.Value(kBeaconPath);
  // SetUpStationIdentity closed the beacon frame with a FEND. It comes off here so that the suffix
  // lands inside the information, and goes back on below.
  std::string frame(beacon.substr(0, beacon.empty() ? 0 : beacon.size() - 1));
  frame.append(suffix);
  frame.push_back('\xC0');
  std::optional<ChannelSet> sent = TransmitWithDupeCheck(state, frame);
  if (!sent) return;
  // The identification counts on every channel it went out on.
  for (int index = 0; index < kChannels; ++index) {
    Channel channel = Channel::OfIndex(index);
    if (sent->Contains(channel)) {
      state.statistics.Count(channel.port, channel.sub_port,
                             Counter::kIdentification);
    }
  }
}

}  // namespace

std::string ActivityFigure(double counter, double beacon_interval) {
  // Flooring at ten times the figure cuts to one decimal: counter 7 with interval 10 gives 21 /
  // 1200 * 1000 = 17.5, floored to 17, so 1.7.
  return NumberText(std::floor(counter * 3 / (120 * beacon_interval) * 1000) /
                    10);
}

void RunTickStage(State& state) {
  state.module_id = module_id::kTick;
  if (!state.tick_flag) return;
  WriteClock(*state.console, state.clock_text);
  state.tick_flag = false;
  if (IdentificationDue(state)) Identify(state);
  AgeDupeTable(state.dupe_table);
}

}  // namespace hopstone
