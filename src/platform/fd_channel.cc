#include "platform/fd_channel.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

#include "base/failure.h"
#include "platform/signals.h"

namespace hopstone {

FdChannel::~FdChannel() { FdChannel::Close(); }

void FdChannel::Close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

short FdChannel::PollEvents() const { return POLLIN; }

size_t FdChannel::Read(char* buffer, size_t capacity) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, capacity);
    if (n > 0) return static_cast<size_t>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    // A read of 0 bytes from a hung-up line or a closed connection.
    int error = n == 0 ? EIO : errno;
    throw Failure(kDeviceIoError, name_ + " went away: " + std::strerror(error),
                  error);
  }
}

void FdChannel::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The queue is full: wait until it takes more, but give way to a
      // request to stop.
      pollfd wait{fd_, POLLOUT, 0};
      int ready = ::poll(&wait, 1, 1000);
      if (ready < 0 && errno != EINTR) break;
      if (StopSignal() != 0) return;
      if (ready > 0 && (wait.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        throw Failure(kDeviceIoError, name_ + " went away", EIO);
      }
      continue;
    }
    int error = n < 0 ? errno : EIO;
    throw Failure(kDeviceIoError,
                  "cannot write to " + name_ + ": " + std::strerror(error),
                  error);
  }
}

}  // namespace hopstone
