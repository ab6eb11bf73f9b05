// SPDX-License-Identifier: GPL-2.0-or-later
// A TCP listener on 127.0.0.1 at a port the system chooses, for the fake
// peers of the tests (a TNC over TCP, an APRS-IS server).
#ifndef HOPSTONE_TESTS_LOOPBACK_H_
#define HOPSTONE_TESTS_LOOPBACK_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace hopstone {

struct LoopbackListener {
  int fd = -1;
  int port = 0;
};

// `receive_buffer` above 0 makes the accepted sockets' buffer that small;
// `socket_flags` adds to SOCK_CLOEXEC (SOCK_NONBLOCK, say). Another address
// of the loopback range (127.0.0.2) and a port may be given.
inline LoopbackListener ListenOnLoopback(int backlog, int receive_buffer = 0,
                                         int socket_flags = 0,
                                         in_addr_t ip = INADDR_LOOPBACK,
                                         int port = 0) {
  LoopbackListener listener;
  listener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | socket_flags, 0);
  if (receive_buffer > 0) {
    ::setsockopt(listener.fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer,
                 sizeof receive_buffer);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(ip);
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener.fd, backlog);
  socklen_t length = sizeof address;
  ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length);
  listener.port = ntohs(address.sin_port);
  return listener;
}

}  // namespace hopstone

#endif  // HOPSTONE_TESTS_LOOPBACK_H_
