// SPDX-License-Identifier: GPL-2.0-or-later
// The iGate's settings as the CALL stage reads them from the configuration:
// the server, the login, the passcode and filter, the channels it gates
// from and the one it sends on, the path and the limit of what it sends.
#ifndef HOPSTONE_IGATE_SETTINGS_H_
#define HOPSTONE_IGATE_SETTINGS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/channel.h"
#include "station/state.h"

namespace hopstone {

inline constexpr std::string_view kDefaultIgatePort = "14580";

struct IgateSettings {
  std::string host;
  std::string port;
  // The login call as text ("N0CALL-10").
  std::string login;
  int passcode = -1;
  std::string filter;
  // The channels gated from the air: bit k of an entry for sub-port k.
  std::array<uint16_t, 2> receive{0xFFFF, 0xFFFF};
  // The channel messages from the Internet go out on; none: receive-only.
  std::optional<Channel> transmit;
  // The digipeater field of those frames (7 bytes an address, the last one
  // without the extension bit), empty for none.
  std::string transmit_path;
  // At most this many frames from the Internet in any minute, and in any 5
  // minutes.
  int per_minute = 6;
  int per_five_minutes = 10;

  std::string Server() const { return host + ":" + port; }
  bool Receives(int on_port, int sub_port) const {
    return (receive[static_cast<size_t>(on_port)] >> sub_port) & 1;
  }
};

// The settings of the configuration's iGate keys; none without IGSERVER.
// Throws Failure 5 for a value that is not allowed, naming the key and what
// it allows (a passcode is never quoted).
std::optional<IgateSettings> ReadIgateSettings(const ConfigTable& config);

}  // namespace hopstone

#endif  // HOPSTONE_IGATE_SETTINGS_H_
