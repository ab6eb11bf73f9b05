// SPDX-License-Identifier: GPL-2.0-or-later
// The one place where reads and writes of a descriptor meet the system's
// answers: an interrupted call is made again, a descriptor that would block
// gives nothing instead of waiting, and an errno becomes the error number the
// fatal report shows. Every loop over read() or write() in the program goes
// through these.
#ifndef HOPSTONE_PLATFORM_DESCRIPTOR_H_
#define HOPSTONE_PLATFORM_DESCRIPTOR_H_

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace hopstone {

// A descriptor owned: closed when the owner goes, or when another takes its
// place. It moves but is not copied, so every descriptor has one owner and
// is closed once.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void Reset(int fd = -1) noexcept;
  // Closes the descriptor now; returns the errno of a close that failed (a
  // file whose last bytes could not be written), or 0.
  int Close() noexcept;

 private:
  int fd_ = -1;
};

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// The raw call behind a write: ::write, a socket's send without SIGPIPE, or a
// test's fake that answers EINTR, EAGAIN and short counts.
using WriteCall = ssize_t (*)(int fd, const void* data, size_t size);
using ReadCall = ssize_t (*)(int fd, void* data, size_t size);

ssize_t SystemWrite(int fd, const void* data, size_t size);
ssize_t SystemRead(int fd, void* data, size_t size);
// send() with MSG_NOSIGNAL: a peer that went away is an error, not a signal.
ssize_t SocketSend(int fd, const void* data, size_t size);

struct IoResult {
  size_t bytes = 0;
  // The errno of a failure; 0 when the call worked or would have blocked.
  int error = 0;
  // A read found the end (a hung-up line, a closed connection).
  bool end = false;
};

// One write of as much of `bytes` as the descriptor takes now; EINTR is tried
// again, EAGAIN gives 0 bytes. A short count is no failure: the rest waits.
IoResult WriteSome(int fd, std::string_view bytes,
                   WriteCall call = SystemWrite);

// One read of what is waiting, at most `capacity` bytes; EINTR is tried
// again, EAGAIN gives 0 bytes, a read of 0 bytes is the end.
IoResult ReadSome(int fd, char* buffer, size_t capacity,
                  ReadCall call = SystemRead);

// A way to write to a descriptor that never blocks, whoever else shares it:
// a socket is sent to with MSG_DONTWAIT, a pipe or terminal gets a
// non-blocking description of its own (opened through /proc, so the shell's
// stays as it was), a file is written as it is (it does not block).
struct OutputDescriptor {
  int fd = -1;
  // A descriptor of its own, for the caller to close.
  bool owned = false;
  // A pipe, terminal or socket: one that may not take output, worth
  // waiting for in poll().
  bool pollable = false;
  WriteCall call = SystemWrite;
};
OutputDescriptor NonBlockingOutput(int fd);

// Writes all of `bytes`, waiting at most `seconds` in all for a descriptor
// that does not take them; returns false when it gave up or failed. Never
// blocks longer, whatever the descriptor is.
bool WriteWithin(int fd, std::string_view bytes, double seconds);
bool WriteWithin(const OutputDescriptor& out, std::string_view bytes,
                 double seconds);

// Seconds of a clock that never goes back, for retry times.
double MonotonicSeconds();

// open() tried again after EINTR; -1 with errno set on failure.
int OpenRetrying(const char* path, int flags, mode_t mode = 0);

// What an errno from opening a path means to the fatal report.
enum class OpenKind {
  kDevice,  // a serial device: missing or unusable is "Device unavailable"
  kFile,    // a file: missing is "File NOT found", else "Path/File access"
};
int OpenErrorNumber(int os_error, OpenKind kind);

// "cannot open PATH: reason" and the like: `what`, ": " and the system's text.
std::string SystemText(const std::string& what, int os_error);

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_DESCRIPTOR_H_
