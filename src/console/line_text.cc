#include "console/line_text.h"

#include <time.h>

#include <cstdio>

#include "core/text.h"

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
  time_t seconds = static_cast<time_t>(unix_seconds);
  tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ",
                utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                utc.tm_min, utc.tm_sec);
  return text;
}

std::string LogLineText(int64_t unix_seconds, std::string_view line) {
  std::string text = EscapedLineText(line);
  if (text.empty()) return text;
  return UtcStampText(unix_seconds) + " " + text + "\n";
}

}  // namespace hopstone
