// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/statistics_report.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/command_line.h"
#include "console/layout.h"
#include "console/screen.h"
#include "doc_block.h"
#include "fakes.h"
#include "support/frames.h"

namespace hopstone {
namespace {

class StatisticsReportTest : public testing::Test {
 protected:
  // State holds a pointer to the fixture's own console, so both must live equally long. The fixed
  // clock text makes the first line of each report predictable.
  StatisticsReportTest() {
    state_.console = &console_;
    state_.clock_text = "12:34:56";
  }
  // Typed on the command line.
  std::vector<std::string> Command(std::string_view typed) {
    // Assigning a new FakeConsole drops the lines of the command before but keeps the object's
    // address, so the pointer in state_ stays good.
    console_ = FakeConsole();
    // Keys arrive one at a time, as from a keyboard, and the carriage return after the loop makes
    // the command line run what was typed.
    for (char c : typed) command_line_.HandleKey(state_, std::string(1, c));
    command_line_.HandleKey(state_, "\r");
    return console_.lines;
  }

  State state_;
  FakeConsole console_;
  CommandLine command_line_;
};

TEST_F(StatisticsReportTest, StatsShowsEachPortAndSubPortThatCountedAndAll) {
  // Four columns for the port and ten counters of seven columns each make 74, so this form fits an
  // 80-column row.
  const std::string heading =
      "PORT  HEARD REPEAT   DUPE  NOTUS    BAD REFUSE   TRAP   SENT  IDENT   "
      "DROP";
  EXPECT_EQ(Command("stats"),
            (std::vector<std::string>{
                "12:34:56 STATS", heading,
                "ALL       0      0      0      0      0      0      0      0  "
                "    0      0"}));
  Statistics& statistics = state_.statistics;
  // Only ports with a count get a row, so before this the report held ALL alone. B/15 is counted
  // before B/3 but listed after it: rows go by sub-port number, not by the order of counting.
  statistics.Count(kPortA, 0, Counter::kHeard, 12);
  statistics.Count(kPortA, 0, Counter::kRepeated, 5);
  statistics.Count(kPortA, 0, Counter::kSent, 7);
  // Seven digits do not fit the six left beside the separating blank, so 1234567 is shown as
  // 1234k, in the ALL row as well.
  statistics.Count(kPortB, 15, Counter::kDropped, 1234567);
  // With no amount given, one is added.
  statistics.Count(kPortB, 3, Counter::kIdentification);
  EXPECT_EQ(Command("STATS"),
            (std::vector<std::string>{
                "12:34:56 STATS", heading,
                "A/0      12      5      0      0      0      0      0      7  "
                "    0      0",
                "B/3       0      0      0      0      0      0      0      0  "
                "    1      0",
                "B/15      0      0      0      0      0      0      0      0  "
                "    0  1234k",
                "ALL      12      5      0      0      0      0      0      7  "
                "    1  1234k"}));
  for (const std::string& line : console_.lines) EXPECT_LE(line.size(), 80u);
}

TEST_F(StatisticsReportTest, AStationThatLimitsRatesShowsTheirColumnToo) {
  // Setting a limit brings in the RATE column. An eleventh column of seven would make 81, so all
  // shrink to six: 4 + 11 * 6 = 70. Headings are cut to five letters, and 123456 no longer fits
  // and becomes 123k.
  state_.routing.source_limit = RateLimit{10, 5};
  state_.statistics.Count(kPortA, 1, Counter::kRateLimited, 90);
  state_.statistics.Count(kPortA, 1, Counter::kDropped, 123456);
  const std::vector<std::string> lines = Command("stats");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "12:34:56 STATS",
                       "PORT HEARD REPEA  DUPE NOTUS   BAD REFUS  TRAP  SENT "
                       "IDENT  DROP  RATE",
                       "A/1      0     0     0     0     0     0     0     0 "
                       "    0  123k    90",
                       "ALL      0     0     0     0     0     0     0     0 "
                       "    0  123k    90"}));
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
}

