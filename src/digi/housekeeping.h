// SPDX-License-Identifier: GPL-2.0-or-later
// Once-a-second housekeeping: the clock on the top row, the identification
// (the beacon frame with the channel activity of each reported KISS sub-port
// and the time appended to its information) on every multiple of the beacon
// interval counted from midnight, and the ageing of the duplicate table.
#ifndef HOPSTONE_DIGI_HOUSEKEEPING_H_
#define HOPSTONE_DIGI_HOUSEKEEPING_H_

#include <string>

#include "station/state.h"

namespace hopstone {

// The TICK stage; it does its work only when the tick flag is raised. An
// interval of 0 or below never identifies.
void RunTickStage(State& state);

// The activity figure of a sub-port counter: 2.5 x counter / interval, cut
// down to one decimal place, as number text (" .5", " 2").
std::string ActivityFigure(double counter, double beacon_interval);

}  // namespace hopstone

#endif  // HOPSTONE_DIGI_HOUSEKEEPING_H_
