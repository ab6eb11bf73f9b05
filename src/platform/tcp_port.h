// A KISS TNC reached over TCP (a software TNC's KISS port), used like a
// serial port: "tcp:HOST:PORT" in place of a device.
#ifndef HOPSTONE_PLATFORM_TCP_PORT_H_
#define HOPSTONE_PLATFORM_TCP_PORT_H_

#include <string>

#include "platform/fd_channel.h"

namespace hopstone {

inline constexpr std::string_view kTcpPrefix = "tcp:";

class TcpPort : public FdChannel {
 public:
  // Connects to "tcp:HOST:PORT" (HOST may be a name, an address or an IPv6
  // address in brackets). Throws Failure 64 for a text of another form, 68
  // when the TNC cannot be reached within a few seconds.
  explicit TcpPort(const std::string& address);
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_TCP_PORT_H_
