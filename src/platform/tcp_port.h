// A KISS TNC reached over TCP (a software TNC's KISS port), used like a
// serial port: "tcp:HOST:PORT" in place of a device. Unlike a serial device
// it may go away and come back: a dropped connection is tried again every few
// seconds without ever making the cycle wait, and what is sent meanwhile is
// dropped and counted. Writing never waits either: bytes the peer does not
// take yet wait in a bounded queue, and once that is full whole frames are
// dropped and counted.
#ifndef HOPSTONE_PLATFORM_TCP_PORT_H_
#define HOPSTONE_PLATFORM_TCP_PORT_H_

#include <sys/socket.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/fd_channel.h"

namespace hopstone {

inline constexpr std::string_view kTcpPrefix = "tcp:";

class TcpPort : public FdChannel {
 public:
  // The most bytes that wait for a peer that does not read.
  static constexpr size_t kMaxQueued = 64 * 1024;

  // Connects to "tcp:HOST:PORT" (HOST may be a name, an address or an IPv6
  // address in brackets), waiting a few seconds at most. Throws Failure 64
  // for a text of another form, 68 when the TNC cannot be reached; its text
  // names the host, the port and the system's reason. A lost connection is
  // tried again every retry_seconds.
  explicit TcpPort(const std::string& address, double retry_seconds = 5);

  // Never throws: a dropped connection is a notice, and reads give 0 until
  // it is back.
  size_t Read(char* buffer, size_t capacity) override;
  // One frame or line: sent, queued, or dropped whole.
  void Write(std::string_view bytes) override;
  std::optional<LinkNotice> TakeNotice() override;
  short PollEvents() const override;

  bool connected() const { return link_ == Link::kUp; }
  size_t queued() const { return queue_.size(); }

 private:
  enum class Link { kUp, kConnecting, kDown };

  void Retry();
  void StartConnect(double now);
  void ConnectFailed(double next_attempt);
  void Up();
  void Lose(const std::string& reason);
  // Sends what waits in the queue; false when the connection was lost.
  bool Flush();
  void Notice(LinkNotice::Kind kind, std::string reason, uint64_t dropped);

  struct Address {
    sockaddr_storage storage;
    socklen_t length;
  };

  std::string peer_;
  std::vector<Address> addresses_;
  size_t next_address_ = 0;
  Link link_ = Link::kDown;
  double retry_seconds_;
  double next_attempt_ = 0;
  double connect_started_ = 0;
  std::string queue_;
  uint64_t dropped_while_down_ = 0;
  uint64_t dropped_while_full_ = 0;
  bool not_taking_ = false;
  std::deque<LinkNotice> notices_;
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_TCP_PORT_H_
