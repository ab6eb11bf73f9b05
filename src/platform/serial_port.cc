#include "platform/serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "base/failure.h"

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

int OpenErrorNumber(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return kPermissionDenied;
    case EBUSY:
      return kFileAlreadyOpen;
    default:
      return kDeviceUnavailable;
  }
}

}  // namespace

SerialPort::SerialPort(const std::string& device, int baud)
    : FdChannel(device) {
  speed_t speed = SpeedConstant(baud);
  if (speed == B0)
    throw Failure(kBadFileName, "unsupported speed " + std::to_string(baud));
  do {
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    int error = errno;
    throw Failure(OpenErrorNumber(error),
                  "cannot open " + device + ": " + std::strerror(error), error);
  }
  auto fail = [&](int number, const std::string& what) {
    int error = errno;
    ::close(fd_);
    fd_ = -1;
    throw Failure(number, what + " " + device + ": " + std::strerror(error),
                  error);
  };
  if (!::isatty(fd_)) {
    errno = ENOTTY;
    fail(kDeviceUnavailable, "not a serial device:");
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
    fail(kFileAlreadyOpen, "another program holds");
  termios settings{};
  if (::tcgetattr(fd_, &settings) != 0)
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
  if (::tcsetattr(fd_, TCSANOW, &settings) != 0)
    fail(kDeviceUnavailable, "cannot set up");
  if (::ioctl(fd_, TIOCEXCL) != 0 && errno != ENOTTY)
    fail(kFileAlreadyOpen, "cannot hold");
}

SerialPort::~SerialPort() { Close(); }

void SerialPort::Close() noexcept {
  if (fd_ >= 0) ::ioctl(fd_, TIOCNXCL);
  FdChannel::Close();
}

}  // namespace hopstone
