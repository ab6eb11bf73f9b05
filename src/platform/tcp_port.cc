#include "platform/tcp_port.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "core/failure.h"

namespace hopstone {
namespace {

constexpr int kConnectTimeoutMs = 5000;

// Connects one address without blocking longer than the timeout; returns the
// socket or -1 with errno set.
int ConnectWithin(const addrinfo& address) {
  int fd = ::socket(address.ai_family,
                    address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    address.ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return fd;
  if (errno == EINPROGRESS) {
    pollfd wait{fd, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&wait, 1, kConnectTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    int error = ETIMEDOUT;
    socklen_t length = sizeof error;
    if (ready > 0 &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
        error == 0) {
      return fd;
    }
    errno = error;
  }
  int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

}  // namespace

TcpPort::TcpPort(const std::string& address) : FdChannel(address) {
  std::string rest = address.substr(kTcpPrefix.size());
  size_t colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) {
    throw Failure(kBadFileName, "not of the form tcp:HOST:PORT: " + address);
  }
  std::string host = rest.substr(0, colon);
  std::string port = rest.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (status != 0) {
    throw Failure(kDeviceUnavailable,
                  "cannot find " + address + ": " + gai_strerror(status));
  }
  int error = 0;
  for (addrinfo* candidate = found; candidate != nullptr && fd_ < 0;
       candidate = candidate->ai_next) {
    fd_ = ConnectWithin(*candidate);
    if (fd_ < 0) error = errno;
  }
  ::freeaddrinfo(found);
  if (fd_ < 0) {
    throw Failure(kDeviceUnavailable,
                  "cannot connect to " + address + ": " + std::strerror(error),
                  error);
  }
  int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace hopstone
