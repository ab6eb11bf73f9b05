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
  if (slot || echo == ConfigEcho::kEveryLine) {
    std::string echoed = "     ";
    echoed.append(line);
    console.PrintLine(echoed);
  }
  if (slot) table.SetValue(*slot, UpperCase(line.substr(blank + 1)));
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
