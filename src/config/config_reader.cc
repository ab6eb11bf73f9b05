#include "config/config_reader.h"

#include <string>

#include "base/text.h"

namespace hopstone {
namespace {

void ApplyLine(std::string_view line, ConfigTable& table,
               MonitorOutput& console, ConfigEcho echo) {
  size_t blank = line.find(' ');
  std::optional<int> slot;
  if (blank != std::string_view::npos && blank != 0) {
    slot = ConfigTable::FindKey(UpperCase(line.substr(0, blank)));
  }
  if (!slot) {
    if (echo == ConfigEcho::kEveryLine) {
      std::string echoed = "     ";
      echoed.append(line);
      console.PrintLine(echoed);
    }
    return;
  }
  std::string_view value = line.substr(blank + 1);
  // A secret's line is echoed with its value masked.
  std::string echoed = "     ";
  echoed.append(line.substr(0, blank + 1));
  echoed.append(ShownValue(*slot, value));
  console.PrintLine(echoed);
  SlotKind kind = KindOfSlot(*slot);
  bool keeps_case = kind == SlotKind::kCaseText || kind == SlotKind::kSecret;
  table.SetValue(*slot, keeps_case ? std::string(value) : UpperCase(value));
}

}  // namespace

void ReadConfigText(std::string_view file, ConfigTable& table,
                    MonitorOutput& console, ConfigEcho echo) {
  console.PrintLine("READING HOPSTONE.INI FILE");
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  size_t start = file.substr(0, kByteOrderMark.size()) == kByteOrderMark
                     ? kByteOrderMark.size()
                     : 0;
  while (start < file.size()) {
    size_t end = file.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      ApplyLine(file.substr(start), table, console, echo);
      break;
    }
    ApplyLine(file.substr(start, end - start), table, console, echo);
    start = end + 1;
    if (file[end] == '\r' && start < file.size() && file[start] == '\n')
      ++start;
  }
}

}  // namespace hopstone
