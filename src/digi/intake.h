// Intake of received frames: the door through which radio traffic enters the
// digipeater. A frame is looked at only when it holds the pair 03 F0; it is
// then shown on the console, copied as text to the TNC-mode ports, counted
// for its KISS sub-port and, when its address field goes on after the source,
// handed to the digipeat decision.
#ifndef HOPSTONE_DIGI_INTAKE_H_
#define HOPSTONE_DIGI_INTAKE_H_

#include <string_view>

#include "station/state.h"

namespace hopstone {

// Takes one received frame (decoded, both FENDs included). A frame too short
// to hold its source address is shown and counted but not repeated.
void IntakeFrame(State& state, std::string_view frame);

}  // namespace hopstone

#endif  // HOPSTONE_DIGI_INTAKE_H_
