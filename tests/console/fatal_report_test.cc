// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/fatal_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/layout.h"

namespace hopstone {
namespace {

// Checks the text of the fatal error report and where it lands on a Screen, both before and after
// the layout is drawn. The screen is first filled with traffic, then PrintFatalReport writes the
// report and whole rows are compared, padded to the screen's width. EndFatalReport comes last and
// hands back the full screen.
std::string Padded(std::string text) {
  text.resize(kScreenColumns, ' ');
  return text;
}

TEST(FatalReportTest, NamesStageAndErrorWithItsText) {
  const std::vector<std::string> expected = {
      "An ERROR has occured in this program! Make a note of the Module Id and",
      "the Error Number, then notify the author as soon as possible.",
      "",
      "Module Id: INIF",
      "Error Number: 53 (File NOT found)",
      "",
      "Press any key to terminate the program.",
  };
  EXPECT_EQ(FatalReportLines("INIF", 53), expected);
}

TEST(FatalReportTest, NumberWithoutTextHasEmptyParentheses) {
  // Numbers 4 and 0 have no text of their own, yet the parentheses stay.
  EXPECT_EQ(ErrorNumberLine(4), "Error Number: 4 ()");
  EXPECT_EQ(ErrorNumberLine(0), "Error Number: 0 ()");
  EXPECT_EQ(ErrorNumberLine(11), "Error Number: 11 (Division by zero)");
}

TEST(FatalReportTest, BeforeTheLayoutClearsTheWholeScreen) {
  Screen screen;
  // More lines than the 25 rows, then an unfinished one, so the report starts from a scrolled
  // screen with the cursor in mid-line.
  for (int i = 0; i < 30; ++i) screen.PrintLine("INIF echo");
  screen.Print("half a line");
  PrintFatalReport(screen, "INIF", 53);
  EXPECT_EQ(screen.Row(1),
            Padded("An ERROR has occured in this program! Make a note of the "
                   "Module Id and"));
  EXPECT_EQ(screen.Row(4), Padded("Module Id: INIF"));
  EXPECT_EQ(screen.Row(5), Padded("Error Number: 53 (File NOT found)"));
  EXPECT_EQ(screen.Row(7), Padded("Press any key to terminate the program."));
  // The report takes seven lines, so from row 8 down nothing of the old output may remain.
  for (int row = 8; row <= kScreenRows; ++row)
    EXPECT_EQ(screen.Row(row), Padded("")) << row;
}

TEST(FatalReportTest, AfterTheLayoutClearsOnlyTheMonitorRegion) {
  Screen screen;
  DrawScreen(screen);
  WriteClock(screen, "10:00:00");
  for (int i = 0; i < 30; ++i) screen.PrintLine(" IN:traffic");
  screen.Print("half");
  PrintFatalReport(screen, "BINK", 57);
  EXPECT_EQ(screen.Row(1).substr(0, 9), "10:00:00 ");
  EXPECT_EQ(screen.Row(2), std::string(80, '-'));
  EXPECT_EQ(screen.Row(3).substr(0, 14), "An ERROR has o");
  // The monitor region starts at row 3, so the fourth line of the report is on row 6 and its
  // seventh and last on row 9.
  EXPECT_EQ(screen.Row(6), Padded("Module Id: BINK"));
  EXPECT_EQ(screen.Row(7), Padded("Error Number: 57 (Device I/O error)"));
  EXPECT_EQ(screen.Row(10), Padded(""));
  EXPECT_EQ(screen.Row(24), std::string(80, '-'));
  EXPECT_EQ(screen.Row(25), Padded("Command:"));

  EndFatalReport(screen);
  EXPECT_EQ(screen.Row(3), Padded(""));
  EXPECT_EQ(screen.Row(25), Padded("Command:"));
  // The region grows from the monitor rows to all 25 and the cursor goes home, while the command
  // row keeps its text.
  EXPECT_EQ(screen.RegionTop(), 1);
  EXPECT_EQ(screen.RegionBottom(), 25);
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

}  // namespace
}  // namespace hopstone
