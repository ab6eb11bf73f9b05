// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/tcp_port.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "base/failure.h"

namespace hopstone {
namespace {

constexpr int kConnectTimeoutMs = 5000;
// The system's own send buffer is kept small as well (it doubles the value):
// frames that wait minutes for a TNC are of no use on the air.
constexpr int kSocketSendBuffer = 32 * 1024;

int OpenSocket(int family) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketSendBuffer,
                 sizeof kSocketSendBuffer);
    // A frame goes out at once, not held back to be joined with the next.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  return fd;
}

// Connects one address without blocking longer than the timeout; returns the
// socket, or none with errno set.
UniqueFd ConnectWithin(const sockaddr_storage& address, socklen_t length) {
  UniqueFd fd(OpenSocket(address.ss_family));
  if (!fd.valid()) return fd;
  const auto* target = reinterpret_cast<const sockaddr*>(&address);
  if (::connect(fd.get(), target, length) == 0) return fd;
  if (errno == EINPROGRESS) {
    pollfd wait{fd.get(), POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&wait, 1, kConnectTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    int error = ETIMEDOUT;
    socklen_t size = sizeof error;
    if (ready > 0 &&
        ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
        error == 0) {
      return fd;
    }
    errno = error;
  }
  int error = errno;
  fd.Reset();
  errno = error;
  return fd;
}

}  // namespace

namespace {

// The parts of tcp:HOST:PORT, the brackets taken off HOST, and what is
// wrong with them.
struct TcpParts {
  std::string_view host;
  std::string_view port;
  std::string fault;
};

TcpParts SplitTcpParts(std::string_view address) {
  TcpParts parts;
  if (address.substr(0, kTcpPrefix.size()) != kTcpPrefix) {
    parts.fault = "not of the form tcp:HOST:PORT";
    return parts;
  }
  std::string_view rest = address.substr(kTcpPrefix.size());
  size_t colon = rest.rfind(':');
  if (colon != std::string_view::npos) {
    parts.host = rest.substr(0, colon);
    parts.port = rest.substr(colon + 1);
  }
  if (parts.host.size() >= 2 && parts.host.front() == '[' &&
      parts.host.back() == ']') {
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  }
  int number = 0;
  bool digits =
      !parts.port.empty() && parts.port.size() <= 5 &&
      parts.port.find_first_not_of("0123456789") == std::string_view::npos;
  for (char digit : parts.port) number = number * 10 + (digit - '0');
  if (colon != std::string_view::npos && parts.host.empty()) {
    parts.fault = "no host";
  } else if (!digits || number < 1 || number > 65535) {
    parts.fault = "not a TCP port from 1 to 65535";
  }
  return parts;
}

}  // namespace

std::optional<TcpEndpoint> SplitTcpAddress(std::string_view address) {
  TcpParts parts = SplitTcpParts(address);
  if (!parts.fault.empty()) return std::nullopt;
  return TcpEndpoint{std::string(parts.host), std::string(parts.port)};
}

std::string TcpAddressFault(std::string_view address) {
  return SplitTcpParts(address).fault;
}

TcpPort::TcpPort(const std::string& address, double retry_seconds)
    : FdChannel(address, address.substr(kTcpPrefix.size()), /*device=*/false,
                retry_seconds, SocketSend) {
  std::optional<TcpEndpoint> endpoint = SplitTcpAddress(address);
  if (!endpoint) {
    throw Failure(kBadFileName, "not of the form tcp:HOST:PORT: " + address);
  }
  const std::string& host = endpoint->host;
  const std::string& port = endpoint->port;
  const std::string where = "host " + host + " port " + port;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (status != 0) {
    throw Failure(kDeviceUnavailable, "cannot find the TNC at " + where + ": " +
                                          gai_strerror(status));
  }
  // The addresses are kept: connecting again must not wait for a name
  // server.
  for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    Address kept{};
    std::memcpy(&kept.storage, entry->ai_addr, entry->ai_addrlen);
    kept.length = entry->ai_addrlen;
    addresses_.push_back(kept);
  }
  ::freeaddrinfo(found);
  int error = 0;
  for (size_t i = 0; i < addresses_.size() && !fd_.valid(); ++i) {
    fd_ = ConnectWithin(addresses_[i].storage, addresses_[i].length);
    if (!fd_.valid()) {
      error = errno;
    } else {
      next_address_ = i;
    }
  }
  if (!fd_.valid()) {
    throw Failure(
        kDeviceUnavailable,
        "cannot connect to the TNC at " + where + ": " + std::strerror(error),
        error);
  }
  link_ = Link::kUp;
}

void TcpPort::ConnectFailed(double next_attempt) {
  Close();
  link_ = Link::kDown;
  next_attempt_ = next_attempt;
  next_address_ = (next_address_ + 1) % addresses_.size();
}

void TcpPort::StartConnect(double now) {
  const Address& address = addresses_[next_address_];
  fd_.Reset(OpenSocket(address.storage.ss_family));
  if (!fd_.valid()) {
    ConnectFailed(now + retry_seconds_);
    return;
  }
  const auto* target = reinterpret_cast<const sockaddr*>(&address.storage);
  if (::connect(fd_.get(), target, address.length) == 0) {
    Up();
  } else if (errno == EINPROGRESS) {
    link_ = Link::kConnecting;
    connect_started_ = now;
  } else {
    ConnectFailed(now + retry_seconds_);
  }
}

void TcpPort::Retry() {
  double now = MonotonicSeconds();
  if (link_ == Link::kConnecting) {
    pollfd wait{fd_.get(), POLLOUT, 0};
    if (::poll(&wait, 1, 0) > 0) {
      int error = 0;
      socklen_t size = sizeof error;
      if (::getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
          error == 0) {
        Up();
      } else {
        ConnectFailed(connect_started_ + retry_seconds_);
      }
    } else if (now - connect_started_ >= retry_seconds_) {
      // No answer at all: this try is given up and the next one starts.
      ConnectFailed(now);
    }
    return;
  }
  if (now >= next_attempt_) StartConnect(now);
}

}  // namespace hopstone
