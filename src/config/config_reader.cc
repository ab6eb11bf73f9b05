#include "config/config_reader.h"

#include <string>

#include "base/text.h"

namespace hopstone {
namespace {

void ApplyLine(std::string_view line, ConfigTable& table,
               MonitorOutput& console) {
  std::string echo = "     ";
  echo.append(line);
  console.PrintLine(echo);
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank == 0) return;
  std::optional<int> slot =
      ConfigTable::FindKey(UpperCase(line.substr(0, blank)));
  if (slot) table.SetValue(*slot, UpperCase(line.substr(blank + 1)));
}

}  // namespace

void ReadConfigText(std::string_view file, ConfigTable& table,
                    MonitorOutput& console) {
  console.PrintLine("READING HOPSTONE.INI FILE");
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  size_t start = file.substr(0, kByteOrderMark.size()) == kByteOrderMark
                     ? kByteOrderMark.size()
                     : 0;
  while (start < file.size()) {
    size_t end = file.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      ApplyLine(file.substr(start), table, console);
      break;
    }
    ApplyLine(file.substr(start, end - start), table, console);
    start = end + 1;
    if (file[end] == '\r' && start < file.size() && file[start] == '\n')
      ++start;
  }
}

}  // namespace hopstone
