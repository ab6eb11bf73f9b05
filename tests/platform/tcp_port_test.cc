// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/tcp_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "fakes.h"

namespace hopstone {
namespace {

using Kind = LinkNotice::Kind;

bool WaitFor(const std::function<bool()>& condition) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A TNC's listening socket on a loopback port.
class Listener {
 public:
  explicit Listener(int family = AF_INET, int receive_buffer = 0) {
    fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (receive_buffer > 0) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer,
                   sizeof receive_buffer);
    }
    sockaddr_storage address{};
    socklen_t length;
    if (family == AF_INET6) {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
      v6->sin6_family = AF_INET6;
      v6->sin6_addr = in6addr_loopback;
      length = sizeof *v6;
    } else {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      v4->sin_family = AF_INET;
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof *v4;
    }
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd_, 4) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(family == AF_INET6
                      ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  int port() const { return port_; }
  // The next connection, non-blocking, or -1.
  int Accept() {
    pollfd wait{fd_, POLLIN, 0};
    if (::poll(&wait, 1, 20000) != 1) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Sends what waits, as the cycle does in every pass, and reads what came.
std::string ReadAll(TcpPort& port) {
  port.Flush();
  std::string bytes;
  char buffer[4096];
  while (size_t n = port.Read(buffer, sizeof buffer)) bytes.append(buffer, n);
  return bytes;
}

// Reads until the port has a notice, which it returns.
std::optional<LinkNotice> NextNotice(TcpPort& port) {
  std::optional<LinkNotice> notice;
  WaitFor([&] {
    ReadAll(port);
    notice = port.TakeNotice();
    return notice.has_value();
  });
  return notice;
}

// A port connected to its TNC, which has taken the connection as `peer`;
// a lost connection is tried again at once.
class ConnectedTcpPortTest : public testing::Test {
 protected:
  void SetUp() override {
    peer = tnc.Accept();
    ASSERT_GE(peer, 0);
  }
  Listener tnc;
  TcpPort port{"tcp:127.0.0.1:" + std::to_string(tnc.port()),
               /*retry_seconds=*/0};
  int peer = -1;
};

TEST_F(ConnectedTcpPortTest, LostConnectionComesBackAndCountsWhatWasDropped) {
  ::send(peer, "\xC0\x00", 2, 0);
  ASSERT_TRUE(
      WaitFor([&] { return ReadAll(port) == std::string("\xC0\0", 2); }));
  ::close(peer);

  std::optional<LinkNotice> lost = NextNotice(port);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->kind, Kind::kLost);
  EXPECT_EQ(lost->peer, "127.0.0.1:" + std::to_string(tnc.port()));
  EXPECT_EQ(lost->reason, "closed by peer");
  if (port.connected()) GTEST_SKIP() << "connected again at once";
  port.Write("one");
  port.Write("two");

  std::optional<LinkNotice> back = NextNotice(port);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, Kind::kBack);
  EXPECT_EQ(back->dropped, 2u);
  peer = tnc.Accept();
  ASSERT_GE(peer, 0);
  port.Write("three");
  port.Flush();
  char buffer[16] = {};
  ASSERT_TRUE(
      WaitFor([&] { return ::recv(peer, buffer, sizeof buffer, 0) == 5; }));
  EXPECT_EQ(std::string(buffer), "three");
  ::close(peer);
}

TEST(TcpPortTest, PeerThatDoesNotReadGetsABoundedQueueOfWholeFrames) {
  Listener tnc(AF_INET, /*receive_buffer=*/4096);
  TcpPort port("tcp:127.0.0.1:" + std::to_string(tnc.port()));
  int peer = tnc.Accept();
  ASSERT_GE(peer, 0);
  // Frames of 1000 bytes, each all of one letter.
  auto frame = [](int n) {
    return std::string(1000, static_cast<char>('a' + n % 26));
  };
  int written = 0;
  std::optional<LinkNotice> full;
  while (!full) {
    ASSERT_LT(written, 100000) << "the queue never filled";
    port.Write(frame(written++));
    EXPECT_LE(port.queued(), TcpPort::kMaxQueued);
    full = port.TakeNotice();
  }
  EXPECT_EQ(full->kind, Kind::kNotTaking);
  const int dropped_first = written - 1;
  for (int i = 0; i < 10; ++i) port.Write(frame(written++));

  // The peer reads again: the queue drains and the drops are counted.
  std::string received;
  std::optional<LinkNotice> again;
  ASSERT_TRUE(WaitFor([&] {
    char buffer[65536];
    ssize_t n;
    while ((n = ::recv(peer, buffer, sizeof buffer, 0)) > 0)
      received.append(buffer, static_cast<size_t>(n));
    ReadAll(port);
    again = port.TakeNotice();
    return again.has_value() && port.queued() == 0;
  }));
  EXPECT_EQ(again->kind, Kind::kTakingAgain);
  EXPECT_EQ(again->dropped, 11u);
  char buffer[65536];
  ssize_t n;
  while ((n = ::recv(peer, buffer, sizeof buffer, 0)) > 0)
    received.append(buffer, static_cast<size_t>(n));
  // What arrived is every frame before the first drop, each whole.
  ASSERT_EQ(received.size(), static_cast<size_t>(dropped_first) * 1000);
  for (int i = 0; i < dropped_first; ++i) {
    ASSERT_EQ(received.substr(static_cast<size_t>(i) * 1000, 1000), frame(i))
        << i;
  }
  ::close(peer);
}

// How long an idle link whose other end has gone without a word (its host
// switched off) stands before it is lost, in seconds; 0 when it stands for
// ever.
int SecondsToLoseADeadLink(int fd) {
  int keepalive = 0, idle = 0, interval = 0, probes = 0;
  socklen_t size = sizeof(int);
  ::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &keepalive, &size);
  ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size);
  ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &size);
  ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, &size);
  return keepalive == 0 ? 0 : idle + interval * probes;
}

