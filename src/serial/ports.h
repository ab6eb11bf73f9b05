// SPDX-License-Identifier: GPL-2.0-or-later
// Port set-up at start-up: which serial port is port A and port B, their
// modes (TNC or KISS), and the KISS TNC's channel-access parameters.
#ifndef HOPSTONE_SERIAL_PORTS_H_
#define HOPSTONE_SERIAL_PORTS_H_

#include <string>

#include "base/io.h"
#include "station/state.h"

namespace hopstone {

inline constexpr std::string_view kPortAMissingMessage =
    "Port A not defined... aborting program.";

enum class OpenPortsResult { kOpened, kPortAMissing };

// The speed of a BAUDA/BAUDB text: empty gives 300; throws Failure 64 for a
// text that is not a decimal number or not a supported speed.
int PortSpeed(const std::string& text);

// The three parameter frames a KISS TNC gets when its port opens (and when
// a connection to it is made again).
void SendKissParameters(ByteChannel& channel);

// The checks of the port settings that come before any port opens: the
// speeds of the ports that are defined and use one, and COMPORTB naming
// another port than COMPORTA. Throws Failure 64 or 55.
void CheckPortSettings(const State& state, const PortOpener& opener);

// Opens port A (required) and port B (optional), sets both port modes and
// the channels in the state, writes the console lines, and sends a KISS
// port its three parameter frames. Returns kPortAMissing after writing the
// port A message when COMPORTA is neither "1" nor "2"; the caller ends the
// program. Throws Failure 55 when COMPORTB names the port of COMPORTA.
OpenPortsResult OpenPorts(State& state, PortOpener& opener);

}  // namespace hopstone

#endif  // HOPSTONE_SERIAL_PORTS_H_
