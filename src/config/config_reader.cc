// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/config_reader.h"

#include <string>

#include "base/text.h"

namespace hopstone {
namespace {

// A line that sets nothing as it is echoed: one whose first word names a
// secret's key (a passcode line commented out, or written with a tab or an
// "=") shows its value masked, as the key's own line does.
std::string EchoedOtherLine(std::string_view line) {
  // Skipping these leading bytes lets a commented-out or indented key still be recognised. With
  // "#IGPASS=1234", `start` is 1, `end` is 7 and the value starts at 8, so the echo is
  // "#IGPASS=********".
  constexpr std::string_view kLead = " \t#;";
  constexpr std::string_view kSeparators = " \t=:";
  const size_t start = line.find_first_not_of(kLead);
  if (start == std::string_view::npos) return std::string(line);
  const size_t end = line.find_first_of(kSeparators, start);
  if (end == std::string_view::npos) return std::string(line);
  // The word is upper-cased because FindKey compares byte for byte with upper-case names, so
  // "igpass" is masked as well.
  std::optional<int> slot =
      ConfigTable::FindKey(UpperCase(line.substr(start, end - start)));
  // Nothing but separators after the key leaves no value to mask, and the line is echoed as it
  // stands.
  const size_t value = line.find_first_not_of(kSeparators, end);
  if (!slot || KindOfSlot(*slot) != SlotKind::kSecret ||
      value == std::string_view::npos) {
    return std::string(line);
  }
  return std::string(line.substr(0, value)) + std::string(kMaskedValue);
}

// Stores the value of a line that sets a key and echoes it. A line that sets nothing leaves the
// table untouched and is echoed only under kEveryLine.
void ApplyLine(std::string_view line, ConfigTable& table,
               MonitorOutput& console, ConfigEcho echo) {
  std::optional<int> slot = KeyOfLine(line);
  if (!slot) {
    if (echo == ConfigEcho::kEveryLine) {
      std::string echoed = "     ";
      echoed.append(EchoedOtherLine(line));
      console.PrintLine(echoed);
    }
    return;
  }
  size_t blank = line.find(' ');
  // KeyOfLine gave a slot, so a blank exists past position 0. Only that one blank is cut: "BT  hi"
  // gives the value " hi", and "BT " gives an empty value that still counts as given.
  std::string_view value = line.substr(blank + 1);
  // A secret's line is echoed with its value masked.
  std::string echoed = "     ";
  echoed.append(line.substr(0, blank + 1));
  echoed.append(ShownValue(*slot, value));
  console.PrintLine(echoed);
  SlotKind kind = KindOfSlot(*slot);
  // Every other kind, kText included, is stored upper case, while the echo above keeps the case of
  // the file.
  bool keeps_case = kind == SlotKind::kCaseText || kind == SlotKind::kSecret;
  table.SetValue(*slot, keeps_case ? std::string(value) : UpperCase(value));
}

}  // namespace

std::optional<int> KeyOfLine(std::string_view line) {
  size_t blank = line.find(' ');
  // A blank at position 0 would leave an empty key word, so an indented line sets nothing here
  // even if a key name follows.
  if (blank == std::string_view::npos || blank == 0) return std::nullopt;
  return ConfigTable::FindKey(UpperCase(line.substr(0, blank)));
}

void ForEachConfigLine(std::string_view file,
                       const std::function<void(std::string_view)>& visit) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  size_t start = file.substr(0, kByteOrderMark.size()) == kByteOrderMark
                     ? kByteOrderMark.size()
                     : 0;
  // An empty file gives no visit, and a line end at the very end of the file adds no empty last
  // line. Empty lines in between are visited: "A\r\n\nB" gives "A", "" and "B".
  while (start < file.size()) {
    size_t end = file.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      visit(file.substr(start));
      break;
    }
    visit(file.substr(start, end - start));
    start = end + 1;
    // CR LF counts as one line end. Without this skip, each such pair would produce an extra empty
    // line.
    if (file[end] == '\r' && start < file.size() && file[start] == '\n')
      ++start;
  }
}

void ReadConfigText(std::string_view file, ConfigTable& table,
                    MonitorOutput& console, ConfigEcho echo) {
  console.PrintLine("READING HOPSTONE.INI FILE");
  ForEachConfigLine(file, [&](std::string_view line) {
    ApplyLine(line, table, console, echo);
  });
}

}  // namespace hopstone
