// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/layout.h"
#include "fakes.h"

namespace hopstone {
namespace {

// Screen rows are compared as whole rows, so expected text has to be filled with blanks to the
// full width before a comparison can succeed. Resizing also cuts a text longer than a row.
std::string Padded(std::string text) {
  text.resize(kScreenColumns, ' ');
  return text;
}

const std::string kBlankRow(kScreenColumns, ' ');
const std::string kRule(kScreenColumns, '-');

class LayoutTest : public ::testing::Test {
 protected:
  // The frame is drawn before the clock because DrawScreen leaves the clock's place in row 1
  // blank. In the other order no test would find 12:34:56 there.
  void SetUp() override {
    DrawScreen(screen_);
    WriteClock(screen_, "12:34:56");
  }

  // Checks the four rows outside the monitor region, 1, 2, 24 and 25. Tests call it after
  // scrolling or clearing to show that only rows 3 to 23 were touched.
  void ExpectFrame() const {
    // The 9 bytes of the clock, 60 blanks and the 11 bytes of the key hint make exactly 80, so
    // Padded adds nothing here.
    EXPECT_EQ(screen_.Row(1),
              Padded("12:34:56 " + std::string(60, ' ') + "F10 to Exit"));
    EXPECT_EQ(screen_.Row(2), kRule);
    EXPECT_EQ(screen_.Row(24), kRule);
    EXPECT_EQ(screen_.Row(25), Padded("Command:"));
  }

