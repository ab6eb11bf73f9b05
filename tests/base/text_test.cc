// SPDX-License-Identifier: GPL-2.0-or-later
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace hopstone {
namespace {

// The escaping as its rule reads, one byte at a time.
std::string EscapedByteByByte(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c <= 0x7E && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      out.push_back(kHexDigits[c >> 4]);
      out.push_back(kHexDigits[c & 15]);
    }
  }
  return out;
}

std::string Escaped(std::string_view bytes) {
  std::string out = "<";
  AppendEscaped(bytes, out);
  return out;
}

// Every byte value at every place of the words that are tested together,
// in texts that end within a word or a vector of them and on their edges.
TEST(AppendEscapedTest, EveryByteAtEveryPlaceAsOneAtATime) {
  for (int value = 0; value < 256; ++value) {
    for (size_t size = 1; size <= 40; ++size) {
      for (size_t at = 0; at < size; ++at) {
        std::string text(size, 'a');
        text[at] = static_cast<char>(value);
        ASSERT_EQ(Escaped(text), "<" + EscapedByteByByte(text))
            << "byte " << value << " at " << at << " of " << size;
      }
    }
  }
}

TEST(AppendEscapedTest, MixedTextsAsOneAtATime) {
  std::string every_byte;
  for (int value = 0; value < 256; ++value) {
    every_byte.push_back(static_cast<char>(value));
  }
  std::vector<std::string> texts = {
      "",
      "S0001>APRS,WIDE2-2/0:!4903.50N/07201.75W-burst frame 0001",
      std::string(40, '\\'),
      std::string("\x1F\x20\x7E\x7F\x80\xFF\x00\x5B\x5C\x5D", 10),
      every_byte,
      std::string(1000, '\xFF'),
  };
  uint32_t seed = 7;
  std::string random;
  for (int i = 0; i < 5000; ++i) {
    seed = seed * 1103515245 + 12345;
    // Mostly printable, now and then anything.
    random.push_back(static_cast<char>((seed >> 16) % 13 == 0
                                           ? (seed >> 8) & 0xFF
                                           : 0x20 + (seed >> 20) % 0x5F));
  }
  texts.push_back(random);
  for (const std::string& text : texts) {
    EXPECT_EQ(Escaped(text), "<" + EscapedByteByByte(text));
  }
}

TEST(PlainTextRunTest, EndsAtTheFirstByteThatIsEscaped) {
  struct Case {
    std::string text;
    size_t run;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"abcdefgh", 8},
      {"abcdefghij\\k", 10},
      {"abcdefgh\x7F", 8},
      {"~~~~~~~~~~~~~~~~ ", 17},
      {std::string("ab\0cdefghijk", 12), 2},
      {"\x80z", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PlainTextRun(c.text), c.run) << c.text;
}

}  // namespace
}  // namespace hopstone
