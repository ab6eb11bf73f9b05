// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/state.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace hopstone {
namespace {

// Takes one State through a run of changes and compares the list SendingChannels gives with one
// worked out from scratch. Because the state is never replaced, a list left over from an earlier
// step shows up as a mismatch in the next. Lists are compared as channel indices, order included.
std::vector<int> Indices(const ChannelList& channels) {
  std::vector<int> indices;
  for (Channel channel : channels) indices.push_back(channel.Index());
  return indices;
}

// The sending channels are kept from call to call; whatever changes the
// port modes or the masks, they are those worked out afresh.
TEST(SendingChannelsTest, FollowPortModesAndMasksAsTheyChange) {
  State state;
  auto check = [&state](const char* step) {
    EXPECT_EQ(Indices(SendingChannels(state)),
              Indices(WorkOutSendingChannels(state)))
        << step;
    // Nothing changes between the two calls, so this one covers the repeated answer.
    EXPECT_EQ(Indices(SendingChannels(state)),
              Indices(WorkOutSendingChannels(state)))
        << step << ", asked again";
  };
  check("nothing open");
  state.config.SetValue(kPortAMask, "2");
  check("port A's mask set, port closed");
  state.port_mode = {kKissMode, kNotOpen};
  check("port A in KISS mode");
  // A fixed expectation, since two lists that were both wrongly empty would pass the comparison.
  EXPECT_EQ(Indices(SendingChannels(state)), (std::vector<int>{0}));
  state.config.SetValue(kPortBMask, "0202");
  state.port_mode[kPortB] = kKissMode;
  check("port B in KISS mode");
  state.config.SetValue(kPortAMask, "1");
  check("port A's mask sends on nothing");
  state.port_mode[kPortB] = kTncMode;
  check("port B in TNC mode");
  state.config.SetValue(kPortAMask, "22222222222222222");
  check("a mask longer than the sub-ports");
  ConfigTable other;
  other.SetValue(kPortAMask, "0003");
  other.SetValue(kPortBMask, "3");
  // The masks change here without SetValue being called on the state's own table.
  state.config = other;
  state.port_mode = {kKissMode, kKissMode};
  check("a copied table");
  state.config = ConfigTable();
  check("a new table");
  state.config = std::move(other);
  check("a table moved in");
  state.port_mode = {kNotOpen, kNotOpen};
  check("both closed");
}

}  // namespace
}  // namespace hopstone
