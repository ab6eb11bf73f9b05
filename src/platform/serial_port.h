// A serial device (a real port or a pty slave) in raw mode: 8 data bits, no
// parity, 1 stop bit, modem-control lines ignored, no flow control, every byte
// unchanged both ways. Reading never waits; writing waits while the device's
// queue is full.
#ifndef HOPSTONE_PLATFORM_SERIAL_PORT_H_
#define HOPSTONE_PLATFORM_SERIAL_PORT_H_

#include <string>

#include "platform/fd_channel.h"

namespace hopstone {

class SerialPort : public FdChannel {
 public:
  // Opens and sets up the device for exclusive use. Throws Failure 68 when
  // there is no such device or it is no serial device, 70 without the rights
  // to open it, 55 when another program holds it, 64 for a speed the device
  // does not take.
  SerialPort(const std::string& device, int baud);
  ~SerialPort() override;
  void Close() noexcept override;
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_SERIAL_PORT_H_
