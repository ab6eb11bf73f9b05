// SPDX-License-Identifier: GPL-2.0-or-later
// A KISS TNC reached over TCP (a software TNC's KISS port), used like a
// serial port: "tcp:HOST:PORT" in place of a device. Unlike a serial device
// it may go away and come back: a dropped connection is tried again every few
// seconds without ever making the cycle wait, and what is sent meanwhile is
// dropped and counted. A KISS frame on it ends with its closing FEND.
#ifndef HOPSTONE_PLATFORM_TCP_PORT_H_
#define HOPSTONE_PLATFORM_TCP_PORT_H_

#include <sys/socket.h>

#include <optional>
#include <string>
#include <vector>

#include "base/channel.h"
#include "platform/fd_channel.h"

namespace hopstone {

// The host and port of "tcp:HOST:PORT": HOST not empty (brackets around an
// IPv6 address taken off), PORT a number from 1 to 65535. None for a text of
// another form.
struct TcpEndpoint {
  std::string host;
  std::string port;
};
std::optional<TcpEndpoint> SplitTcpAddress(std::string_view address);
// What is wrong with a text of the form tcp:HOST:PORT ("no host", "not a TCP
// port from 1 to 65535"), or an empty text when nothing is.
std::string TcpAddressFault(std::string_view address);

class TcpPort : public FdChannel {
 public:
  // Connects to "tcp:HOST:PORT" (HOST may be a name, an address or an IPv6
  // address in brackets), waiting a few seconds at most. Throws Failure 64
  // for a text of another form, 68 when the TNC cannot be reached; its text
  // names the host, the port and the system's reason. A stop request (a
  // signal that ends the program) ends the wait at once, and the port is
  // then left unconnected. A lost connection is tried again every
  // retry_seconds.
  explicit TcpPort(const std::string& address, double retry_seconds = 5);

  bool EndsKissFramesWithCr() const override {
    return DefinitionOf(PortKind::kTcp).ends_kiss_frames_with_cr;
  }

 private:
  void Retry() override;
  std::string EndReason() const override { return "closed by peer"; }
  void StartConnect(double now);
  // Leaves the port down after a start-up given up on a stop request.
  void Stopped();
  void ConnectFailed(double next_attempt);

  struct Address {
    sockaddr_storage storage;
    socklen_t length;
  };

  std::vector<Address> addresses_;
  size_t next_address_ = 0;
  double connect_started_ = 0;
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_TCP_PORT_H_
