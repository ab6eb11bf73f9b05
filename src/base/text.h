// SPDX-License-Identifier: GPL-2.0-or-later
// Small text helpers. Upper case as the configuration and the command line
// use it: the letters a to z become A to Z, every other byte stays as it is.
#ifndef HOPSTONE_BASE_TEXT_H_
#define HOPSTONE_BASE_TEXT_H_

#include <cstdint>
#include <cstring>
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

// Whether a byte goes into escaped text as it is: printable ASCII (20 to
// 7E) but the backslash.
inline bool IsPlainTextByte(unsigned char c) {
  return c >= 0x20 && c <= 0x7E && c != '\\';
}

// How many bytes at the start of `bytes` are plain (IsPlainTextByte):
// sixteen at a time in a vector register (where the machine has one) while
// they all are, then byte by byte.
inline size_t PlainTextRun(std::string_view bytes) {
  using Bytes16 = unsigned char __attribute__((vector_size(16)));
  size_t i = 0;
  for (; i + 16 <= bytes.size(); i += 16) {
    Bytes16 v;
    std::memcpy(&v, bytes.data() + i, 16);
    const auto escaped = (v < 0x20) | (v > 0x7E) | (v == 0x5C);
    uint64_t lanes[2];
    std::memcpy(lanes, &escaped, 16);
    if ((lanes[0] | lanes[1]) != 0) break;
  }
  while (i < bytes.size() &&
         IsPlainTextByte(static_cast<unsigned char>(bytes[i]))) {
    ++i;
  }
  return i;
}

// Bytes outside printable ASCII (20 to 7E), and the backslash, as \xNN in
// upper-case hex; the others as they are. Such text is safe for a terminal,
// the journal and grep, and reads back unambiguously. Runs of plain bytes go
// over in one piece.
inline void AppendEscaped(std::string_view bytes, std::string& out) {
  while (!bytes.empty()) {
    const size_t run = PlainTextRun(bytes);
    if (run > 0) out.append(bytes.data(), run);
    if (run == bytes.size()) return;
    const unsigned char c = static_cast<unsigned char>(bytes[run]);
    const char escaped[4] = {'\\', 'x', kHexDigits[c >> 4], kHexDigits[c & 15]};
    out.append(escaped, sizeof escaped);
    bytes.remove_prefix(run + 1);
  }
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
