// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/command_line.h"

#include <optional>

#include "ax25/address.h"
#include "base/text.h"
#include "console/layout.h"
#include "console/statistics_report.h"
#include "station/module_id.h"

namespace hopstone {
namespace {

constexpr char kBackspace = '\x08';
constexpr char kEnter = '\r';

}  // namespace

std::string SettingLine(const ConfigTable& config, int slot) {
  std::string value = config.Value(slot);
  SlotKind kind = KindOfSlot(slot);
  bool address_form = kind == SlotKind::kCallsign ||
                      kind == SlotKind::kHopAlias || kind == SlotKind::kPath;
  // A call that begins with a letter shows as "CALL  -SSID"; other values
  // show as they are held.
  if (address_form && BeginsWithEncodedLetter(value)) {
    // Only the first address is converted, so a path of several calls shows just its first one.
    value =
        AddressToPaddedText(std::string_view(value).substr(0, kAddressLength));
  }
  std::string line(config.KeyName(slot));
  line.push_back(' ');
  line += ShownValue(slot, value);
  return line;
}

namespace {

template <typename Names>
std::string JoinNames(const Names& names) {
  std::string list;
  for (std::string_view name : names) {
    // Nameless slots are skipped, which keeps runs of empty separators out of the list.
    if (name.empty()) continue;
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

}  // namespace

std::string KeyNameList() { return JoinNames(kConfigKeyNames); }

std::string CommandNameList() {
  return "Commands: " + JoinNames(kCommandNames);
}

KeyResult CommandLine::HandleKey(State& state, std::string_view key) {
  // The size test keeps a two-byte key whose scan code is 08 from acting as Backspace; Enter is
  // tested the same way. The key is then emptied so that the append below adds nothing, yet the
  // shortened line is still echoed. On an empty line there is no byte to pop, which pop_back
  // requires.
  if (key.size() == 1 && key[0] == kBackspace) {
    key = {};
    if (!text_.empty()) text_.pop_back();
  }
  if (key.size() == 1 && key[0] == kEnter) return Execute(state);
  if (!(text_.empty() && key == " ")) text_.append(key);
  Echo(state);
  return KeyResult::kContinue;
}

// Runs the typed line. END returns at once; the other commands fall through to the key lookup,
// then the line is emptied and its row blanked. "EH?" is printed only if neither a command nor a
// key name matched.
KeyResult CommandLine::Execute(State& state) {
  state.module_id = module_id::kCommand;
  MonitorOutput& out = *state.console;
  bool recognised = false;
  // Commands and key names are matched in upper case, so "stats" works like "STATS"; `text_`
  // itself keeps the case as typed.
  const std::string command = UpperCase(text_);
  if (command == "END") {
    out.PrintLine("HOPSTONE terminating");
    text_.clear();
    return KeyResult::kEnd;
  }
  if (command == "HELP") {
    out.PrintLine("---------------------- Command List ----------------------");
    out.PrintLine(KeyNameList());
    out.PrintLine(CommandNameList());
    out.PrintLine("");
    recognised = true;
  }
  if (command == "STATS") {
    PrintStatistics(state);
    recognised = true;
  }
  if (command == "HEARD") {
    // The full list is for SIGUSR1, which also reaches stdout and the log.
    PrintHeardList(state, kHeardStationsOnScreen);
    recognised = true;
  }
  // Enter on an empty line does nothing visible: no "EH?" and no redraw of the row.
  if (text_.empty()) return KeyResult::kContinue;
  if (std::optional<int> slot = ConfigTable::FindKey(command)) {
    out.PrintLine(SettingLine(state.config, *slot));
    recognised = true;
  }
  text_.clear();
  // Columns 10 to 80, so no byte of a long line stays behind.
  out.WriteOutsideMonitor(kCommandRow, kCommandColumn,
                          std::string(kScreenColumns - kCommandColumn + 1, ' '),
                          true);
  if (!recognised) out.PrintLine("         EH?");
  return KeyResult::kContinue;
}

void CommandLine::Echo(State& state) const {
  std::string_view shown = text_;
  // Drops bytes from the front of the view only; `text_` stays whole for Execute. With 75 bytes
  // typed, the first 5 are hidden and the last 70 shown.
  if (shown.size() > kEchoWidth) shown.remove_prefix(shown.size() - kEchoWidth);
  std::string echo(shown);
  // The trailing blank overwrites the byte that Backspace removed: after "HEL" becomes "HE", the
  // old "L" would otherwise stay on the screen.
  echo.push_back(' ');
  state.console->WriteOutsideMonitor(kCommandRow, kCommandColumn, echo, true);
}

}  // namespace hopstone
