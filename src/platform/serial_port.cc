// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/failure.h"
#include "platform/descriptor.h"

namespace hopstone {
namespace {

speed_t SpeedConstant(int baud) {
  switch (baud) {
    case 75:
      return B75;
    case 110:
      return B110;
    case 150:
      return B150;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 1800:
      return B1800;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    default:
      return B0;
  }
}

// Whether the descriptor is the terminal on standard input, output or error.
bool IsOwnTerminal(int fd) {
  struct stat device {};
  if (::fstat(fd, &device) != 0 || !S_ISCHR(device.st_mode)) return false;
  for (int standard = 0; standard <= 2; ++standard) {
    struct stat own {};
    if (::isatty(standard) && ::fstat(standard, &own) == 0 &&
        own.st_rdev == device.st_rdev) {
      return true;
    }
  }
  return false;
}

// Whether the descriptor is the slave side of a pty (the majors of pty
// slaves are 136 to 143).
bool IsPtySlave(int fd) {
  constexpr unsigned kFirstPtySlaveMajor = 136;
  constexpr unsigned kPtySlaveMajors = 8;
  struct stat device {};
  return ::fstat(fd, &device) == 0 && S_ISCHR(device.st_mode) &&
         major(device.st_rdev) - kFirstPtySlaveMajor < kPtySlaveMajors;
}

}  // namespace

SerialPort::SerialPort(const std::string& device, int baud,
                       double retry_seconds)
    : FdChannel(device, device, /*device=*/true, retry_seconds, SystemWrite),
      baud_(baud) {
  Open();
}

void SerialPort::Open() {
  const std::string& device = name_;
  speed_t speed = SpeedConstant(baud_);
  if (speed == B0)
    throw Failure(kBadFileName, "unsupported speed " + std::to_string(baud_));
  UniqueFd fd(
      OpenRetrying(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    int error = errno;
    throw Failure(OpenErrorNumber(error, OpenKind::kDevice),
                  SystemText("cannot open " + device, error), error);
  }
  // A failure on the way closes the device again, with fd.
  auto fail = [&](int number, const std::string& what) {
    int error = errno;
    throw Failure(number, SystemText(what + " " + device, error), error);
  };
  if (!::isatty(fd.get())) {
    errno = ENOTTY;
    fail(kDeviceUnavailable, "not a serial device:");
  }
  if (IsOwnTerminal(fd.get())) {
    // Frames would go to the console the program runs on, and its keys
    // would be taken as frames.
    throw Failure(kDeviceUnavailable,
                  "cannot use " + device +
                      ": it is the program's own terminal, not a serial port");
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
    fail(kFileAlreadyOpen, "another program holds");
  termios settings{};
  if (::tcgetattr(fd.get(), &settings) != 0)
    fail(kDeviceUnavailable, "cannot set up");
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_iflag |= IGNBRK;
  // One byte makes a read complete; with O_NONBLOCK an empty queue gives
  // EAGAIN, and a read of 0 bytes means the line hung up.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, speed);
  ::cfsetospeed(&settings, speed);
  if (::tcsetattr(fd.get(), TCSANOW, &settings) != 0)
    fail(kDeviceUnavailable, "cannot set up");
  if (::ioctl(fd.get(), TIOCEXCL) != 0 && errno != ENOTTY)
    fail(kFileAlreadyOpen, "cannot hold");
  fd_ = std::move(fd);
  ended_pty_.Reset();
}

void SerialPort::Retry() {
  double now = MonotonicSeconds();
  if (now < next_attempt_) return;
  try {
    Open();
    Up();
  } catch (const Failure&) {
    next_attempt_ = now + retry_seconds_;
  }
}

SerialPort::~SerialPort() { Close(); }

void SerialPort::Close() noexcept {
  if (fd_.valid()) {
    // What waits for the line is dropped, so that closing never waits for
    // it to drain.
    ::tcflush(fd_.get(), TCOFLUSH);
    ::ioctl(fd_.get(), TIOCNXCL);
    if (IsPtySlave(fd_.get())) {
      // Closed, a pty whose other side has ended gives its number to the
      // next pty made, someone's terminal perhaps, which opening the path
      // again would take. Kept, the number stays taken; a link that leads
      // to the software TNC's new pty is followed all the same.
      ::flock(fd_.get(), LOCK_UN);
      ended_pty_ = std::move(fd_);
    }
  }
  FdChannel::Close();
}

std::string SerialDeviceProblem(const std::string& device) {
  struct stat info {};
  if (::stat(device.c_str(), &info) != 0) {
    return errno == ENOENT ? "does not exist" : std::strerror(errno);
  }
  constexpr char kNotTerminal[] =
      "is not a terminal (a serial device or a pty)";
  if (!S_ISCHR(info.st_mode)) return kNotTerminal;
  // The slaves of Unix 98 ptys have majors 136 to 143; every other terminal
  // device is of the tty class in sysfs.
  unsigned major_number = major(info.st_rdev);
  if (major_number >= 136 && major_number <= 143) return {};
  std::string link = "/sys/dev/char/" + std::to_string(major_number) + ":" +
                     std::to_string(minor(info.st_rdev)) + "/subsystem";
  char target[4096];
  ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n > 0) {
    std::string_view path(target, static_cast<size_t>(n));
    if (path.size() >= 4 && path.substr(path.size() - 4) == "/tty") return {};
  }
  return kNotTerminal;
}

}  // namespace hopstone
