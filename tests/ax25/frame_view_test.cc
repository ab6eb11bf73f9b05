// SPDX-License-Identifier: GPL-2.0-or-later
#include "ax25/frame_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hopstone {
namespace {

// The first 03 F0 pair wherever it stands, against the plain search.
TEST(FrameViewTest, FindsTheFirstControlAndPidPair) {
  // Explicit lengths keep NUL bytes, at which a plain literal would be cut off. In the longest
  // frame the 03 at offset 3 is followed by 40, so the answer is 5.
  const std::vector<std::string> frames = {
      "",
      std::string("\x03", 1),
      std::string("\xF0", 1),
      std::string("\x03\xF0", 2),
      std::string("\x03\x03\xF0", 3),
      std::string("\xF0\x03", 2),
      std::string("\xC0\x00\x82\x03\x40\x03\xF0hi\x03\xF0\xC0", 13),
      std::string("\xC0\x00\x82\xA0\x03", 5),
      std::string("abc\x03\x03\x03", 6),
      std::string("abc\x03\x03\x03\xF0", 7),
  };
  for (const std::string& frame : frames) {
    SCOPED_TRACE(frame.size());
    // Without a pair, as in F0 03, both sides must be npos.
    EXPECT_EQ(FrameView(frame).ControlPid(),
              std::string_view(frame).find(kControlPid));
  }
}

}  // namespace
}  // namespace hopstone
