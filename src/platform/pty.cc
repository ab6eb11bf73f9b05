#include "platform/pty.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "base/failure.h"

namespace hopstone {
namespace {

[[noreturn]] void Fail(int number, const std::string& what, RawPty& pty) {
  int error = errno;
  if (pty.slave >= 0) ::close(pty.slave);
  if (pty.master >= 0) ::close(pty.master);
  throw Failure(number, what + ": " + std::strerror(error), error);
}

}  // namespace

RawPty OpenRawPty() {
  RawPty pty;
  pty.master = ::open("/dev/ptmx", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (pty.master < 0) Fail(kDeviceUnavailable, "cannot create a pty", pty);
  char name[256];
  if (::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0 ||
      ::ptsname_r(pty.master, name, sizeof name) != 0) {
    Fail(kDeviceUnavailable, "cannot set up the pty", pty);
  }
  pty.slave_path = name;
  pty.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.slave < 0)
    Fail(kDeviceUnavailable, "cannot open " + pty.slave_path, pty);
  termios settings{};
  if (::tcgetattr(pty.slave, &settings) != 0) {
    Fail(kDeviceIoError, "cannot set raw mode on " + pty.slave_path, pty);
  }
  ::cfmakeraw(&settings);
  ::cfsetspeed(&settings, B9600);
  if (::tcsetattr(pty.slave, TCSANOW, &settings) != 0) {
    Fail(kDeviceIoError, "cannot set raw mode on " + pty.slave_path, pty);
  }
  return pty;
}

}  // namespace hopstone
