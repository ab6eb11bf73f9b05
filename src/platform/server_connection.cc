// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/server_connection.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "platform/descriptor.h"

namespace hopstone {
namespace {

// Drives one TCP connection to a server that talks in lines: a c-ares lookup, a non-blocking
// connect to the addresses in turn, then lines in and out. phase_ names the current step, and Take
// carries it forward when no event is queued, polling with a timeout of zero. Send queues and
// Flush writes. Lost closes everything and leaves one kLost event. AddPollFds and MaxWait tell the
// cycle's wait what the current phase needs.
constexpr size_t kReadChunk = 4096;
// The system's send buffer is kept small as well (it doubles the value):
// lines that wait minutes for a server are of no use to it.
constexpr int kSocketSendBuffer = 32 * 1024;

// Brackets keep the colons of an IPv6 address apart from the port's: host a:b with port 80 gives
// [a:b]:80, host c gives c:80.
std::string HostPort(const std::string& host, const std::string& port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
         port;
}

}  // namespace

ServerConnection::ServerConnection(const std::string& name_server,
                                   double address_seconds)
    : name_server_(name_server), address_seconds_(address_seconds) {}

void ServerConnection::StartLookups() {
  if (lookups_started_) return;
  // Set before anything can fail, so a failed start is not tried again: channel_ stays null and
  // each later Connect reports init_status_. The destructor also goes by it to pair the library's
  // init with its cleanup.
  lookups_started_ = true;
  ares_library_init(ARES_LIB_INIT_ALL);
  ares_options options{};
  init_status_ = ares_init_options(&channel_, &options, 0);
  if (init_status_ != ARES_SUCCESS) {
    channel_ = nullptr;
    return;
  }
  // With no server given, c-ares keeps those of the system's configuration.
  if (!name_server_.empty()) {
    ares_set_servers_ports_csv(channel_, name_server_.c_str());
  }
}

ServerConnection::~ServerConnection() {
  // A running lookup is cancelled while the channel still exists; the channel must go before the
  // library is cleaned up.
  Close();
  if (!lookups_started_) return;
  if (channel_ != nullptr) ares_destroy(channel_);
  ares_library_cleanup();
}

void ServerConnection::CloseSocket() noexcept { fd_.Reset(); }

void ServerConnection::Close() {
  Phase was = phase_;
  // Idle before the cancel: were it still kResolving, Resolved would take the cancel for a failed
  // lookup and come back here through Lost.
  phase_ = Phase::kIdle;
  // The lookup's callback hears of the cancel and finds the connection idle.
  if (was == Phase::kResolving) ares_cancel(channel_);
  CloseSocket();
  queue_.Clear();
  partial_.clear();
  overlong_ = false;
  events_.clear();
}

// Drops the connection there was and starts anew. The outcome, a failed start included, comes as
// an event from Take.
void ServerConnection::Connect(std::string_view host, std::string_view port) {
  Close();
  host_ = std::string(host);
  port_ = std::string(port);
  addresses_.clear();
  next_address_ = 0;
  last_error_ = 0;
  StartLookups();
  if (channel_ == nullptr) {
    events_.push_back(
        {LineEvent::Kind::kLost, std::string("cannot start the name lookup: ") +
                                     ares_strerror(init_status_)});
    return;
  }
  // Set before the lookup starts, since Resolved discards a result that comes in any other phase.
  phase_ = Phase::kResolving;
  ares_addrinfo_hints hints{};
  // An address is taken as it stands (c-ares would ask the name servers
  // for it when the family is left open).
  in6_addr numeric{};
  // Just the return value of inet_pton counts; the in6_addr is scratch space large enough for
  // either family.
  hints.ai_family = ::inet_pton(AF_INET, host_.c_str(), &numeric) == 1 ? AF_INET
                    : ::inet_pton(AF_INET6, host_.c_str(), &numeric) == 1
                        ? AF_INET6
                        : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The callback may come at once, before this returns.
  ares_getaddrinfo(channel_, host_.c_str(), port_.c_str(), &hints, Resolved,
                   this);
}

// Runs inside ares_getaddrinfo, ares_process_fd or ares_cancel, with `self` the pointer given to
// the lookup. It owns the result and frees it on every path.
void ServerConnection::Resolved(void* self, int status, int /*timeouts*/,
                                ares_addrinfo* result) {
  auto* connection = static_cast<ServerConnection*>(self);
  if (connection->phase_ != Phase::kResolving) {
    if (result != nullptr) ares_freeaddrinfo(result);
    return;
  }
  if (status != ARES_SUCCESS || result == nullptr) {
    if (result != nullptr) ares_freeaddrinfo(result);
    // Idle first: the lookup has ended, there is nothing to cancel.
    connection->phase_ = Phase::kIdle;
    connection->Lost("cannot find " + connection->host_ + ": " +
                     ares_strerror(status));
    return;
  }
  for (ares_addrinfo_node* node = result->nodes; node != nullptr;
       node = node->ai_next) {
    Address address{};
    // An address that would not fit is passed over, not cut short. If none is left, ConnectNext
    // reports "no address".
    if (node->ai_addrlen > sizeof address.storage) continue;
    std::memcpy(&address.storage, node->ai_addr, node->ai_addrlen);
    address.length = static_cast<socklen_t>(node->ai_addrlen);
    connection->addresses_.push_back(address);
  }
  ares_freeaddrinfo(result);
  // Set before ConnectNext, which may end in Lost and leave the phase idle; set afterwards, it
  // would hide that.
  connection->phase_ = Phase::kConnecting;
  connection->ConnectNext();
}

// Goes on from next_address_ until a connect succeeds or is under way. Of three addresses, if the
// first is refused at once and the second is in progress, next_address_ is 2 and a later failure
// goes on with the third.
void ServerConnection::ConnectNext() {
  CloseSocket();
  while (next_address_ < addresses_.size()) {
    const Address& address = addresses_[next_address_++];
    fd_.Reset(::socket(address.storage.ss_family,
                       SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd_.valid()) {
      last_error_ = errno;
      continue;
    }
    int on = 1;
    ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_SNDBUF, &kSocketSendBuffer,
                 sizeof kSocketSendBuffer);
    const auto* target = reinterpret_cast<const sockaddr*>(&address.storage);
    // A connect that succeeds at once stays in kConnecting too; CheckConnect finds the socket
    // writable and makes it kUp.
    if (::connect(fd_.get(), target, address.length) == 0 ||
        errno == EINPROGRESS) {
      connect_started_ = MonotonicSeconds();
      return;
    }
    // Taken before the close, which may change errno.
    last_error_ = errno;
    CloseSocket();
  }
  Lost("cannot connect to " + HostPort(host_, port_) + ": " +
       (last_error_ != 0 ? std::strerror(last_error_) : "no address"));
}

void ServerConnection::CheckConnect() {
  pollfd wait{fd_.get(), POLLOUT, 0};
  if (::poll(&wait, 1, 0) <= 0) {
    // Time runs out for an address only while another is left to try; the last one waits until the
    // system itself gives up.
    if (next_address_ < addresses_.size() &&
        MonotonicSeconds() - connect_started_ >= address_seconds_) {
      last_error_ = ETIMEDOUT;
      ConnectNext();
    }
    return;
  }
  // Being ready says that the connect has ended, not how; SO_ERROR holds the outcome, 0 for
  // success.
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
    error = errno;
  }
  if (error != 0) {
    last_error_ = error;
    ConnectNext();
    return;
  }
  phase_ = Phase::kUp;
  events_.push_back({LineEvent::Kind::kConnected, HostPort(host_, port_)});
}