// A time limit on unacknowledged frames would end the link to a TNC that
// is there and only does not read for a while.
unsigned UnacknowledgedLimitMs(int fd) {
  unsigned limit_ms = 0;
  socklen_t size = sizeof limit_ms;
  ::getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &limit_ms, &size);
  return limit_ms;
}

TEST_F(ConnectedTcpPortTest,
       IdleLinkWhoseOtherEndIsGoneIsLostWithinTwoMinutes) {
  int seconds = SecondsToLoseADeadLink(port.fd());
  EXPECT_GT(seconds, 0);
  EXPECT_LE(seconds, 120);
  EXPECT_EQ(UnacknowledgedLimitMs(port.fd()), 0u);
  // The same for a connection made again.
  ::close(peer);
  std::optional<LinkNotice> back;
  ASSERT_TRUE(WaitFor([&] {
    ReadAll(port);
    while (std::optional<LinkNotice> notice = port.TakeNotice()) {
      if (notice->kind == Kind::kBack) back = notice;
    }
    return back.has_value();
  }));
  peer = tnc.Accept();
  ASSERT_GE(peer, 0);
  EXPECT_EQ(SecondsToLoseADeadLink(port.fd()), seconds);
  ::close(peer);
}

TEST(TcpPortTest, ReachesAnIpv6AddressInBrackets) {
  Listener tnc(AF_INET6);
  if (!tnc.ok()) GTEST_SKIP() << "no IPv6 loopback here";
  TcpPort port("tcp:[::1]:" + std::to_string(tnc.port()));
  EXPECT_TRUE(port.connected());
  EXPECT_GE(tnc.Accept(), 0);
}

TEST(TcpPortTest, StartUpFailuresNameTheHostPortAndReason) {
  EXPECT_FAILURE(TcpPort("tcp:localhost"), 64);
  EXPECT_FAILURE(TcpPort("tcp::8001"), 64);
  EXPECT_FAILURE(TcpPort("tcp:[]:8001"), 64);
  try {
    // Nothing listens on port 1 of the loopback address.
    TcpPort port("tcp:127.0.0.1:1");
    FAIL() << "connected";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 68);
    EXPECT_STREQ(failure.what(),
                 "cannot connect to the TNC at host 127.0.0.1 port 1: "
                 "Connection refused");
  }
}

}  // namespace
}  // namespace hopstone
