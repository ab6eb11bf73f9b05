// SPDX-License-Identifier: GPL-2.0-or-later
#include "base/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace hopstone {
namespace {

// Each against the C library's own answer, over the values the program meets
// (times of day, counters, SSIDs) and the edges.
TEST(RoundingTest, AgreesWithTheMathLibrary) {
  const double kInfinity = std::numeric_limits<double>::infinity();
  std::vector<double> values = {
      0.0,        -0.0,       0.25,
      0.5,        0.75,       1.0,
      1.5,        2.5,        -0.5,
      -1.5,       -2.5,       -2.25,
      7.25,       86399.999,  86400.0,
      1e15 + 0.5, -1e15,      4503599627370495.5,
      9e15,       -9e15,      1e300,
      kInfinity,  -kInfinity, std::nextafter(0.5, 0.0),
      1e-300};
  for (int i = -40; i <= 40; ++i) values.push_back(i / 8.0);
  for (double x : values) {
    SCOPED_TRACE(x);
    EXPECT_EQ(Floor(x), std::floor(x));
    EXPECT_EQ(RoundHalfEven(x), std::nearbyint(x));
    EXPECT_EQ(RoundHalfAway(x), std::round(x));
    EXPECT_EQ(std::signbit(Floor(x)), std::signbit(std::floor(x)));
    if (std::isfinite(x) && x != std::numeric_limits<double>::max()) {
      EXPECT_EQ(NextUp(x), std::nextafter(x, kInfinity));
    }
  }
  EXPECT_TRUE(std::isnan(Floor(std::nan(""))));
}

}  // namespace
}  // namespace hopstone
