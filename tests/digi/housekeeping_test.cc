// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/housekeeping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/station.h"

namespace hopstone {
namespace {

// Checks the work done on each tick against a fake station: the clock display, the aging of the
// duplicate table and the identification, whose text ends in activity figures and the time. The
// fixture's Tick sets the clock and the tick flag and runs the stage; the tests then read the
// console, the ports, the counters and the frames handed over. The stage takes port_mode,
// beacon_interval and the clock from the state, so tests set those there.
struct FigureCase {
  double counter;
  double interval;
  std::string figure;
};

TEST(ActivityFigureTest, IsCutDownToOneDecimalAndWrittenAsNumberText) {
  // The figures follow counter / interval * 2.5, cut and not rounded: 47 / 60 * 2.5 is 1.958 and
  // gives 1.9. The text starts with a space and has no zero before the point and no ".0" after a
  // whole number.
  const std::vector<FigureCase> cases = {
      {0, 600, " 0"},   {13, 60, " .5"},    {500, 600, " 2"},
      {1, 600, " 0"},   {24, 60, " 1"},     {25, 60, " 1"},
      {47, 60, " 1.9"}, {4800, 60, " 200"}, {1234, 1, " 3085"}};
  for (const FigureCase& c : cases) {
    EXPECT_EQ(ActivityFigure(c.counter, c.interval), c.figure)
        << c.counter << "/" << c.interval;
  }
}

class RunTickStageTest : public testing::Test {
 protected:
  void SetUp() override {
    station_.ConfigureExampleStation({{kPortAMask, "2"},
                                      {kBeaconText, "!4903.50N/07201.75W-Test"},
                                      {kBeaconInterval, "600"}});
    state().port_mode = {kKissMode, kNotOpen};
  }
  State& state() { return station_.state; }
  // Runs one tick at the given time. The seconds decide whether an identification is due, while
  // the text is what is shown and sent, so a caller must keep the two in agreement.
  void Tick(double seconds, std::string clock_text) {
    state().clock_seconds = seconds;
    state().clock_text = std::move(clock_text);
    state().tick_flag = true;
    RunTickStage(state());
  }
  // The information field of the frame sent last.
  std::string SentInformation() const {
    // Needs a frame to have been handed over already, as back() on an empty container is
    // undefined.
    const std::string& frame = station_.transmitter.handed.back();
    size_t start = frame.find("\x03\xF0") + 2;
    return frame.substr(start, frame.size() - start - 1);
  }

