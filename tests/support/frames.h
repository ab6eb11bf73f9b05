// SPDX-License-Identifier: GPL-2.0-or-later
// Frames written as callsign text, for the tests, the benchmarks and the
// tools that drive the program. A held frame is C0, the KISS command byte
// (sub-port in the high nibble), destination, source, digipeaters (7 bytes
// each, the last address with its extension bit), control and PID,
// information, C0; on the wire it travels KISS-escaped, and the program ends
// every frame it sends with 0D.
#ifndef HOPSTONE_TESTS_SUPPORT_FRAMES_H_
#define HOPSTONE_TESTS_SUPPORT_FRAMES_H_

#include <string>
#include <string_view>
#include <vector>

#include "ax25/frame_view.h"

namespace hopstone {

// An address from text such as "WIDE3-3"; a trailing "*" sets the
// has-been-repeated bit, `last` the extension bit.
std::string Address(std::string_view text, bool last = false);

// A digipeater field from the entries in order, the last with the extension
// bit.
std::string Path(const std::vector<std::string>& entries);

// The entries as a path is written: "WIDE1-1,WIDE2-1".
std::string JoinPath(const std::vector<std::string>& entries);

// A held frame of an address field given as its bytes (destination, source,
// digipeaters, the last with its extension bit): C0, command byte, the
// addresses, control and PID, information, C0.
std::string HeldFrame(char command, std::string_view addresses,
                      std::string_view information,
                      std::string_view control_pid = kControlPid);

// A held frame: C0, command byte, destination, source, path, control and
// PID, information, C0. The source ends the address field when the path is
// empty.
std::string UiFrame(std::string_view source, std::string_view destination,
                    const std::vector<std::string>& path,
                    std::string_view information, char command = '\x00',
                    std::string_view control_pid = kControlPid);

// A held frame as a TNC sends it, or as the program sends it to a KISS port:
// KISS-escaped, then 0D.
std::string OnWire(std::string_view held);

}  // namespace hopstone

#endif  // HOPSTONE_TESTS_SUPPORT_FRAMES_H_
