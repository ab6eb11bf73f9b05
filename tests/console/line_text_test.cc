// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/line_text.h"

#include <gtest/gtest.h>

namespace hopstone {
namespace {

TEST(EscapedLineTextTest, KeepsPrintableAsciiAndEscapesTheRest) {
  struct Case {
    std::string line;
    std::string text;
  } cases[] = {
      {" IN:SRC>APRS,RELAY/0:hello", " IN:SRC>APRS,RELAY/0:hello"},
      {std::string("esc\x1B nul\0.", 10), "esc\\x1B nul\\x00."},
      {"\x7F\x80\xC0\xFF\r\n", "\\x7F\\x80\\xC0\\xFF\\x0D\\x0A"},
      // A backslash is escaped too, so the text reads back without doubt;
      // trailing blanks go, leading ones stay.
      {"  a\\b   ", "  a\\x5Cb"},
      {"     ", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapedLineText(c.line), c.text);
}

TEST(UtcStampTextTest, IsIso8601ToTheSecond) {
  EXPECT_EQ(UtcStampText(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(UtcStampText(1798603262), "2026-12-30T04:01:02Z");
  EXPECT_EQ(UtcStampText(951782400), "2000-02-29T00:00:00Z");
}

TEST(LogLineTextTest, StampsTheEscapedLineAndLeavesOutBlankOnes) {
  EXPECT_EQ(LogLineText(0, "a\x01"), "1970-01-01T00:00:00Z a\\x01\n");
  EXPECT_EQ(LogLineText(0, "   "), "");
}

}  // namespace
}  // namespace hopstone
