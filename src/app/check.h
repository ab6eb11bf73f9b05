// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration check (--check): every start-up stage that reads or
// converts the configuration runs, off the air, and the station's start-up
// echo is followed by a summary of what it will do. No port and no terminal
// is opened, so the check is safe beside a running station.
#ifndef HOPSTONE_APP_CHECK_H_
#define HOPSTONE_APP_CHECK_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/off_air.h"

namespace hopstone {

struct CheckResult {
  int exit_status = 0;
  // The start-up echo.
  std::string out;
  // After a fault: the fatal report's reason, for stderr.
  std::string reason;
  // The warnings, each as "FILE:LINE: TEXT" (or "FILE: TEXT" for the file
  // as a whole, "--com1 DEVICE ..." for a device), in the order of the
  // file's lines. Each is one line, whatever line ends a file or device
  // name holds: the writer escapes them with the other control bytes.
  std::vector<std::string> warnings;
  // What the station will do, when the configuration is good.
  std::string summary;
};

// Why the device of a serial port will not do, or an empty text: one that
// does not exist or is not a terminal. A tcp:HOST:PORT device is not asked
// about.
using DeviceCheck = std::function<std::string(const std::string& device)>;

// Starts the station up off the air: `read_config` gives the file's bytes
// or throws Failure. The result holds the echo, and after a fault the exit
// status 1 and the reason.
CheckResult StartOffAir(OffAirStation& station,
                        const std::function<std::string()>& read_config,
                        std::string_view file_name);

// The check: the start-up, then the warnings (of the file's text, of the
// values the conversion changes, of settings the station should not go on
// the air with, of the devices of the ports in use when `device_check` is
// given), then the summary when it went well. com1 and com2 are the devices
// of serial ports 1 and 2, as the command line gives them.
CheckResult CheckConfiguration(const std::function<std::string()>& read_config,
                               std::string_view file_name,
                               const std::string& com1, const std::string& com2,
                               const DeviceCheck& device_check = nullptr);

// What a station that has started up will do, one line a subject.
std::string StationSummary(const OffAirStation& station,
                           std::string_view file_name);

}  // namespace hopstone

#endif  // HOPSTONE_APP_CHECK_H_
