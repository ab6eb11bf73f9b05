// SPDX-License-Identifier: GPL-2.0-or-later
// The command line on row 25: the keys typed so far, echoed from column 10,
// and executed on Enter. The commands are END, HELP, STATS and HEARD (the
// reports of console/statistics_report.h) and any key name of the
// configuration table, which shows that slot's value; everything else is
// answered "EH?". Answers go to the monitor region through state.console.
#ifndef HOPSTONE_CONSOLE_COMMAND_LINE_H_
#define HOPSTONE_CONSOLE_COMMAND_LINE_H_

#include <array>
#include <string>
#include <string_view>

#include "station/state.h"

namespace hopstone {

// Whether the program goes on after a key; kEnd after END, when the caller
// runs the orderly end.
enum class KeyResult { kContinue, kEnd };

// The echo shows at most this many bytes, the last ones typed, so that it
// ends by column 79 and its trailing blank by column 80.
inline constexpr size_t kEchoWidth = 70;

// The commands besides the key names, as HELP lists them.
inline constexpr std::array<std::string_view, 4> kCommandNames = {
    "END", "HELP", "STATS", "HEARD"};

class CommandLine {
 public:
  // Takes one key (one byte, or 00 and a scan code; never F10). Backspace 08
  // removes the last byte, Enter 0D executes the line; every other key is
  // appended as it comes, except a blank on an empty line.
  KeyResult HandleKey(State& state, std::string_view key);

  // The line as typed so far.
  const std::string& Text() const { return text_; }

 private:
  KeyResult Execute(State& state);
  void Echo(State& state) const;

  std::string text_;
};

// The answer to a key name: the name, one blank and the slot's value. A value
// whose first byte is above "z" is an address and shows as its padded text
// when it holds the 7 bytes of one; a shorter one shows as stored.
std::string SettingLine(const ConfigTable& config, int slot);

// The key names of every named slot in slot order, joined by ", ".
std::string KeyNameList();
// "Commands: " and the command names, joined by ", ".
std::string CommandNameList();

}  // namespace hopstone

#endif  // HOPSTONE_CONSOLE_COMMAND_LINE_H_
