// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/paint_throttle.h"

#include <gtest/gtest.h>

namespace hopstone {
namespace {

TEST(PaintThrottleTest, PaintsAtMostEvery50Milliseconds) {
  PaintThrottle throttle;
  EXPECT_TRUE(throttle.Due(100.0));
  throttle.Painted(100.0);
  EXPECT_FALSE(throttle.Due(100.0));
  EXPECT_FALSE(throttle.Due(100.049));
  EXPECT_TRUE(throttle.Due(100.06));
  EXPECT_TRUE(throttle.Due(99.0));  // the clock went back
}

}  // namespace
}  // namespace hopstone
