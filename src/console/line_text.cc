// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/line_text.h"

#include <cstdio>
#include <cstring>

#include "base/text.h"

namespace hopstone {

// Cuts trailing blanks, then appends the escaped rest to `out`. A line that is empty or all blanks
// returns false and leaves `out` as it was.
bool AppendEscapedLine(std::string_view line, std::string& out) {
  size_t end = line.find_last_not_of(' ');
  if (end == std::string_view::npos) return false;
  AppendEscaped(line.substr(0, end + 1), out);
  return true;
}

std::string EscapedLineText(std::string_view line) {
  std::string text;
  text.reserve(line.size());
  AppendEscapedLine(line, text);
  return text;
}

void FormatUtcStamp(int64_t unix_seconds, char* text) {
  constexpr int64_t kSecondsPerDay = 86400;
  int64_t days = unix_seconds / kSecondsPerDay;
  int64_t second_of_day = unix_seconds % kSecondsPerDay;
  // C++ division rounds toward zero, so times before 1970 need a step back. For -1, day 0 and
  // second -1 become day -1 and second 86399, which is 1969-12-31T23:59:59Z.
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    days -= 1;
  }
  // The civil date of a day count from 1970-01-01, in eras of 400 years
  // that begin on 1 March, so that the leap day ends a year.
  int64_t shifted = days + 719468;
  // An era has 146097 days; the subtraction makes the division round down for negative values. Day
  // 0 gives `shifted` 719468, era 4 and day 135080 of that era.
  int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  int64_t day_of_era = shifted - era * 146097;
  int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 -
                         day_of_era / 146096) /
                        365;
  int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months count from March as 0. Day 0 has year 369 of the era and day 306 of the year, hence
  // index 10, which is January, and day 1.
  int64_t month_index = (5 * day_of_year + 2) / 153;
  int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  // January and February end a year that began in March, so they belong to the next civil year:
  // 369 + 1600 + 1 = 1970.
  int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  char formatted[64];
  std::snprintf(
      formatted, sizeof formatted, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
      static_cast<long long>(year), static_cast<long long>(month),
      static_cast<long long>(day), static_cast<long long>(second_of_day / 3600),
      static_cast<long long>(second_of_day / 60 % 60),
      static_cast<long long>(second_of_day % 60));
  // Copies exactly kUtcStampLength bytes; the caller must provide that much room and take the
  // length from the constant.
  std::memcpy(text, formatted, kUtcStampLength);
}

std::string UtcStampText(int64_t unix_seconds) {
  char text[kUtcStampLength];
  FormatUtcStamp(unix_seconds, text);
  return std::string(text, sizeof text);
}

std::string LogLineText(int64_t unix_seconds, std::string_view line) {
  std::string text = EscapedLineText(line);
  // A blank line yields an empty string, without stamp or line end.
  if (text.empty()) return text;
  return UtcStampText(unix_seconds) + " " + text + "\n";
}

}  // namespace hopstone
