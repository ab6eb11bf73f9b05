// SPDX-License-Identifier: GPL-2.0-or-later
// A new pseudo-terminal pair in raw mode, as a simulated TNC or a test offers
// a serial port: the program opens the slave, the other side works the master.
#ifndef HOPSTONE_PLATFORM_PTY_H_
#define HOPSTONE_PLATFORM_PTY_H_

#include <string>

namespace hopstone {

struct RawPty {
  int master = -1;
  // Held open; while it is, the master stays readable before the program
  // opens the slave and after it has closed it again.
  int slave = -1;
  std::string slave_path;
};

// Both ends close-on-exec (no program started later holds them), the master
// non-blocking, the slave in raw mode. Throws Failure 68 when no pty can be
// had, 57 when it cannot be set up.
RawPty OpenRawPty();

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_PTY_H_
