// SPDX-License-Identifier: GPL-2.0-or-later
// Tracker packet classification. A repeated frame whose destination begins
// with 8E 20 A6 (G, a byte that is no callsign character, S) carries the
// tracker mark. Such a frame is eligible for compression when the decision
// took it at the first or second digipeater address and the latest flood or
// trace decision had its SSID equal to its hop digits. Compression itself is
// not done; an eligible frame only gets its last information byte replaced
// by a carriage return.
#ifndef HOPSTONE_DIGI_TRACKER_H_
#define HOPSTONE_DIGI_TRACKER_H_

#include "digi/decision.h"
#include "station/state.h"

namespace hopstone {

// Prints the classification of a frame to relay and marks an eligible one;
// judges by the relay's position and state.hop_match. An eligible frame
// without an information field stays unchanged.
void ClassifyTrackerPacket(State& state, Relay& relay);

}  // namespace hopstone

#endif  // HOPSTONE_DIGI_TRACKER_H_
