// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pty.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "base/failure.h"
#include "platform/descriptor.h"

namespace hopstone {
namespace {

// The descriptors opened so far close as the failure leaves.
[[noreturn]] void Fail(int number, const std::string& what) {
  // Saved first, as building the text may change errno.
  int error = errno;
  throw Failure(number, what + ": " + std::strerror(error), error);
}

}  // namespace

RawPty OpenRawPty() {
  UniqueFd master(
      ::open("/dev/ptmx", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!master.valid()) Fail(kDeviceUnavailable, "cannot create a pty");
  char name[256];
  // The slave stays locked until unlockpt; opening it before that fails with EIO.
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0 ||
      ::ptsname_r(master.get(), name, sizeof name) != 0) {
    Fail(kDeviceUnavailable, "cannot set up the pty");
  }
  std::string slave_path = name;
  // Without O_NOCTTY the slave could become the controlling terminal of a session leader that has
  // none.
  UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave.valid()) Fail(kDeviceUnavailable, "cannot open " + slave_path);
  termios settings{};
  if (::tcgetattr(slave.get(), &settings) != 0) {
    Fail(kDeviceIoError, "cannot set raw mode on " + slave_path);
  }
  ::cfmakeraw(&settings);
  ::cfsetspeed(&settings, B9600);
  // The settings belong to the terminal, not to this descriptor, so a program that opens
  // slave_path later finds raw mode set.
  if (::tcsetattr(slave.get(), TCSANOW, &settings) != 0) {
    Fail(kDeviceIoError, "cannot set raw mode on " + slave_path);
  }
  // Released last: until here a throw closes both ends; from here on they are plain numbers the
  // caller must close.
  return {master.Release(), slave.Release(), std::move(slave_path)};
}

}  // namespace hopstone
