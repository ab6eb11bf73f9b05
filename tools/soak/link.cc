// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/soak/link.h"

#include <errno.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/pty.h"

namespace hopstone::soak {

// Opens the pty pair and keeps both ends until destruction; each Service call then moves bytes
// between the outgoing queue, the master and the caller.
Link::Link() {
  RawPty pty = OpenRawPty();
  master_ = pty.master;
  slave_ = pty.slave;
  path_ = pty.slave_path;
}

Link::~Link() {
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

std::string Link::Service() {
  size_t done = 0;
  // Any result but progress or EINTR ends either loop, so the master has to be non-blocking; what
  // was not written stays queued for the next call.
  while (done < outgoing_.size()) {
    ssize_t n =
        ::write(master_, outgoing_.data() + done, outgoing_.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  outgoing_.erase(0, done);
  std::string received;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      received.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return received;
}

}  // namespace hopstone::soak
