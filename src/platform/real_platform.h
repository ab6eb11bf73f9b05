// The real outside world of the program: the system clock, the serial
// devices behind serial ports 1 and 2, and the wait in poll().
#ifndef HOPSTONE_PLATFORM_REAL_PLATFORM_H_
#define HOPSTONE_PLATFORM_REAL_PLATFORM_H_

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "base/io.h"
#include "platform/fd_channel.h"

namespace hopstone {

class SystemClock : public Clock {
 public:
  double SecondsSinceMidnight() override;

 private:
  long last_time_ = -1;
  double midnight_offset_ = 0;
};

// Serial port 1 is the device given as --com1, port 2 the one of --com2; a
// device "tcp:HOST:PORT" is a KISS TNC reached over TCP.
class DevicePortOpener : public PortOpener {
 public:
  DevicePortOpener(std::string com1, std::string com2);
  ByteChannel* Open(int com_number, int baud,
                    const std::string& device_spec) override;
  void CloseAll() noexcept override;
  bool UsesSpeed(int com_number) const override;
  // What the wait in poll() looks for on the open ports.
  std::vector<pollfd> PollFds() const;

 private:
  std::string devices_[2];
  std::vector<std::unique_ptr<FdChannel>> ports_;
};

// Sleeps in poll() on the keyboard and the open ports.
class PollWaiter : public Waiter {
 public:
  PollWaiter(int keyboard_fd, const DevicePortOpener& opener)
      : keyboard_fd_(keyboard_fd), opener_(opener) {}
  void Wait(double seconds) override;

 private:
  int keyboard_fd_;
  const DevicePortOpener& opener_;
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_REAL_PLATFORM_H_
