// SPDX-License-Identifier: GPL-2.0-or-later
// What the cycle does when a port's connection drops or comes back: a line
// on the monitor for each change, the half-received frame thrown away when it
// drops, and the KISS parameters sent again when it is back.
#ifndef HOPSTONE_SERIAL_LINK_H_
#define HOPSTONE_SERIAL_LINK_H_

#include <string>

#include "base/io.h"
#include "serial/receive.h"
#include "station/state.h"

namespace hopstone {

// The monitor line of a notice, behind the time of day.
std::string LinkNoticeLine(const std::string& clock_text,
                           const LinkNotice& notice);

// Handles everything the port has to tell; returns true when there was
// anything. The frames it dropped are counted, which is no news.
bool HandleLinkNotices(State& state, int port, PortReceiver& receiver);

}  // namespace hopstone

#endif  // HOPSTONE_SERIAL_LINK_H_
