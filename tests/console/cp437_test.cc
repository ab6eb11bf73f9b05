// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/cp437.h"

#include <gtest/gtest.h>

namespace hopstone {
namespace {

// Checks the table from CP437 bytes to Unicode and its inverse, first on chosen glyphs, then over
// the whole byte range.
TEST(Cp437Test, KnownGlyphs) {
  struct Case {
    unsigned char byte;
    char32_t glyph;
  };
  const Case cases[] = {{0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'},
                        {0x0A, U'◙'}, {0x0D, U'♪'}, {0x1B, U'←'},
                        {0x41, U'A'}, {0x7F, U'⌂'}, {0x82, U'é'},
                        {0xB3, U'│'}, {0xC4, U'─'}, {0xDB, U'█'},
                        {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'}};
  for (const Case& c : cases) {
    EXPECT_EQ(kCp437ToUnicode[c.byte], c.glyph) << int{c.byte};
  }
}

TEST(Cp437Test, NoByteMapsToAControlCode) {
  for (int byte = 0; byte < 256; ++byte) {
    char32_t glyph = kCp437ToUnicode[static_cast<size_t>(byte)];
    // Rules out 0x00 to 0x1F and 0x7F to 0x9F, which a terminal could obey instead of drawing.
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << byte;
  }
}

TEST(Cp437Test, EveryGlyphLeadsBackToItsByte) {
  // Starts at 1 because byte 0 is shown as a blank, and the blank leads back to 0x20.
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(UnicodeToCp437(kCp437ToUnicode[static_cast<size_t>(byte)]), byte);
  }
  // The euro sign has no place in the code page, so the lookup gives nullopt.
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
}

}  // namespace
}  // namespace hopstone
