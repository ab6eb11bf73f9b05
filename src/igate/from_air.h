// SPDX-License-Identifier: GPL-2.0-or-later
// What the iGate makes of a frame heard on the air: the line it uploads to
// the server, or why it passes nothing.
//
// The line is the frame in the text form the servers take,
// `SRC>DST,DIGI1,DIGI2*,qAR,LOGIN:info`: the addresses as the monitor line
// writes them, a "*" only behind the last digipeater marked as repeated,
// then the q construct that says a two-way iGate (qAR) or a receive-only one
// (qAO) heard it, and the login; the information field's bytes unchanged up
// to its first CR or LF. A third-party packet (information beginning with
// "}") is gated as the packet it carries, with that packet's own header,
// checked by the same rules.
#ifndef HOPSTONE_IGATE_FROM_AIR_H_
#define HOPSTONE_IGATE_FROM_AIR_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "station/igate_status.h"

namespace hopstone {

// The longest line the servers take, CR LF not counted.
inline constexpr size_t kMaxServerLine = 510;
// How many third-party wrappings are taken off at most.
inline constexpr int kMaxUnwrapping = 3;

struct AirGating {
  // The calls that mark a frame as the station's own (text, "N0CALL-1").
  std::vector<std::string> own_calls;
  std::string login;
  // Whether the iGate sends on the air too (qAR), or only receives (qAO).
  bool two_way = false;
};

// Whether the call text, SSID and a "*" left aside, is one that keeps a
// packet off the Internet (or marks it as coming from there): TCPIP, TCPXX,
// NOGATE, RFONLY.
bool IsNoGateCall(std::string_view call);

// A short text of the reason, for --explain.
std::string_view NotGatedText(NotGated reason);

// The line for the frame (decoded, both FENDs included, an intake-taken
// frame with its 03 F0) into `line` without CR LF; or why not. Never reads
// outside the frame.
std::optional<NotGated> GateFromAir(std::string_view frame,
                                    const AirGating& gating, std::string& line);

}  // namespace hopstone

#endif  // HOPSTONE_IGATE_FROM_AIR_H_
