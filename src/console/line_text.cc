#include "console/line_text.h"

#include <cstdio>

#include "base/text.h"

namespace hopstone {

std::string EscapedLineText(std::string_view line) {
  size_t end = line.find_last_not_of(' ');
  line = end == std::string_view::npos ? std::string_view()
                                       : line.substr(0, end + 1);
  std::string text;
  text.reserve(line.size());
  for (unsigned char c : line) {
    if (c >= 0x20 && c <= 0x7E) {
      text.push_back(static_cast<char>(c));
    } else {
      text += "\\x";
      text.push_back(kHexDigits[c >> 4]);
      text.push_back(kHexDigits[c & 15]);
    }
  }
  return text;
}

std::string UtcStampText(int64_t unix_seconds) {
  constexpr int64_t kSecondsPerDay = 86400;
  int64_t days = unix_seconds / kSecondsPerDay;
  int64_t second_of_day = unix_seconds % kSecondsPerDay;
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    days -= 1;
  }
  // The civil date of a day count from 1970-01-01, in eras of 400 years
  // that begin on 1 March, so that the leap day ends a year.
  int64_t shifted = days + 719468;
  int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  int64_t day_of_era = shifted - era * 146097;
  int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 -
                         day_of_era / 146096) /
                        365;
  int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  int64_t month_index = (5 * day_of_year + 2) / 153;
  int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day),
                static_cast<long long>(second_of_day / 3600),
                static_cast<long long>(second_of_day / 60 % 60),
                static_cast<long long>(second_of_day % 60));
  return text;
}

std::string LogLineText(int64_t unix_seconds, std::string_view line) {
  std::string text = EscapedLineText(line);
  if (text.empty()) return text;
  return UtcStampText(unix_seconds) + " " + text + "\n";
}

}  // namespace hopstone
