// SPDX-License-Identifier: GPL-2.0-or-later
// A serial device (a real port or a pty slave) in raw mode: 8 data bits, no
// parity, 1 stop bit, modem-control lines ignored, no flow control, every byte
// unchanged both ways. Nothing waits: reads take what is there, writes are
// queued and dropped whole beyond the bound. A device that fails while the
// program runs (unplugged: an I/O error or a hang-up) is closed and opened
// again by the same path every few seconds, set up as at the start. A pty
// that was lost stays held meanwhile, so that its number goes to no other
// pty.
#ifndef HOPSTONE_PLATFORM_SERIAL_PORT_H_
#define HOPSTONE_PLATFORM_SERIAL_PORT_H_

#include <string>

#include "platform/fd_channel.h"

namespace hopstone {

class SerialPort : public FdChannel {
 public:
  // Opens and sets up the device for exclusive use. Throws Failure 68 when
  // there is no such device, it is no serial device or it is the program's
  // own terminal, 70 without the rights to open it, 55 when another program
  // holds it, 64 for a speed the device does not take.
  SerialPort(const std::string& device, int baud, double retry_seconds = 5);
  ~SerialPort() override;
  void Close() noexcept override;

 private:
  void Open();
  void Retry() override;

  int baud_;
  // The pty that was lost, until the device is opened again.
  UniqueFd ended_pty_;
};

// Why `device` will not do as a serial port, looked at without opening it
// (opening a serial device can reset what is on it): "does not exist", "is
// not a terminal (a serial device or a pty)", or an empty text when it is a
// character device of the terminal kind.
std::string SerialDeviceProblem(const std::string& device);

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_SERIAL_PORT_H_
