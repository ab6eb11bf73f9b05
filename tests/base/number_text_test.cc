// SPDX-License-Identifier: GPL-2.0-or-later
#include "base/number_text.h"

#include <gtest/gtest.h>

#include "base/error_text.h"

namespace hopstone {
namespace {

// Checks number reading, number writing and the error texts. Reading skips leading blanks, takes
// the longest number at the front and gives 0 when there is none, so 12abc is 12 and the
// unfinished exponent in 2E is left off.
TEST(ReadNumberTest, ReadsDecimalPrefix) {
  struct Case {
    std::string text;
    double value;
  };
  for (const Case& c : std::vector<Case>{{"600", 600},
                                         {"  30", 30},
                                         {"1.5", 1.5},
                                         {".5x", 0.5},
                                         {"12abc", 12},
                                         {"-3", -3},
                                         {"", 0},
                                         {"abc", 0},
                                         {"- 3", 0},
                                         {"1-2", 1},
                                         {"2E2", 200},
                                         {"2E", 2}}) {
    EXPECT_DOUBLE_EQ(ReadNumber(c.text), c.value) << c.text;
  }
}

// The first place holds a minus or a blank, and a zero before the point is dropped: -0.5 is "-.5".
// Negative zero must not show its sign.
TEST(NumberTextTest, WritesAsTheConsoleShowsNumbers) {
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(0.5), " .5");
  EXPECT_EQ(NumberText(2), " 2");
  EXPECT_EQ(NumberText(12.3), " 12.3");
  EXPECT_EQ(NumberText(-1.5), "-1.5");
  EXPECT_EQ(NumberText(-0.5), "-.5");
  EXPECT_EQ(NumberText(-0.0), " 0");
  EXPECT_EQ(NumberText(123456), " 123456");
}

// Texts are compared letter for letter. Codes without a text, and codes out of range such as -1,
// give an empty string.
TEST(ErrorTextTest, HoldsTheTextsAsShown) {
  EXPECT_EQ(ErrorText(53), "File NOT found");
  EXPECT_EQ(ErrorText(9), "Subcript out of range");
  EXPECT_EQ(ErrorText(16), "String formula to complex");
  EXPECT_EQ(ErrorText(76), "Path NOT found");
  EXPECT_EQ(ErrorText(4), "");
  EXPECT_EQ(ErrorText(99), "");
  EXPECT_EQ(ErrorText(100), "");
  EXPECT_EQ(ErrorText(-1), "");
}

}  // namespace
}  // namespace hopstone
