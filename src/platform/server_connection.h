// SPDX-License-Identifier: GPL-2.0-or-later
// The iGate's connection to its server: the name looked up with c-ares in
// the program's own poll cycle, a non-blocking TCP connection to each
// address found in turn, lines read and split as they come, and a bounded
// queue of whole lines out. Nothing in it waits: a lookup that takes
// minutes or a server that never answers only delays the iGate, never the
// ports; the iGate gives up on a try after its own time.
#ifndef HOPSTONE_PLATFORM_SERVER_CONNECTION_H_
#define HOPSTONE_PLATFORM_SERVER_CONNECTION_H_

#include <ares.h>
#include <sys/socket.h>

#include <deque>
#include <string>
#include <vector>

#include "base/io.h"
#include "platform/output_queue.h"
#include "platform/poll_source.h"

namespace hopstone {

class ServerConnection : public LineConnection, public PollSource {
 public:
  // The most bytes that wait for a server that does not read: lines beyond
  // are dropped whole.
  static constexpr size_t kMaxQueued = 16 * 1024;
  // A line from the server longer than this is dropped up to its end.
  static constexpr size_t kMaxLine = 2048;
  // How long an address found may take to answer the connect while another
  // one is left to try: a server of the round-robin name that has gone
  // silent must not use up every try of the iGate.
  static constexpr double kAddressSeconds = 10;

  // `name_server` ("ADDRESS:PORT") is asked in place of the system's name
  // servers; empty: the system's. `address_seconds` is kAddressSeconds but
  // in tests.
  explicit ServerConnection(const std::string& name_server = {},
                            double address_seconds = kAddressSeconds);
  ~ServerConnection() override;
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  void Connect(std::string_view host, std::string_view port) override;
  void Close() override;
  bool Send(std::string_view line) override;
  void Flush() override;
  std::optional<LineEvent> Take() override;

  void AddPollFds(std::vector<pollfd>& fds) const override;
  double MaxWait() const override;

  bool resolving() const { return phase_ == Phase::kResolving; }
  size_t queued() const { return queue_.size(); }

 private:
  enum class Phase { kIdle, kResolving, kConnecting, kUp };
  struct Address {
    sockaddr_storage storage;
    socklen_t length;
  };

  static void Resolved(void* self, int status, int timeouts,
                       ares_addrinfo* result);
  void ProcessLookup();
  // Starts connecting to the next address found, or tells that none is
  // left.
  void ConnectNext();
  void CheckConnect();
  void ReadLines();
  void Lost(const std::string& reason);
  void CloseSocket() noexcept;

  // Starts c-ares at the first connect: a station without an iGate never
  // pays for its resolver set-up (its memory, a read of resolv.conf).
  void StartLookups();

  std::string name_server_;
  bool lookups_started_ = false;
  // None when c-ares could not start; every try then fails at once.
  ares_channel channel_ = nullptr;
  int init_status_ = ARES_SUCCESS;
  Phase phase_ = Phase::kIdle;
  std::string host_;
  std::string port_;
  std::vector<Address> addresses_;
  size_t next_address_ = 0;
  double address_seconds_;
  // When the connect to the address being tried began (monotonic seconds).
  double connect_started_ = 0;
  int last_error_ = 0;
  UniqueFd fd_;
  std::deque<LineEvent> events_;
  OutputQueue queue_{kMaxQueued};
  std::string partial_;
  bool overlong_ = false;
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_SERVER_CONNECTION_H_
