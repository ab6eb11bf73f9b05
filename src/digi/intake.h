// SPDX-License-Identifier: GPL-2.0-or-later
// Intake of received frames: the door through which radio traffic enters the
// digipeater. A frame is looked at only when it holds the pair 03 F0; it is
// then shown on the console, copied as text to the TNC-mode ports and
// counted for its KISS sub-port.
#ifndef HOPSTONE_DIGI_INTAKE_H_
#define HOPSTONE_DIGI_INTAKE_H_

#include <string>
#include <string_view>

#include "station/state.h"

namespace hopstone {

// Takes one received frame (decoded, both FENDs included); `line` is the
// caller's buffer for its monitor line. Returns true when the frame goes on
// to the decision: its address field goes on after the source. A frame too
// short to hold its source address is shown and counted but goes no further.
bool IntakeFrame(State& state, std::string_view frame, std::string& line);

}  // namespace hopstone

#endif  // HOPSTONE_DIGI_INTAKE_H_