// The iGate's lines fit the screen: at large counts and with a long server
// name they go on in the next line, and the name is cut before its port.
TEST_F(StatisticsReportTest, IgateLinesFitEightyColumns) {
  struct Case {
    const char* name;
    std::string server;
    uint64_t count;
    std::vector<std::string> lines;
  };
  // Together with the domain and port the server name has 88 bytes. "IGATE CONNECTED TO " takes 19
  // and "...:14580" takes 9, which leaves 52 for the name in a row of 80.
  const std::string host(70, 'h');
  // At 20 digits two counters fill 65 columns of the UPLOADED line, and a third would need 27
  // more. So each line ends after two, and the next goes on under six blanks.
  const std::string max = std::to_string(UINT64_MAX);
  const std::vector<Case> cases = {
      {"Short",
       "rotate.example.net:14580",
       7,
       {"IGATE CONNECTED TO rotate.example.net:14580 SINCE 12:00:00, VERIFIED",
        "IGATE UPLOADED 7 RECEIVED 7 TO RF 7 LIMITED 7 DROPPED 7 CONNECTS 7",
        "IGATE NOT GATED path 7 own_call 7 query 7 third_party 7 too_long 7 "
        "malformed 7"}},
      {"LongServerLargeCounts",
       host + ".example.net:14580",
       UINT64_MAX,
       {"IGATE CONNECTED TO " + std::string(52, 'h') + "...:14580",
        "      SINCE 12:00:00, VERIFIED",
        "IGATE UPLOADED " + max + " RECEIVED " + max,
        "      TO RF " + max + " LIMITED " + max,
        "      DROPPED " + max + " CONNECTS " + max,
        "IGATE NOT GATED path " + max + " own_call " + max,
        "      query " + max + " third_party " + max,
        "      too_long " + max + " malformed " + max}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IgateStatus& igate = state_.igate;
    igate.configured = igate.connected = igate.verified = true;
    igate.server = c.server;
    igate.since = "12:00:00";
    igate.uploaded = igate.received = igate.to_rf = igate.limited =
        igate.dropped = igate.connects = c.count;
    // Every reason for not gating gets the same count, so all six names appear in the last lines.
    igate.not_gated.fill(c.count);
    // A new console for each case, or the lines of the case before would be compared too.
    console_ = FakeConsole();
    PrintIgateStatistics(state_);
    EXPECT_EQ(console_.lines, c.lines);
    for (const std::string& line : console_.lines) {
      EXPECT_LE(line.size(), 80u) << line;
    }
  }
}

TEST_F(StatisticsReportTest, HeardListsTheStationsLatestFirst) {
  EXPECT_EQ(Command("heard"),
            (std::vector<std::string>{
                "12:34:56 HEARD 0 stations heard directly, most recent "
                "first"}));
  HeardList& heard = state_.statistics.heard();
  // Times are seconds of the day: 3600 is shown as 01:00:00 and 45296 as 12:34:56. The second
  // frame from this station raises its count to 2, keeps FIRST, and replaces LAST and the path.
  heard.Heard(Address("N0CALL-15"), Path({"WIDE1-1", "WIDE2-1"}), kPortA, 0,
              3600);
  // The half second is dropped in the report. Hearing the station through a digipeater later fills
  // only its VIA column: FRAMES stays at 1, and the order still follows the direct time.
  heard.Heard(Address("BEACON"), "", kPortB, 12, 7200.5);
  heard.Heard(Address("N0CALL-15"), Path({"WIDE2-2"}), kPortA, 0, 45296);
  // Heard through digipeaters: shown in VIA, and listed once heard directly.
  heard.HeardVia(Address("BEACON"), 45000);
  heard.HeardVia(Address("FARAWAY"), 45100);
  EXPECT_EQ(Command("HEARD"),
            (std::vector<std::string>{
                "12:34:56 HEARD 2 stations heard directly, most recent first",
                "CALL      FRAMES    FIRST     LAST      VIA PORT PATH",
                "N0CALL-15      2 01:00:00 12:34:56        - A/0  WIDE2-2",
                "BEACON         1 02:00:00 02:00:00 12:30:00 B/12"}));
}

// The examples of hopstone(1) have the program's column names and widths.
TEST_F(StatisticsReportTest, TheManPagesExamplesHaveTheProgramsColumns) {
  std::vector<std::string> stats = Command("STATS");
  // With no station the HEARD report is a single line without column names, and lines[1] below
  // would not exist. So one station is heard before the command runs.
  state_.statistics.heard().Heard(Address("N0CALL"), "", kPortA, 0, 0);
  std::vector<std::string> heard = Command("HEARD");
  for (const auto& [heading, lines] :
       {std::pair{"the totals (*ALL*):", stats},
        std::pair{"4096 heard most recently, either way, and the one heard "
                  "longest ago gives way:",
                  heard}}) {
    // The heading is the sentence that stands before the example in the manual page, so rewording
    // the page means changing it here too.
    std::string example = DocBlockAfter(kProgramPage, heading);
    // The first line of each example is skipped, and its second must equal the program's column
    // names to the byte, blanks included.
    size_t second = example.find('\n') + 1;
    EXPECT_EQ(example.substr(second, example.find('\n', second) - second),
              lines[1])
        << example;
  }
}

// A count is shown in full while it fits; otherwise digits are cut off, not rounded, in steps of
// three. 99999999 becomes 99999k, while 999999999 would need seven places as 999999k and so
// becomes 999M.
TEST(CountTextTest, FitsItsWidthInThousandsAndMillions) {
  struct Case {
    uint64_t count;
    const char* text;
  };
  for (const Case& c :
       {Case{0, "0"}, Case{999999, "999999"}, Case{1000000, "1000k"},
        Case{99999999, "99999k"}, Case{999999999, "999M"},
        Case{1000000000, "1000M"}, Case{UINT64_MAX, "18446P"}}) {
    EXPECT_EQ(CountText(c.count, 6), c.text) << c.count;
  }
}

// Typed on the console, HEARD keeps its heading on the screen: the most
// recent stations that fit the monitor region below it, and how many of
// how many. SIGUSR1 gives the whole list.
TEST(HeardOnScreenTest, ShowsTheHeadingAndTheMostRecentThatFit) {
  State state;
  Screen screen;
  state.console = &screen;
  state.clock_text = "12:34:56";
  DrawScreen(screen);
  // A line left without its end, as the identification leaves it.
  screen.Print("12:34:50 ");
  HeardList& heard = state.statistics.heard();
  // Station S0 is heard at second 0 and S499 at second 499, so the highest numbers are the most
  // recent.
  for (int i = 0; i < 500; ++i) {
    heard.Heard(Address("S" + std::to_string(i)), "", kPortA, 0, i);
  }
  CommandLine command_line;
  for (char c : std::string("HEARD\r")) {
    command_line.HandleKey(state, std::string(1, c));
  }
  std::vector<std::string> rows;
  for (int row = kMonitorTop; row <= kMonitorBottom; ++row) {
    rows.push_back(screen.Row(row));
  }
  // Gives the index within the monitor region, where 0 is its top row, or -1 if no row holds the
  // text.
  auto row_with = [&](const std::string& text) {
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].find(text) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  };
  int heading = row_with(
      "HEARD 18 of 500 stations heard directly, most "
      "recent first");
  ASSERT_GE(heading, 0) << testing::PrintToString(rows);
  EXPECT_EQ(row_with("CALL      FRAMES"), heading + 1);
  EXPECT_EQ(row_with("S499 "), heading + 2);
  // The region has 21 rows. The heading, the column names and 18 stations take 20, and the last
  // line end needs one more for the cursor. Eighteen stations from S499 down end at S482, so S481
  // must be absent.
  EXPECT_EQ(row_with("S482 "), heading + 19);
  EXPECT_EQ(row_with("S481 "), -1);
  // This console is no Screen, and the report printed directly is not cut to a region: two heading
  // lines and 500 stations make 502.
  FakeConsole all;
  state.console = &all;
  PrintHeardList(state);
  EXPECT_EQ(all.lines.size(), 502u);
  EXPECT_EQ(all.lines.front(),
            "12:34:56 HEARD 500 stations heard directly, most recent first");
}

}  // namespace
}  // namespace hopstone
