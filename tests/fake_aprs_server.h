// SPDX-License-Identifier: GPL-2.0-or-later
// A fake APRS-IS server on a loopback TCP port, driven by the test's own
// thread: each Pump() accepts a connection, reads what has come and answers
// the login. It checks that the first line is a login line ("user LOGIN
// pass PASS vers NAME VERSION", optionally " filter ..."), answers it with a
// "# logresp" line (verified, unverified, or nothing), sends the comments
// and lines the test gives, and records every line it receives. It can go
// silent (answer nothing at all), stop reading (with a small receive buffer,
// so that the program's output backs up), or drop the connection.
#ifndef HOPSTONE_TESTS_FAKE_APRS_SERVER_H_
#define HOPSTONE_TESTS_FAKE_APRS_SERVER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
namespace hopstone {

class FakeAprsServer {
 public:
  enum class Answer { kVerified, kUnverified, kNothing };

  // `receive_buffer` above 0 makes the accepted sockets' buffer that small.
  explicit FakeAprsServer(int receive_buffer = 0) {
    LoopbackListener listener =
        ListenOnLoopback(4, receive_buffer, SOCK_NONBLOCK);
    listener_ = listener.fd;
    port_ = listener.port;
  }
  ~FakeAprsServer() {
    Drop();
    ::close(listener_);
  }
  FakeAprsServer(const FakeAprsServer&) = delete;
  FakeAprsServer& operator=(const FakeAprsServer&) = delete;

