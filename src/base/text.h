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

// How many bytes at the start of `bytes` are plain (IsPlainTextByte). Eight
// bytes are tested at a time; each test tells exactly whether the word holds
// such a byte, though not which one: a byte below 20 borrows into its high
// bit when 20 is taken away, a byte of 7F or more has its high bit set once
// 01 is added, and the backslash is the byte that XOR with 5C makes 00.
inline size_t PlainTextRun(std::string_view bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighBits = kOnes * 0x80;
  const auto plain_word = [](uint64_t word) {
    const uint64_t control = (word - kOnes * 0x20) & ~word;
    const uint64_t high = (word + kOnes) | word;
    const uint64_t xored = word ^ (kOnes * 0x5C);
    const uint64_t backslash = (xored - kOnes) & ~xored;
    return ((control | high | backslash) & kHighBits) == 0;
  };
  size_t i = 0;
  // Sixteen bytes at a time in a vector register, where there is one, while
  // they are all plain; then a word at a time.
  using Bytes16 = unsigned char __attribute__((vector_size(16)));
  for (; i + 16 <= bytes.size(); i += 16) {
    Bytes16 v;
    std::memcpy(&v, bytes.data() + i, 16);
    const auto escaped = (v < 0x20) | (v > 0x7E) | (v == 0x5C);
    uint64_t lanes[2];
    std::memcpy(lanes, &escaped, 16);
    if ((lanes[0] | lanes[1]) != 0) break;
  }
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if (!plain_word(word)) break;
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
