// SPDX-License-Identifier: GPL-2.0-or-later
// The real outside world of the program: the system clock, the serial
// devices behind serial ports 1 and 2, and the wait in poll() on every
// descriptor that may have work: input on the ports and the keyboard, room
// on an output that has bytes waiting, a signal.
#ifndef HOPSTONE_PLATFORM_REAL_PLATFORM_H_
#define HOPSTONE_PLATFORM_REAL_PLATFORM_H_

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "base/io.h"
#include "platform/fd_channel.h"
#include "platform/poll_source.h"

namespace hopstone {

class SystemClock : public Clock {
 public:
  double SecondsSinceMidnight() override;
  double MonotonicSeconds() override;

 private:
  long last_time_ = -1;
  double midnight_offset_ = 0;
};

// The time now in seconds since 1970 (UTC).
double UnixSeconds();

// Serial port 1 is the device given as --com1, port 2 the one of --com2; a
// device "tcp:HOST:PORT" is a KISS TNC reached over TCP.
class DevicePortOpener : public PortOpener, public PollSource {
 public:
  DevicePortOpener(std::string com1, std::string com2);
  ByteChannel* Open(int com_number, int baud) override;
  void CloseAll() noexcept override;
  bool UsesSpeed(int com_number) const override;
  // What the wait in poll() looks for on the open ports.
  void AddPollFds(std::vector<pollfd>& fds) const override;
  void Polled(const pollfd* entries) override;
  // A link that is down is tried again: the wait lasts a second at most.
  double MaxWait() const override;

 private:
  std::string devices_[2];
  // Which serial ports are open.
  bool opened_[2] = {false, false};
  std::vector<std::unique_ptr<FdChannel>> ports_;
};

// Sleeps in poll() on everything its sources watch and on the signal pipe.
class PollWaiter : public Waiter {
 public:
  explicit PollWaiter(std::vector<PollSource*> sources)
      : sources_(std::move(sources)) {}
  void Wait(double seconds) override;

 private:
  std::vector<PollSource*> sources_;
  std::vector<pollfd> fds_;
  std::vector<size_t> starts_;
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_REAL_PLATFORM_H_
