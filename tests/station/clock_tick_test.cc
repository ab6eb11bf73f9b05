// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/clock_tick.h"

#include <gtest/gtest.h>

namespace hopstone {
namespace {

// The clock shows whole seconds of the day, wrapped into it either way.
TEST(ClockTextOfTest, ShowsTheWholeSecondsOfTheDay) {
  const struct {
    double seconds;
    const char* text;
  } kCases[] = {
      {0, "00:00:00"},      {0.999, "00:00:00"},   {9, "00:00:09"},
      {3661.9, "01:01:01"}, {43199.5, "11:59:59"}, {86399.99, "23:59:59"},
      {86400, "00:00:00"},  {90061, "01:01:01"},   {-0.5, "23:59:59"},
      {-86400, "00:00:00"}, {-3600, "23:00:00"},   {1e9, "01:46:40"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ClockTextOf(c.seconds), c.text) << c.seconds;
  }
}

}  // namespace
}  // namespace hopstone
