// SPDX-License-Identifier: GPL-2.0-or-later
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

// The text without the blanks at its start and its end.
inline std::string_view Trim(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Bytes outside printable ASCII (20 to 7E), and the backslash, as \xNN in
// upper-case hex; the others as they are. Such text is safe for a terminal,
// the journal and grep, and reads back unambiguously. Runs of plain bytes go
// over in one piece.
inline void AppendEscaped(std::string_view bytes, std::string& out) {
  size_t run = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c <= 0x7E && c != '\\') continue;
    out.append(bytes.data() + run, i - run);
    const char escaped[4] = {'\\', 'x', kHexDigits[c >> 4], kHexDigits[c & 15]};
    out.append(escaped, sizeof escaped);
    run = i + 1;
  }
  out.append(bytes.data() + run, bytes.size() - run);
}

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
