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

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) +
         static_cast<double>(now.tv_nsec) / 1e9;
}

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
// socket or -1 with errno set.
int ConnectWithin(const sockaddr_storage& address, socklen_t length) {
  int fd = OpenSocket(address.ss_family);
  if (fd < 0) return -1;
  const auto* target = reinterpret_cast<const sockaddr*>(&address);
  if (::connect(fd, target, length) == 0) return fd;
  if (errno == EINPROGRESS) {
    pollfd wait{fd, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&wait, 1, kConnectTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    int error = ETIMEDOUT;
    socklen_t size = sizeof error;
    if (ready > 0 &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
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

TcpPort::TcpPort(const std::string& address, double retry_seconds)
    : FdChannel(address), retry_seconds_(retry_seconds) {
  std::string rest = address.substr(kTcpPrefix.size());
  size_t colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) {
    throw Failure(kBadFileName, "not of the form tcp:HOST:PORT: " + address);
  }
  peer_ = rest;
  std::string host = rest.substr(0, colon);
  std::string port = rest.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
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
  for (size_t i = 0; i < addresses_.size() && fd_ < 0; ++i) {
    fd_ = ConnectWithin(addresses_[i].storage, addresses_[i].length);
    if (fd_ < 0) {
      error = errno;
    } else {
      next_address_ = i;
    }
  }
  if (fd_ < 0) {
    throw Failure(
        kDeviceUnavailable,
        "cannot connect to the TNC at " + where + ": " + std::strerror(error),
        error);
  }
  link_ = Link::kUp;
}

void TcpPort::Notice(LinkNotice::Kind kind, std::string reason,
                     uint64_t dropped) {
  notices_.push_back({kind, peer_, std::move(reason), dropped});
}

std::optional<LinkNotice> TcpPort::TakeNotice() {
  if (notices_.empty()) return std::nullopt;
  LinkNotice notice = std::move(notices_.front());
  notices_.pop_front();
  return notice;
}

short TcpPort::PollEvents() const {
  switch (link_) {
    case Link::kUp:
      return static_cast<short>(POLLIN | (queue_.empty() ? 0 : POLLOUT));
    case Link::kConnecting:
      return POLLOUT;
    case Link::kDown:
      break;
  }
  return 0;
}

void TcpPort::Lose(const std::string& reason) {
  Close();
  link_ = Link::kDown;
  queue_.clear();
  not_taking_ = false;
  dropped_while_full_ = 0;
  next_attempt_ = MonotonicSeconds() + retry_seconds_;
  Notice(LinkNotice::Kind::kLost, reason, 0);
}

void TcpPort::Up() {
  link_ = Link::kUp;
  Notice(LinkNotice::Kind::kBack, {}, dropped_while_down_);
  dropped_while_down_ = 0;
}

void TcpPort::ConnectFailed(double next_attempt) {
  Close();
  link_ = Link::kDown;
  next_attempt_ = next_attempt;
  next_address_ = (next_address_ + 1) % addresses_.size();
}

void TcpPort::StartConnect(double now) {
  const Address& address = addresses_[next_address_];
  fd_ = OpenSocket(address.storage.ss_family);
  if (fd_ < 0) {
    ConnectFailed(now + retry_seconds_);
    return;
  }
  const auto* target = reinterpret_cast<const sockaddr*>(&address.storage);
  if (::connect(fd_, target, address.length) == 0) {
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
    pollfd wait{fd_, POLLOUT, 0};
    if (::poll(&wait, 1, 0) > 0) {
      int error = 0;
      socklen_t size = sizeof error;
      if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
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

bool TcpPort::Flush() {
  while (!queue_.empty()) {
    ssize_t n = ::send(fd_, queue_.data(), queue_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      queue_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    Lose(std::strerror(n < 0 ? errno : EIO));
    return false;
  }
  if (queue_.empty() && not_taking_) {
    not_taking_ = false;
    Notice(LinkNotice::Kind::kTakingAgain, {}, dropped_while_full_);
    dropped_while_full_ = 0;
  }
  return true;
}

size_t TcpPort::Read(char* buffer, size_t capacity) {
  if (link_ != Link::kUp) {
    Retry();
    if (link_ != Link::kUp) return 0;
  }
  if (!Flush()) return 0;
  for (;;) {
    ssize_t n = ::recv(fd_, buffer, capacity, 0);
    if (n > 0) return static_cast<size_t>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    Lose(n == 0 ? "closed by peer" : std::strerror(errno));
    return 0;
  }
}

void TcpPort::Write(std::string_view bytes) {
  if (link_ != Link::kUp) {
    ++dropped_while_down_;
    return;
  }
  if (queue_.size() + bytes.size() > kMaxQueued) {
    ++dropped_while_full_;
    if (!not_taking_) {
      not_taking_ = true;
      Notice(LinkNotice::Kind::kNotTaking, {}, 0);
    }
    return;
  }
  if (queue_.empty()) {
    ssize_t n;
    do {
      n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      Lose(std::strerror(errno));
      ++dropped_while_down_;
      return;
    }
    if (n > 0) bytes.remove_prefix(static_cast<size_t>(n));
    queue_.append(bytes);
    return;
  }
  queue_.append(bytes);
  Flush();
}

}  // namespace hopstone
