// Small text helpers. Upper case as the configuration and the command line
// use it: the letters a to z become A to Z, every other byte stays as it is.
#ifndef HOPSTONE_BASE_TEXT_H_
#define HOPSTONE_BASE_TEXT_H_

#include <string>
#include <string_view>

namespace hopstone {

inline std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Bytes as hex pairs separated by blanks ("C0 00 82"), for logs and tests.
inline std::string HexText(std::string_view bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (!text.empty()) text.push_back(' ');
    text.push_back(kHexDigits[c >> 4]);
    text.push_back(kHexDigits[c & 15]);
  }
  return text;
}

}  // namespace hopstone

#endif  // HOPSTONE_BASE_TEXT_H_