  Station station_;
};

TEST_F(RunTickStageTest, DoesNothingButSetModuleIdWithoutTick) {
  state().module_id = "AINT";
  state().dupe_table.entries = {{"x", 1}};
  state().clock_seconds = 0;
  RunTickStage(state());
  EXPECT_EQ(state().module_id, "TICK");
  EXPECT_TRUE(station_.console.outside.empty());
  EXPECT_TRUE(station_.console.transcript.empty());
  EXPECT_EQ(state().dupe_table.entries.size(), 1u);
}

TEST_F(RunTickStageTest, RefreshesClockAndAgesOnEveryTick) {
  // A count of 2 survives one tick as 1 and is removed when the second brings it to 0. Neither
  // time is a multiple of 600, so no identification mixes in.
  state().dupe_table.entries = {{"x", 2}};
  Tick(43201, "12:00:01");
  EXPECT_FALSE(state().tick_flag);
  EXPECT_EQ(
      station_.console.outside,
      (std::vector<FakeConsole::OutsideWrite>{{1, 1, "12:00:01 ", false}}));
  EXPECT_TRUE(station_.console.transcript.empty());
  EXPECT_EQ(state().dupe_table.entries.at(0).counter, 1);
  Tick(43202, "12:00:02");
  EXPECT_EQ(station_.console.outside.size(), 2u);
  EXPECT_TRUE(state().dupe_table.entries.empty());
}

TEST_F(RunTickStageTest, IdentifiesWithActivityOfReportedSubPorts) {
  // A 1 in the mask has sub-port 0 reported without sending on it, and the zeros leave the others
  // out. So counter 0 goes into the figure (500 / 600 * 2.5 = 2.08, cut to 2) and starts over,
  // while counter 1 keeps its 7.
  station_.Set({{kPortAMask, "1000000000000000"}});
  state().sub_port_counters[0] = 500;
  state().sub_port_counters[1] = 7;
  Tick(43200, "12:00:00");
  std::string sent = station_.state.config.Value(kBeaconPath);
  sent.insert(sent.size() - 1, "/ 2/12:00");
  // Nothing of PORTA sends, so the frame goes nowhere; it is still recorded.
  EXPECT_EQ(station_.console.transcript, "IDENTIFYING/ 2/12:00\n12:00:00 ");
  EXPECT_EQ(ToHex(station_.transmitter.handed.back()), ToHex(sent));
  EXPECT_EQ(SentInformation(), "!4903.50N/07201.75W-Test/ 2/12:00");
  EXPECT_EQ(state().sub_port_counters[0], 0);
  EXPECT_EQ(state().sub_port_counters[1], 7);
}

TEST_F(RunTickStageTest, FirstTransmissionLineFollowsTheTime) {
  state().sub_port_counters[0] = 13;
  station_.Set({{kPortAMask, "2000000000000000"}, {kBeaconInterval, "60"}});
  station_.state.beacon_interval = 60;
  Tick(43260, "12:01:00");
  EXPECT_EQ(station_.console.lines.at(0), "IDENTIFYING/ .5/12:01");
  EXPECT_EQ(
      station_.console.lines.at(1),
      "12:01:00 OUTA:NOCLUE-10>APRS,/0:!4903.50N/07201.75W-Test/ .5/12:01");
  // The counter is cleared before the frame goes out, so the identification's own bytes open the
  // next count.
  EXPECT_EQ(state().sub_port_counters[0],
            station_.transmitter.handed.back().size());
}

struct SuffixCase {
  std::string_view mask;
  std::string suffix;
};

// The position in the mask is the sub-port number, and a short mask reports the sub-ports beyond
// its end too: TNC gives sixteen figures. In 0200000000000009 sub-ports 1 and 15 are reported, the
// latter with 100 / 600 * 2.5 = .417, cut to .4.
TEST_F(RunTickStageTest, ReportsEverySubPortWhoseMaskCharacterIsNotZero) {
  const std::vector<SuffixCase> cases = {
      {"TNC", "/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ .4/00:10"},
      {"0000000000000000", "/00:10"},
      {"0200000000000009", "/ 0/ .4/00:10"},
      {"", "/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ 0/ .4/00:10"},
  };
  for (const SuffixCase& c : cases) {
    station_.Set({{kPortAMask, c.mask}, {kHold, ""}});
    station_.console = FakeConsole();
    state().sub_port_counters = {};
    state().sub_port_counters[15] = 100;
    Tick(600, "00:10:00");
    EXPECT_EQ(station_.console.lines.at(0), "IDENTIFYING" + c.suffix) << c.mask;
  }
}

TEST_F(RunTickStageTest, IdentifiesOnMultiplesOfTheIntervalFromMidnight) {
  // The clock moves in whole seconds here, so of the multiples of 1.5 it meets 0, 3, 6 and 9.
  // Those at 1.5, 4.5 and 7.5 pass and are not made up for a second later.
  state().beacon_interval = 1.5;
  std::vector<int> identified;
  for (int second = 0; second < 10; ++second) {
    station_.console = FakeConsole();
    Tick(second, "00:00:0" + std::to_string(second));
    if (!station_.console.lines.empty()) identified.push_back(second);
  }
  EXPECT_EQ(identified, (std::vector<int>{0, 3, 6, 9}));
}

// The same time and figure make the second frame a duplicate within the hold time. Had the
// reported sub-port sent the first one, its counter would have grown and could have changed the
// text.
TEST_F(RunTickStageTest, HeldIdentificationIsAnnouncedButNotSent) {
  // Sub-port 0 is reported and sends nothing; port B sends on sub-port 1.
  station_.Set(
      {{kHold, "30"}, {kPortAMask, "1000000000000000"}, {kPortBMask, "02"}});
  state().port_mode = {kNotOpen, kKissMode};
  Tick(600, "00:10:00");
  EXPECT_EQ(station_.port_b.writes, 1);
  station_.console = FakeConsole();
  // The same second again gives the same identification.
  Tick(600, "00:10:00");
  EXPECT_EQ(station_.console.lines,
            (std::vector<std::string>{"IDENTIFYING/ 0/00:10"}));
  EXPECT_EQ(station_.console.partial, "00:10:00 ");
  EXPECT_EQ(station_.port_b.writes, 1);
}

TEST_F(RunTickStageTest, CountsTheIdentificationWhereItWentOut) {
  station_.Set({{kHold, "30"}, {kPortAMask, "02"}, {kPortBMask, "2002"}});
  state().port_mode = {kKissMode, kKissMode};
  // So long an interval that the frame sent leaves the activity at 0.
  state().beacon_interval = 86400;
  Tick(0, "00:00:00");
  Tick(0, "00:00:00");  // the same identification: held back as a duplicate
  // The first tick gives the announcement and three transmissions (port A on sub-port 1, port B on
  // 0 and 3), the second the announcement alone.
  ASSERT_EQ(station_.console.lines.size(), 5u);
  const Statistics& statistics = state().statistics;
  for (int port : {kPortA, kPortB}) {
    for (int sub_port = 0; sub_port < kSubPorts; ++sub_port) {
      bool went =
          port == kPortA ? sub_port == 1 : sub_port == 0 || sub_port == 3;
      EXPECT_EQ(statistics.Get(port, sub_port, Counter::kIdentification), went)
          << port << "/" << sub_port;
      EXPECT_EQ(statistics.Get(port, sub_port, Counter::kSent), went)
          << port << "/" << sub_port;
    }
  }
}

TEST(RunTickStageBeaconTest, EmptyBeaconTextGivesSuffixAlone) {
  Station station;
  station.Configure(
      {{kPortAMask, "2000000000000000"}, {kBeaconInterval, "60"}});
  station.state.port_mode = {kKissMode, kNotOpen};
  station.state.tick_flag = true;
  RunTickStage(station.state);
  EXPECT_EQ(ToHex(station.port_a.written),
            "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 74 40 40 40 40 40 40 "
            "61 03 F0 2F 20 30 "
            "2F 30 30 3A 30 30 C0 0D");
}

// The longest BT that the configuration takes, behind eight digipeaters,
// with the widest figure on every sub-port: the identification still fits
// a frame.
TEST(RunTickStageBeaconTest, TheLongestIdentificationFitsAFrame) {
  Station station;
  // The sizes add up as 2 for FEND and command byte, 70 for ten addresses, 2 for 03 F0, 576 of
  // text, 16 * 23 = 368 of figures with their slashes, 6 for the time and 1 for the closing FEND:
  // 1025, or 1023 between the FENDs.
  const std::string text(576, 'T');
  station.Configure({{kPortAMask, "2"},
                     {kBeaconInterval, "1"},
                     {kBeaconPath, "A,B,C,D,E,F,G,H"},
                     {kBeaconText, text}});
  station.state.port_mode = {kKissMode, kNotOpen};
  // A figure of 15 digits and a three-digit exponent.
  station.state.sub_port_counters.fill(1.234567890123457e290);
  ASSERT_EQ(ActivityFigure(1.234567890123457e290, 1).size(), 22u);
  station.state.clock_text = "12:34:56";
  station.state.tick_flag = true;
  RunTickStage(station.state);
  ASSERT_FALSE(station.transmitter.handed.empty());
  const std::string& frame = station.transmitter.handed.back();
  ASSERT_NE(frame.find(text), std::string::npos);
  EXPECT_EQ(frame.size() - 2, 1023u);
}

TEST_F(RunTickStageTest, IntervalOfZeroOrBelowNeverIdentifies) {
  // Time 0 is a multiple of -60 as well, so the stage can't go by the remainder alone. The clock
  // and the aging carry on regardless.
  for (double interval : {0.0, -60.0}) {
    state().beacon_interval = interval;
    state().dupe_table.entries = {{"x", 1}};
    station_.console = FakeConsole();
    Tick(0, "00:00:00");
    EXPECT_TRUE(station_.console.transcript.empty());
    EXPECT_EQ(station_.console.outside.size(), 1u);
    EXPECT_TRUE(state().dupe_table.entries.empty());
    EXPECT_EQ(station_.port_a.writes, 0);
  }
}

}  // namespace
}  // namespace hopstone
