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
#include <memory>

#include "base/failure.h"
#include "platform/signals.h"

namespace hopstone {
namespace {

constexpr int kConnectTimeoutMs = 5000;
// The system's own send buffer is kept small as well (it doubles the value):
// frames that wait minutes for a TNC are of no use on the air.
constexpr int kSocketSendBuffer = 32 * 1024;
// A TNC whose host lost its power or its network sends no end: without a
// word on the link its connection would stand for ever, and the port would
// hear nothing. An idle link is asked after these seconds whether the other
// end is still there, and lost when three questions go unanswered. (Frames
// that go unacknowledged end it after the system's retries, some minutes; a
// time limit of its own on them would also end the link to a TNC that is
// there but does not read for a while.)
constexpr int kIdleSeconds = 30;
constexpr int kProbeSeconds = 10;
constexpr int kProbes = 3;

int OpenSocket(int family) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketSendBuffer,
                 sizeof kSocketSendBuffer);
    // A frame goes out at once, not held back to be joined with the next.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kIdleSeconds,
                 sizeof kIdleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kProbeSeconds,
                 sizeof kProbeSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kProbes, sizeof kProbes);
  }
  return fd;
}

// Whether the program was asked to stop: the waits of the start-up end then,
// so that a stop request is not held up by a TNC that does not answer.
bool StopAsked() { return StopSignal() != 0; }

// Connects one address without blocking longer than the timeout, or than
// a stop request; returns the socket, or none with errno set (EINTR after a
// stop request).
UniqueFd ConnectWithin(const sockaddr_storage& address, socklen_t length) {
  UniqueFd fd(OpenSocket(address.ss_family));
  if (!fd.valid()) return fd;
  const auto* target = reinterpret_cast<const sockaddr*>(&address);
  if (::connect(fd.get(), target, length) == 0) return fd;
  if (errno == EINPROGRESS) {
    // A signal wakes the wait through its pipe.
    pollfd wait[2] = {{fd.get(), POLLOUT, 0}, {SignalWakeFd(), POLLIN, 0}};
    const double deadline = MonotonicSeconds() + kConnectTimeoutMs / 1000.0;
    int ready = 0;
    int error = ETIMEDOUT;
    while (true) {
      if (StopAsked()) {
        error = EINTR;
        break;
      }
      double left = deadline - MonotonicSeconds();
      if (left <= 0) break;
      ready = ::poll(wait, wait[1].fd >= 0 ? 2 : 1,
                     static_cast<int>(left * 1000) + 1);
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0 && wait[0].revents != 0) break;
      // Another signal (a report asked for) keeps its flag for the cycle.
      if (ready > 0) DrainSignalWakes();
    }
    socklen_t size = sizeof error;
    if (error != EINTR && ready > 0 && wait[0].revents != 0 &&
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

// A name lookup as getaddrinfo makes it, run aside so that the start-up can
// give it up when a stop is asked for: a name server that never answers would
// otherwise hold the program for many seconds. A lookup that cannot be
// called off is left to end on its own; the program is ending then.
struct Lookup {
  std::string host;
  std::string port;
  addrinfo hints{};
  gaicb request{};
};

// The lookup that could not be called off, kept where it can be found.
Lookup* left_running = nullptr;

// Gives getaddrinfo's status, with `found` set on success; EAI_INTR when a
// stop was asked for first.
int LookUp(const std::string& host, const std::string& port, addrinfo*& found) {
  auto lookup = std::make_unique<Lookup>();
  lookup->host = host;
  lookup->port = port;
  lookup->hints.ai_family = AF_UNSPEC;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_service = lookup->port.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* requests[] = {&lookup->request};
  int status = ::getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr);
  if (status != 0) return status;
  while ((status = ::gai_error(&lookup->request)) == EAI_INPROGRESS) {
    if (StopAsked()) {
      if (::gai_cancel(&lookup->request) != EAI_CANCELED) {
        // Still in the resolver's hands: it may write to it, so it stays.
        left_running = lookup.release();
      }
      return EAI_INTR;
    }
    // A signal may come to the resolver's thread rather than here: the
    // wait is short, so a stop request is seen soon all the same.
    const gaicb* waiting[] = {&lookup->request};
    timespec slice{0, 100'000'000};
    ::gai_suspend(waiting, 1, &slice);
  }
  found = lookup->request.ar_result;
  return status;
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
  addrinfo* found = nullptr;
  int status = LookUp(host, port, found);
  if (status == EAI_INTR) {
    // Asked to stop: the program ends in its first pass, with nothing
    // reached here.
    Stopped();
    return;
  }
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
      if (error == EINTR && StopAsked()) {
        Stopped();
        return;
      }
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

void TcpPort::Stopped() {
  Close();
  link_ = Link::kDown;
  next_attempt_ = MonotonicSeconds() + retry_seconds_;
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
  // A start-up given up on a stop request has nothing to connect to.
  if (addresses_.empty()) return;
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