void ServerConnection::ProcessLookup() {
  ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
  int bits = ares_getsock(channel_, sockets, ARES_GETSOCK_MAXNUM);
  pollfd fds[ARES_GETSOCK_MAXNUM];
  nfds_t count = 0;
  for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
    short events = 0;
    if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
    if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
    // Packed without gaps, so an index in fds is not the index in sockets.
    if (events != 0) fds[count++] = {sockets[i], events, 0};
  }
  if (count > 0 && ::poll(fds, count, 0) > 0) {
    // Processing one socket may end the lookup through Resolved; the phase is looked at again
    // because the remaining entries are then stale.
    for (nfds_t i = 0; i < count && phase_ == Phase::kResolving; ++i) {
      if (fds[i].revents == 0) continue;
      // Errors and hang-ups count as readable, so that c-ares reads the socket and finds the
      // failure itself.
      bool readable = fds[i].revents & (POLLIN | POLLERR | POLLHUP);
      bool writable = fds[i].revents & POLLOUT;
      ares_process_fd(channel_, readable ? fds[i].fd : ARES_SOCKET_BAD,
                      writable ? fds[i].fd : ARES_SOCKET_BAD);
    }
  }
  // Whatever is due by time: a query to ask again, or to give up.
  if (phase_ == Phase::kResolving) {
    ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
  }
}

