// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/descriptor.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/failure.h"

namespace hopstone {
// Turns raw descriptor calls into results that a caller can act on without reading errno.
// WriteSome and ReadSome loop only over EINTR and report a call that would block as zero bytes
// without an error, which leaves the waiting to the caller. WriteWithin does that waiting: it
// takes the descriptor and call that NonBlockingOutput chose and alternates WriteSome with poll()
// until the bytes are gone or a deadline on the monotonic clock passes. UniqueFd closes what it
// holds, and the error helpers map an errno to a report number or a text.
double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) +
         static_cast<double>(now.tv_nsec) / 1e9;
}

ssize_t SystemWrite(int fd, const void* data, size_t size) {
  return ::write(fd, data, size);
}

ssize_t SystemRead(int fd, void* data, size_t size) {
  return ::read(fd, data, size);
}

ssize_t SocketSend(int fd, const void* data, size_t size) {
  return ::send(fd, data, size, MSG_NOSIGNAL);
}

IoResult WriteSome(int fd, std::string_view bytes, WriteCall call) {
  IoResult result;
  if (bytes.empty()) return result;
  for (;;) {
    ssize_t n = call(fd, bytes.data(), bytes.size());
    if (n >= 0) {
      result.bytes = static_cast<size_t>(n);
      return result;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) result.error = errno;
    return result;
  }
}

IoResult ReadSome(int fd, char* buffer, size_t capacity, ReadCall call) {
  IoResult result;
  for (;;) {
    ssize_t n = call(fd, buffer, capacity);
    if (n > 0) {
      result.bytes = static_cast<size_t>(n);
      return result;
    }
    if (n == 0) {
      // A read into a buffer of capacity 0 also returns 0, so only a zero count with room to fill
      // is taken as the end.
      result.end = capacity > 0;
      return result;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) result.error = errno;
    return result;
  }
}

namespace {

ssize_t SendWithoutWaiting(int fd, const void* data, size_t size) {
  return ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace

OutputDescriptor NonBlockingOutput(int fd) {
  OutputDescriptor out;
  out.fd = fd;
  struct stat info {};
  // A bad descriptor comes back as given, with the plain write call, so the error is met at the
  // first write.
  if (fd < 0 || ::fstat(fd, &info) != 0) return out;
  if (S_ISSOCK(info.st_mode)) {
    out.call = SendWithoutWaiting;
    out.pollable = true;
  } else if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
    out.pollable = true;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int own = OpenRetrying(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (own >= 0) {
      out.fd = own;
      out.owned = true;
    } else {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  }
  return out;
}

bool WriteWithin(const OutputDescriptor& out, std::string_view bytes,
                 double seconds) {
  // The deadline is fixed once, so a reader that takes a few bytes at a time cannot stretch the
  // wait.
  const double end = MonotonicSeconds() + seconds;
  while (!bytes.empty()) {
    IoResult result = WriteSome(out.fd, bytes, out.call);
    if (result.error != 0) return false;
    bytes.remove_prefix(result.bytes);
    if (bytes.empty()) break;
    // Time is looked at only after a write, so even `seconds` of 0 gets one attempt.
    double left = end - MonotonicSeconds();
    if (left <= 0) return false;
    pollfd wait{out.fd, POLLOUT, 0};
    // Rounded up: 0.4 ms left would be cut to a timeout of 0 and make this loop spin, where 1 ms
    // sleeps. A timeout or an interrupted poll() just leads to another write and another look at
    // the clock.
    int ready = ::poll(&wait, 1, static_cast<int>(std::ceil(left * 1000)));
    if (ready > 0 && (wait.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      return false;
    }
  }
  return true;
}

bool WriteWithin(int fd, std::string_view bytes, double seconds) {
  OutputDescriptor out = NonBlockingOutput(fd);
  UniqueFd owned(out.owned ? out.fd : -1);
  return WriteWithin(out, bytes, seconds);
}

void UniqueFd::Reset(int fd) noexcept {
  // Given the number it already holds, it must not close it, or fd_ would name a closed
  // descriptor.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::Close() noexcept {
  if (fd_ < 0) return 0;
  int error = ::close(fd_) == 0 ? 0 : errno;
  // Forgotten even when close() failed: the number may soon belong to another file, which a second
  // close would hit.
  fd_ = -1;
  return error;
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenErrorNumber(int os_error, OpenKind kind) {
  switch (os_error) {
    case EACCES:
    case EPERM:
      return kPermissionDenied;
    case EROFS:
      return kind == OpenKind::kDevice ? kPermissionDenied
                                       : kPathFileAccessError;
    case EBUSY:
      return kind == OpenKind::kDevice ? kFileAlreadyOpen
                                       : kPathFileAccessError;
    case ENOENT:
      return kind == OpenKind::kDevice ? kDeviceUnavailable : kFileNotFound;
    default:
      return kind == OpenKind::kDevice ? kDeviceUnavailable
                                       : kPathFileAccessError;
  }
}

std::string SystemText(const std::string& what, int os_error) {
  return what + ": " + std::strerror(os_error);
}

}  // namespace hopstone
