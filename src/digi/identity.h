// SPDX-License-Identifier: GPL-2.0-or-later
// The station's identity. At start-up the callsign and path settings are
// listed and converted in place from text to their AX.25 forms (callsign
// slots to 7-byte addresses, path slots to digipeater fields with the
// extension bit on their last address), and the frames the station sends on
// its own behalf are built: the head of every such frame (KISS head, APRS,
// own call, beacon path, 03 F0), the start-up frame and the beacon frame,
// which replaces the BP slot. Last, the path policy settings are read, and
// the routes, calls and rate limits of the channels.
#ifndef HOPSTONE_DIGI_IDENTITY_H_
#define HOPSTONE_DIGI_IDENTITY_H_

#include <string_view>

#include "station/state.h"

namespace hopstone {

inline constexpr std::string_view kStartupText =
    "HOPSTONE Beta Startup.  HOPSTONE software by the HOPSTONE project";

// The CALL stage. Throws Failure when a setting cannot be encoded, and at
// its end when a path policy setting holds a value it does not allow.
void SetUpStationIdentity(State& state);

}  // namespace hopstone

#endif  // HOPSTONE_DIGI_IDENTITY_H_