// One read per call; a line may span several. "ab\r\nc" and then "d\n" give the lines "ab" and
// "cd".
void ServerConnection::ReadLines() {
  char buffer[kReadChunk];
  IoResult result = ReadSome(fd_.get(), buffer, sizeof buffer);
  if (result.error != 0) {
    Lost(std::strerror(result.error));
    return;
  }
  if (result.end) {
    Lost("closed by the server");
    return;
  }
  std::string_view bytes(buffer, result.bytes);
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view piece = bytes.substr(0, end);
    if (!overlong_) {
      // A line too long is dropped whole, and overlong_ skips the rest of it up to its newline,
      // over later reads if need be. The '\r' still counts towards the limit here.
      if (partial_.size() + piece.size() > kMaxLine) {
        overlong_ = true;
        partial_.clear();
      } else {
        partial_.append(piece);
      }
    }
    // The unfinished line stays in partial_ for the next read.
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
    if (!overlong_) {
      if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
      events_.push_back({LineEvent::Kind::kLine, std::move(partial_)});
    }
    // Needed after the move as well, which leaves the string in an unspecified state.
    partial_.clear();
    overlong_ = false;
  }
}

void ServerConnection::Lost(const std::string& reason) {
  // Close comes first because it empties events_, and would take the kLost event with it. Lines
  // read but not yet taken are lost.
  Close();
  events_.push_back({LineEvent::Kind::kLost, reason});
}

// Writes nothing itself and adds no line ending. False means not connected or no room in the
// queue.
bool ServerConnection::Send(std::string_view line) {
  return phase_ == Phase::kUp && queue_.Add(line);
}

void ServerConnection::Flush() {
  if (phase_ != Phase::kUp || queue_.empty()) return;
  if (int error = queue_.Flush(fd_.get(), SocketSend))
    Lost(std::strerror(error));
}

std::optional<LineEvent> ServerConnection::Take() {
  if (events_.empty()) {
    // Separate ifs, so one call can go through several phases. Reading waits until the queued
    // events are taken, kConnected first of all.
    if (phase_ == Phase::kResolving) ProcessLookup();
    if (phase_ == Phase::kConnecting) CheckConnect();
    if (phase_ == Phase::kUp && events_.empty()) ReadLines();
  }
  if (events_.empty()) return std::nullopt;
  LineEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void ServerConnection::AddPollFds(std::vector<pollfd>& fds) const {
  ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
  // With no lookup running, bits is 0 and sockets, left unset, is never read; the entries are
  // still added as -1 to keep their number the same.
  int bits = phase_ == Phase::kResolving
                 ? ares_getsock(channel_, sockets, ARES_GETSOCK_MAXNUM)
                 : 0;
  for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
    short events = 0;
    if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
    if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
    fds.push_back({events != 0 ? sockets[i] : -1, events, 0});
  }
  short events = 0;
  // The end of a connect, good or bad, wakes a wait for POLLOUT.
  if (phase_ == Phase::kConnecting) events = POLLOUT;
  if (phase_ == Phase::kUp) {
    events = POLLIN;
    if (!queue_.empty()) events |= POLLOUT;
  }
  fds.push_back({events != 0 ? fd_.get() : -1, events, 0});
}

double ServerConnection::MaxWait() const {
  if (phase_ == Phase::kResolving) {
    timeval limit{1, 0};
    timeval wait{};
    // Gives the sooner of the limit and c-ares's next deadline: 0.25 s when a query is due then, 1
    // s when it is due in 3.
    timeval* until = ares_timeout(channel_, &limit, &wait);
    return static_cast<double>(until->tv_sec) +
           static_cast<double>(until->tv_usec) / 1e6;
  }
  // No descriptor wakes the wait when an address runs out of time, so it lasts a second at most
  // while connecting.
  return phase_ == Phase::kConnecting ? 1 : 1e9;
}

}  // namespace hopstone