  int port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Accepts, reads and answers what is there; never waits.
  void Pump() {
    int fd =
        ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      Drop();
      fd_ = fd;
      ++connections_;
      logged_in_ = false;
      partial_.clear();
      if (!silent) SendRaw("# fake server 1.0\r\n");
    }
    if (fd_ < 0 || !reading) return;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n == 0) {
        Drop();
        return;
      }
      if (n < 0) return;
      raw_.append(buffer, static_cast<size_t>(n));
      partial_.append(buffer, static_cast<size_t>(n));
      size_t end;
      while ((end = partial_.find("\r\n")) != std::string::npos) {
        Received(partial_.substr(0, end));
        partial_.erase(0, end + 2);
      }
    }
  }

  // Pumps until the condition holds or the deadline passes.
  bool WaitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      Pump();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd wait[2] = {{listener_, POLLIN, 0}, {fd_, POLLIN, 0}};
      ::poll(wait, fd_ >= 0 && reading ? 2 : 1, 10);
    }
  }
  bool WaitForLogin() {
    return WaitFor([this] { return logged_in_; });
  }
  // Waits for a line received since the login that equals `line`.
  bool WaitForLine(const std::string& line) {
    return WaitFor([&] { return Count(line) > 0; });
  }
  size_t Count(const std::string& line) const {
    size_t count = 0;
    for (const std::string& received : lines_) {
      if (received == line) ++count;
    }
    return count;
  }

  // A line to the program, CR LF added.
  void Send(const std::string& line) { SendRaw(line + "\r\n"); }
  void SendRaw(const std::string& bytes) {
    if (fd_ >= 0) ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void Drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool connected() const { return fd_ >= 0; }

  // Every line received (without CR LF), the login first; the bytes as they
  // came; the login line; whether the login line was well formed.
  const std::vector<std::string>& lines() const { return lines_; }
  const std::string& raw() const { return raw_; }
  const std::string& login_line() const { return login_line_; }
  bool login_well_formed() const { return login_well_formed_; }
  int connections() const { return connections_; }

  Answer answer = Answer::kVerified;
  // Nothing at all is sent: no greeting, no answer to the login.
  bool silent = false;
  // Whether the server reads what the program sends.
  bool reading = true;

 private:
  void Received(const std::string& line) {
    lines_.push_back(line);
    if (logged_in_) return;
    logged_in_ = true;
    login_line_ = line;
    // user LOGIN pass PASS vers NAME VERSION [filter ...]
    std::vector<std::string> words;
    size_t at = 0;
    while (at <= line.size()) {
      size_t end = line.find(' ', at);
      if (end == std::string::npos) end = line.size();
      words.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    login_well_formed_ =
        words.size() >= 6 && words[0] == "user" && words[2] == "pass" &&
        words[4] == "vers" &&
        (words.size() == 7 || (words.size() >= 8 && words[7] == "filter"));
    if (silent || !login_well_formed_) return;
    if (answer == Answer::kVerified && words[3] != "-1") {
      Send("# logresp " + words[1] + " verified, server T2FAKE");
    } else if (answer != Answer::kNothing) {
      Send("# logresp " + words[1] + " unverified, server T2FAKE");
    }
  }

  int listener_ = -1;
  int fd_ = -1;
  int port_ = 0;
  int connections_ = 0;
  bool logged_in_ = false;
  bool login_well_formed_ = false;
  std::string partial_;
  std::string raw_;
  std::string login_line_;
  std::vector<std::string> lines_;
};

// A listener whose queue is full: a connection to it is never answered
// (its SYN goes unanswered), as a server that has gone away behind a
// firewall. It may listen on another loopback address and a given port.
class UnansweringListener {
 public:
  explicit UnansweringListener(in_addr_t ip = INADDR_LOOPBACK, int port = 0) {
    LoopbackListener listener = ListenOnLoopback(0, 0, 0, ip, port);
    listener_ = listener.fd;
    port_ = listener.port;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    // Connections that fill the queue and are never accepted.
    for (int i = 0; i < 2; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(fd);
    }
    // The queue is full once the fillers are in it.
    std::this_thread::yield();
  }
  ~UnansweringListener() {
    for (int fd : fillers_) ::close(fd);
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

// A non-blocking UDP socket bound to a free loopback port, which `port`
// gets.
inline int BindLoopbackUdp(int& port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// A name server on a loopback UDP port that takes every query and never
// answers; counts the queries that came.
class SilentNameServer {
 public:
  SilentNameServer() { fd_ = BindLoopbackUdp(port_); }
  ~SilentNameServer() { ::close(fd_); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  int Queries() {
    char buffer[1024];
    while (::recv(fd_, buffer, sizeof buffer, 0) > 0) ++queries_;
    return queries_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  int queries_ = 0;
};

// A name server on a loopback UDP port, answered on a thread of its own:
// every name has the IPv4 addresses given, in that order, and no IPv6
// address.
class AnsweringNameServer {
 public:
  explicit AnsweringNameServer(std::vector<std::string> addresses)
      : addresses_(std::move(addresses)) {
    fd_ = BindLoopbackUdp(port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~AnsweringNameServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  AnsweringNameServer(const AnsweringNameServer&) = delete;
  AnsweringNameServer& operator=(const AnsweringNameServer&) = delete;
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void Serve() {
    while (!stop_) {
      pollfd wait{fd_, POLLIN, 0};
      if (::poll(&wait, 1, 10) <= 0) continue;
      unsigned char query[512];
      sockaddr_in from{};
      socklen_t from_length = sizeof from;
      ssize_t n = ::recvfrom(fd_, query, sizeof query, 0,
                             reinterpret_cast<sockaddr*>(&from), &from_length);
      if (n < 12) continue;
      // The question: the name's labels, then its type and class.
      size_t end = 12;
      while (end < static_cast<size_t>(n) && query[end] != 0) {
        end += 1 + query[end];
      }
      end += 5;
      if (end > static_cast<size_t>(n)) continue;
      bool asks_ipv4 = query[end - 4] == 0 && query[end - 3] == 1;
      std::string answer(reinterpret_cast<char*>(query), end);
      // A response, no error, one question, the answers; nothing else.
      answer[2] = static_cast<char>(0x81);
      answer[3] = static_cast<char>(0x80);
      uint16_t count = asks_ipv4 ? static_cast<uint16_t>(addresses_.size()) : 0;
      answer[6] = static_cast<char>(count >> 8);
      answer[7] = static_cast<char>(count & 0xFF);
      for (size_t i : {8, 9, 10, 11}) answer[i] = 0;
      for (size_t i = 0; i < count; ++i) {
        in_addr ip{};
        ::inet_pton(AF_INET, addresses_[i].c_str(), &ip);
        // The name by a pointer to the question's, type A, class IN, a TTL
        // of 60 s, four bytes of address.
        answer +=
            std::string("\xC0\x0C\x00\x01\x00\x01\x00\x00\x00\x3C\x00\x04", 12);
        answer.append(reinterpret_cast<const char*>(&ip), 4);
      }
      ::sendto(fd_, answer.data(), answer.size(), 0,
               reinterpret_cast<sockaddr*>(&from), from_length);
    }
  }

  std::vector<std::string> addresses_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

}  // namespace hopstone

#endif  // HOPSTONE_TESTS_FAKE_APRS_SERVER_H_