  Screen screen_;
};

TEST(ScreenTest, StartsBlankWithTheWholeScreenAsRegion) {
  Screen screen;
  for (int row = 1; row <= kScreenRows; ++row)
    EXPECT_EQ(screen.Row(row), kBlankRow);
  EXPECT_EQ(screen.RegionTop(), 1);
  EXPECT_EQ(screen.RegionBottom(), 25);
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST(ScreenTest, DrawScreenErasesStartupLinesAndDrawsTheLayout) {
  Screen screen;
  // Thirty lines on 25 rows leave text in rows 1 to 24, so the blank rows expected below must come
  // from DrawScreen.
  for (int i = 0; i < 30; ++i)
    screen.PrintLine("INIF line " + std::to_string(i));
  // Hidden first, so that the last check shows DrawScreen turning the cursor on again.
  screen.SetCursorVisible(false);
  DrawScreen(screen);
  EXPECT_EQ(screen.Row(1), Padded(std::string(69, ' ') + "F10 to Exit"));
  EXPECT_EQ(screen.Row(2), kRule);
  for (int row = 3; row <= 23; ++row)
    EXPECT_EQ(screen.Row(row), kBlankRow) << row;
  EXPECT_EQ(screen.Row(24), kRule);
  EXPECT_EQ(screen.Row(25), Padded("Command:"));
  EXPECT_EQ(screen.RegionTop(), 3);
  EXPECT_EQ(screen.RegionBottom(), 23);
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_TRUE(screen.CursorVisible());
}

TEST(ScreenTest, LinesBeforeTheLayoutScrollTheWholeScreen) {
  Screen screen;
  for (int i = 1; i <= 26; ++i) screen.PrintLine("line " + std::to_string(i));
  EXPECT_EQ(screen.Row(1), Padded("line 3"));
  EXPECT_EQ(screen.Row(24), Padded("line 26"));
  EXPECT_EQ(screen.Row(25), kBlankRow);
}

TEST_F(LayoutTest, ScrollAtRow23MovesOnlyTheMonitorRegion) {
  for (int i = 1; i <= 22; ++i) screen_.PrintLine("line " + std::to_string(i));
  ExpectFrame();
  // Line 21 filled row 23; its line end and line 22's each scrolled.
  EXPECT_EQ(screen_.Row(3), Padded("line 3"));
  EXPECT_EQ(screen_.Row(22), Padded("line 22"));
  EXPECT_EQ(screen_.Row(23), kBlankRow);
  EXPECT_EQ(screen_.CursorRow(), 23);
  EXPECT_EQ(screen_.CursorColumn(), 1);
}

TEST_F(LayoutTest, LongLineContinuesOnTheNextRow) {
  // The first 80 bytes fill row 3 and the other 20 start row 4, so the line end puts the cursor on
  // row 5.
  const std::string line = std::string(80, 'a') + std::string(20, 'b');
  screen_.PrintLine(line);
  EXPECT_EQ(screen_.Row(3), std::string(80, 'a'));
  EXPECT_EQ(screen_.Row(4), Padded(std::string(20, 'b')));
  EXPECT_EQ(screen_.CursorRow(), 5);
}

// A full row does not move the cursor on by itself: the wrap waits for the next byte. If it came
// at once, the line end would move down a second time and leave row 4 blank.
TEST_F(LayoutTest, LineOfEightyBytesTakesOneRow) {
  screen_.PrintLine(std::string(80, 'a'));
  screen_.PrintLine("next");
  EXPECT_EQ(screen_.Row(3), std::string(80, 'a'));
  EXPECT_EQ(screen_.Row(4), Padded("next"));
}

TEST_F(LayoutTest, WrapOnTheLastRowScrollsTheRegion) {
  // Twenty lines fill rows 3 to 22 and leave the cursor on row 23. Of the 81 bytes, 80 fill that
  // row, and the last one scrolls the region and lands in column 1 of the new row 23.
  for (int i = 0; i < 20; ++i) screen_.PrintLine("x");
  screen_.Print(std::string(81, 'w'));
  ExpectFrame();
  EXPECT_EQ(screen_.Row(22), std::string(80, 'w'));
  EXPECT_EQ(screen_.Row(23), Padded("w"));
  EXPECT_EQ(screen_.CursorColumn(), 2);
}

TEST_F(LayoutTest, ClockWriteLeavesCursorAtColumnOneOfItsRow) {
  screen_.PrintLine("first");
  // These 9 bytes leave the cursor in column 10 of row 4. The clock write returns it to row 4 but
  // to column 1, and the region stays as it was.
  screen_.Print("12:00:00 ");
  WriteClock(screen_, "12:00:01");
  EXPECT_EQ(screen_.Row(1).substr(0, 9), "12:00:01 ");
  EXPECT_EQ(screen_.CursorRow(), 4);
  EXPECT_EQ(screen_.CursorColumn(), 1);
  EXPECT_EQ(screen_.RegionTop(), 3);
  EXPECT_EQ(screen_.RegionBottom(), 23);
}

TEST_F(LayoutTest, OutsideWriteWithRestoredColumnKeepsTheOutputPosition) {
  screen_.Print("abc");
  // With true as the last argument the cursor's column comes back too, so "def" follows "abc" in
  // row 3. "Command:" takes 8 columns and column 9 stays blank, so the text starts at column 10.
  screen_.WriteOutsideMonitor(25, 10, "help ", true);
  screen_.Print("def");
  EXPECT_EQ(screen_.Row(3), Padded("abcdef"));
  EXPECT_EQ(screen_.Row(25), Padded("Command: help "));
}

TEST_F(LayoutTest, OutsideWriteKeepsAPendingWrap) {
  screen_.Print(std::string(80, 'a'));
  // Row 3 is full and its wrap still waits. The write must neither carry it out nor lose it: had
  // the cursor already gone on to row 4, the empty line would end that row and "b" would land on
  // row 5.
  screen_.WriteOutsideMonitor(25, 10, "x ", true);
  screen_.PrintLine("");
  screen_.PrintLine("b");
  EXPECT_EQ(screen_.Row(3), std::string(80, 'a'));
  EXPECT_EQ(screen_.Row(4), Padded("b"));
}

TEST_F(LayoutTest, OutsideWritePastColumn80IsCut) {
  // From column 75 there is room for six bytes, so "abcdef" is kept and "ghij" dropped. The rest
  // must not wrap, which the checks of rows 23 and 1 confirm.
  screen_.WriteOutsideMonitor(25, 75, "abcdefghij", true);
  EXPECT_EQ(screen_.Row(25), Padded("Command:").substr(0, 74) + "abcdef");
  EXPECT_EQ(screen_.Row(23), kBlankRow);
  EXPECT_EQ(screen_.Row(1).substr(0, 9), "12:34:56 ");
}

TEST_F(LayoutTest, ClearRegionKeepsTheFrame) {
  screen_.PrintLine("one");
  screen_.Print("two");
  screen_.ClearRegion();
  ExpectFrame();
  for (int row = 3; row <= 23; ++row) EXPECT_EQ(screen_.Row(row), kBlankRow);
  EXPECT_EQ(screen_.CursorRow(), 3);
  EXPECT_EQ(screen_.CursorColumn(), 1);
}

TEST_F(LayoutTest, ShutdownClearsTheMonitorAndFreesTheWholeScreen) {
  screen_.PrintLine("HOPSTONE terminating");
  // Unlike ClearRegion, this also widens the region to the whole screen and puts the cursor in its
  // first row, while the frame stays drawn.
  ShutdownScreen(screen_);
  ExpectFrame();
  EXPECT_EQ(screen_.Row(3), kBlankRow);
  EXPECT_EQ(screen_.RegionTop(), 1);
  EXPECT_EQ(screen_.RegionBottom(), 25);
  EXPECT_EQ(screen_.CursorRow(), 1);
  EXPECT_EQ(screen_.CursorColumn(), 1);
}

TEST(ScreenTest, StoresEveryByteAsItCame) {
  Screen screen;
  std::string all;
  // Control bytes such as NUL, CR and LF are among these and must be stored as cells, not carried
  // out as cursor movements. The 256 bytes fill three rows and 16 columns of the fourth, hence
  // column 17.
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  screen.Print(all);
  std::string stored;
  for (int row = 1; row <= 4; ++row) stored += screen.Row(row);
  EXPECT_EQ(stored.substr(0, 256), all);
  EXPECT_EQ(screen.CursorRow(), 4);
  EXPECT_EQ(screen.CursorColumn(), 17);
}

TEST(ScreenTest, BelowTheRegionTheCursorStopsAtTheLastRow) {
  Screen screen;
  screen.SetRegion(3, 23);
  // The cursor now stands below the region, where a line end has no row to go to and must not
  // scroll. It returns to column 1 of row 25, so "two" overwrites "one".
  screen.MoveCursor(25, 1);
  screen.PrintLine("one");
  screen.PrintLine("two");
  EXPECT_EQ(screen.Row(25), Padded("two"));
  EXPECT_EQ(screen.Row(23), kBlankRow);
  EXPECT_EQ(screen.CursorRow(), 25);
}

TEST(ScreenTest, SetRegionPutsCursorAtItsFirstRow) {
  Screen screen;
  screen.MoveCursor(10, 40);
  screen.SetRegion(5, 7);
  EXPECT_EQ(screen.CursorRow(), 5);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST(ScreenTest, PlacesOutsideTheScreenFail) {
  Screen screen;
  // The values lie just outside the limits: rows 0 and 26, column 81, and a region whose top is
  // below its bottom.
  EXPECT_FAILURE(screen.SetRegion(0, 5), 5);
  EXPECT_FAILURE(screen.SetRegion(5, 26), 5);
  EXPECT_FAILURE(screen.SetRegion(6, 5), 5);
  EXPECT_FAILURE(screen.MoveCursor(26, 1), 5);
  EXPECT_FAILURE(screen.MoveCursor(1, 81), 5);
  EXPECT_FAILURE(screen.WriteOutsideMonitor(0, 1, "x", true), 5);
  EXPECT_FAILURE(screen.Row(0), 5);
}

TEST(ScreenTest, EveryChangeMovesTheVersion) {
  Screen screen;
  uint64_t version = screen.Version();
  screen.Print("a");
  EXPECT_GT(screen.Version(), version);
  version = screen.Version();
  // No cell changes here, yet the version must grow, since whether the cursor shows is part of the
  // screen's state. Only growth is required, not a step of one.
  screen.SetCursorVisible(false);
  EXPECT_GT(screen.Version(), version);
}

}  // namespace
}  // namespace hopstone

namespace hopstone {
namespace {

// What the traffic log and a headless program see of the screen.
class LineListenerTest : public LayoutTest {
 protected:
  // The listener is set after the base class has drawn the layout, so heard_ starts empty. Each
  // view is turned into a string of its own, which keeps the text after the callback returns.
  void SetUp() override {
    LayoutTest::SetUp();
    screen_.SetLineListener(
        [this](std::string_view line) { heard_.emplace_back(line); });
  }
  std::vector<std::string> heard_;
};

TEST_F(LineListenerTest, HearsWholeLinesHoweverManyRowsTheyTake) {
  screen_.Print("12:00:00 ");
  // The clock written outside the monitor does not break the line.
  WriteClock(screen_, "12:00:01");
  screen_.PrintLine("IDENTIFYING");
  // Two hundred bytes take three rows but must be heard as one line. The NUL inside shows that the
  // length counts and the text does not end at the first zero byte.
  std::string long_line(200, 'x');
  long_line[3] = '\0';
  screen_.PrintLine(long_line);
  screen_.PrintLine("");
  EXPECT_EQ(heard_,
            (std::vector<std::string>{"12:00:00 IDENTIFYING", long_line, ""}));
}

TEST_F(LineListenerTest, ForgetsALineLeftUnendedByTheLayout) {
  screen_.Print("half");
  // Drawing the layout drops the unended "half", so the next line is heard as "whole" and not
  // "halfwhole". ClearRegion does the same to "cleared".
  DrawScreen(screen_);
  screen_.PrintLine("whole");
  screen_.Print("cleared");
  screen_.ClearRegion();
  screen_.PrintLine("after");
  EXPECT_EQ(heard_, (std::vector<std::string>{"whole", "after"}));
}

}  // namespace
}  // namespace hopstone
