// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/viscous.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ax25/monitor_line.h"
#include "config/config_reader.h"
#include "digi/frame_path.h"
#include "doc_block.h"
#include "station/clock_tick.h"
#include "support/station.h"

namespace hopstone {
namespace {

using PathText = std::vector<std::string>;

// Keeps every frame handed to transmission.
class SentFrames : public FrameTransmitter {
 public:
  ChannelSet Transmit(State&, std::string_view frame,
                      const ChannelList&) override {
    frames.emplace_back(frame);
    return {};
  }
  std::vector<std::string> frames;
};

std::string SrcFrame(const PathText& path, std::string_view info = ">hello") {
  return UiFrame("SRC", "APRS", path, info);
}

// The fill-in station of hopstone.ini(5), own call N0DIG-1: WIDE1-1 as its
// alias, direct-only repeating, frames held for 5 seconds, and a hold time
// for duplicates; the clock stands at 100 s after midnight.
class ViscousTest : public testing::Test {
 protected:
  void SetUp() override { Configure({{kDirectOnly, "ON"}}); }

  void Configure(std::initializer_list<std::pair<int, std::string_view>> more) {
    station_ = std::make_unique<Station>();
    station_->Set({{kMyCall, "N0DIG-1"},
                   {kMyAlias, "WIDE1-1"},
                   {kViscous, "5"},
                   {kHold, "30"}});
    station_->Configure(more);
    station_->state.transmitter = &sent_;
    sent_.frames.clear();
    At(100);
  }

  // The fake clock: the time goes to `seconds`, and the cycle's release of
  // held frames runs.
  void At(double seconds) {
    RunClockHandler(state(), seconds);
    path().ReleaseDue(state());
  }
  void Receive(const std::string& frame) { station_->Receive(frame); }

  std::vector<std::string> SentLines() const {
    std::vector<std::string> lines;
    for (const std::string& frame : sent_.frames)
      lines.push_back(RenderMonitorLine(frame));
    return lines;
  }
  State& state() { return station_->state; }
  FramePath& path() { return station_->frame_path; }
  std::vector<std::string>& lines() { return station_->console.lines; }

  std::unique_ptr<Station> station_;
  SentFrames sent_;
};

TEST_F(ViscousTest, SendsHeldFrameWhenItsSecondsAreUp) {
  Receive(SrcFrame({"WIDE1-1", "WIDE2-1"}));
  EXPECT_EQ(path().held(), 1u);
  EXPECT_EQ(path().SecondsToNextRelease(state()), 5.0);
  At(104.9);
  EXPECT_TRUE(sent_.frames.empty());
  EXPECT_NEAR(*path().SecondsToNextRelease(state()), 0.1, 1e-9);
  At(105);
  EXPECT_EQ(SentLines(),
            std::vector<std::string>{"SRC>APRS,N0DIG-1*,WIDE2-1/0:>hello"});
  EXPECT_EQ(path().held(), 0u);
  EXPECT_EQ(path().SecondsToNextRelease(state()), std::nullopt);
  // It went through the duplicate check, which recorded it.
  EXPECT_EQ(state().dupe_table.entries.size(), 1u);
}

TEST_F(ViscousTest, DropsHeldFrameWhenAnotherStationRepeatsItInTime) {
  Receive(SrcFrame({"WIDE1-1", "WIDE2-1"}));
  At(104.9);
  Receive(SrcFrame({"DIGIB*", "WIDE2-1"}));
  EXPECT_EQ(lines().back(), "HELD FRAME DROPPED, REPEATED BY DIGIB");
  EXPECT_EQ(lines()[lines().size() - 2],
            " IN:SRC>APRS,DIGIB*,WIDE2-1/0:>hello");
  EXPECT_EQ(path().held(), 0u);
  At(200);
  EXPECT_TRUE(sent_.frames.empty());
  // Further copies within the hold time are not repeated either.
  Receive(SrcFrame({"N0DIG-1"}));
  EXPECT_TRUE(sent_.frames.empty());
}

TEST_F(ViscousTest, NamesTheLastStationMarkedAsRepeated) {
  Receive(SrcFrame({"WIDE1-1", "WIDE2-2"}));
  Receive(SrcFrame({"DIGIA*", "DIGIB*", "WIDE2-1"}));
  EXPECT_EQ(lines().back(), "HELD FRAME DROPPED, REPEATED BY DIGIB");
}

// The copy that cancels is not repeated, even through the own call, and
// a repeat heard in the same moment as the frame still cancels it.
TEST_F(ViscousTest, CancellingCopyIsNotRepeatedWhateverRuleWouldTakeIt) {
  Receive(SrcFrame({"WIDE1-1"}));
  Receive(SrcFrame({"DIGIB*", "N0DIG-1"}));
  At(110);
  EXPECT_TRUE(sent_.frames.empty());
  // Without a held frame the own call takes that copy at once.
  Configure({{kDirectOnly, "ON"}});
  Receive(SrcFrame({"DIGIB*", "N0DIG-1"}));
  EXPECT_EQ(SentLines(),
            std::vector<std::string>{"SRC>APRS,DIGIB,N0DIG-1*/0:>hello"});
}

TEST_F(ViscousTest, SendsHeldFrameWhenTheRepeatComesTooLate) {
  Receive(SrcFrame({"WIDE1-1", "WIDE2-1"}));
  At(105);
  Receive(SrcFrame({"DIGIB*", "WIDE2-1"}));
  EXPECT_NE(lines().back(), "HELD FRAME DROPPED, REPEATED BY DIGIB");
  At(120);
  EXPECT_EQ(SentLines(),
            std::vector<std::string>{"SRC>APRS,N0DIG-1*,WIDE2-1/0:>hello"});
}

TEST_F(ViscousTest, SourceSendingAgainDoesNotCancel) {
  Receive(SrcFrame({"WIDE1-1", "WIDE2-1"}));
  At(102);
  Receive(SrcFrame({"WIDE1-1", "WIDE2-1"}));
  EXPECT_EQ(path().held(), 1u);
  At(105);
  EXPECT_EQ(sent_.frames.size(), 1u);
  At(107);
  EXPECT_EQ(sent_.frames.size(), 1u);
}

TEST_F(ViscousTest, OwnCallGoesAtOnce) {
  Receive(SrcFrame({"N0DIG-1", "WIDE2-1"}));
  EXPECT_EQ(SentLines(),
            std::vector<std::string>{"SRC>APRS,N0DIG-1*,WIDE2-1/0:>hello"});
  EXPECT_EQ(path().held(), 0u);
}

TEST_F(ViscousTest, HeldFrameStillPassesTheDuplicateCheck) {
  Receive(SrcFrame({"N0DIG-1"}));
  Receive(SrcFrame({"WIDE1-1"}));
  At(105);
  EXPECT_EQ(sent_.frames.size(), 1u);
}

// A held frame counts where it was heard once its fate is known: repeated
// when it goes, a duplicate when the check holds it back then or another
// station's repeat cancels it; a copy of it and that repeat are duplicates
// at once. So every frame heard counts once, when it has gone or not.
TEST_F(ViscousTest, CountsHeldFramesWhereTheyWereHeardOnceTheyGoOrNot) {
  const Statistics& statistics = state().statistics;
  auto count = [&](int port, Counter counter) {
    return statistics.Get(port, 0, counter);
  };
  station_->Receive(SrcFrame({"WIDE1-1"}, ">goes"), kPortB);
  station_->Receive(SrcFrame({"WIDE1-1"}, ">goes"), kPortB);
  station_->Receive(SrcFrame({"WIDE1-1"}, ">cancelled"), kPortB);
  station_->Receive(SrcFrame({"DIGIB*"}, ">cancelled"), kPortA);
  station_->Receive(SrcFrame({"WIDE1-1"}, ">sent meanwhile"), kPortB);
  station_->Receive(SrcFrame({"N0DIG-1"}, ">sent meanwhile"), kPortA);
  EXPECT_EQ(count(kPortB, Counter::kRepeated), 0u);
  EXPECT_EQ(count(kPortB, Counter::kDuplicate), 2u);
  At(105);
  EXPECT_EQ(SentLines(),
            (std::vector<std::string>{"SRC>APRS,N0DIG-1*/0:>sent meanwhile",
                                      "SRC>APRS,N0DIG-1*/0:>goes"}));
  EXPECT_EQ(count(kPortB, Counter::kHeard), 4u);
  EXPECT_EQ(count(kPortB, Counter::kRepeated), 1u);
  EXPECT_EQ(count(kPortB, Counter::kDuplicate), 3u);
  EXPECT_EQ(count(kPortA, Counter::kHeard), 2u);
  EXPECT_EQ(count(kPortA, Counter::kRepeated), 1u);
  EXPECT_EQ(count(kPortA, Counter::kDuplicate), 1u);
}

// A flood of frames while 60 are held: each one beyond goes at once, as
// without the delay, and the 60 go when their time is up.
TEST_F(ViscousTest, SixtyFirstFrameGoesAtOnce) {
  for (int i = 0; i < 60; ++i) {
    Receive(SrcFrame({"WIDE1-1"}, ">held " + std::to_string(i) + "!"));
  }
  EXPECT_EQ(path().held(), 60u);
  EXPECT_TRUE(sent_.frames.empty());
  At(101);
  for (int i = 0; i < 200; ++i) {
    Receive(SrcFrame({"WIDE1-1"}, ">at once " + std::to_string(i) + "!"));
  }
  EXPECT_EQ(sent_.frames.size(), 200u);
  EXPECT_EQ(SentLines().front(), "SRC>APRS,N0DIG-1*/0:>at once 0!");
  EXPECT_EQ(path().held(), 60u);
  At(105);
  ASSERT_EQ(sent_.frames.size(), 260u);
  EXPECT_EQ(SentLines()[200], "SRC>APRS,N0DIG-1*/0:>held 0!");
  EXPECT_EQ(SentLines()[259], "SRC>APRS,N0DIG-1*/0:>held 59!");
  // Room again: the next frame is held.
  Receive(SrcFrame({"WIDE1-1"}, ">later"));
  EXPECT_EQ(path().held(), 1u);
}

TEST_F(ViscousTest, CountsTimeAcrossMidnightAndWhileTheClockIsSetBack) {
  At(86398);
  Receive(SrcFrame({"WIDE1-1"}, ">midnight"));
  At(1.9);
  EXPECT_TRUE(sent_.frames.empty());
  At(3);
  EXPECT_EQ(sent_.frames.size(), 1u);
  // The clock set back an hour: the held frame waits its 5 seconds from
  // then on, not an hour more.
  At(7200);
  Receive(SrcFrame({"WIDE1-1"}, ">set back"));
  At(7201);
  At(3600);
  EXPECT_EQ(sent_.frames.size(), 1u);
  At(3604);
  EXPECT_EQ(sent_.frames.size(), 2u);
}

TEST_F(ViscousTest, WithoutTheKeyFramesGoAtOnce) {
  station_ = std::make_unique<Station>();
  station_->Configure({{kMyCall, "N0DIG-1"}, {kMyAlias, "WIDE1-1"}});
  station_->state.transmitter = &sent_;
  Receive(SrcFrame({"WIDE1-1"}));
  EXPECT_EQ(sent_.frames.size(), 1u);
  EXPECT_EQ(path().SecondsToNextRelease(state()), std::nullopt);
}

struct FillInCase {
  PathText received;
  std::optional<PathText> sent;  // none: not repeated
  bool at_once = false;          // else after the 5 seconds
};

void PrintTo(const FillInCase& c, std::ostream* out) {
  for (std::string_view entry : c.received) *out << entry << " ";
  *out << (c.sent ? "repeated" : "not repeated");
}

class FillInStationTest : public testing::TestWithParam<FillInCase> {};

// The fill-in station exactly as hopstone.ini(5) gives it: MYALIAS WIDE1-1,
// DIRECTONLY ON, VISCOUS 5, no flood or trace alias.
TEST_P(FillInStationTest, RepeatsCommonPathsAfterFiveSeconds) {
  Station station;
  SentFrames sent;
  std::string configuration =
      DocBlockAfter(kConfigPage, "## A fill-in station");
  ASSERT_NE(configuration.find("VISCOUS 5\n"), std::string::npos);
  ReadConfigText(configuration, station.state.config, station.console);
  station.Configure({});
  station.state.transmitter = &sent;
  RunClockHandler(station.state, 100);
  station.Receive(SrcFrame(GetParam().received));
  if (GetParam().at_once) {
    EXPECT_EQ(sent.frames.size(), 1u);
  } else {
    EXPECT_TRUE(sent.frames.empty());
  }
  RunClockHandler(station.state, 105);
  station.frame_path.ReleaseDue(station.state);
  if (!GetParam().sent) {
    EXPECT_TRUE(sent.frames.empty());
    return;
  }
  ASSERT_EQ(sent.frames.size(), 1u);
  EXPECT_EQ(RenderMonitorLine(sent.frames[0]),
            RenderMonitorLine(SrcFrame(*GetParam().sent)));
  EXPECT_EQ(ToHex(sent.frames[0]), ToHex(SrcFrame(*GetParam().sent)));
}

INSTANTIATE_TEST_SUITE_P(
    CommonPaths, FillInStationTest,
    testing::Values(
        FillInCase{{"WIDE1-1"}, PathText{"N0DIG-1*"}},
        FillInCase{{"WIDE2-2"}, std::nullopt},
        FillInCase{{"WIDE2-1"}, std::nullopt},
        FillInCase{{"WIDE1-1", "WIDE2-1"}, PathText{"N0DIG-1*", "WIDE2-1"}},
        FillInCase{{"DIGIA*", "WIDE2-1"}, std::nullopt},
        FillInCase{{"DIGIA*", "WIDE1-1"}, std::nullopt},
        FillInCase{{"WIDE3-3"}, std::nullopt},
        FillInCase{{"WIDE7-7"}, std::nullopt},
        FillInCase{
            {"DIGIA*", "N0DIG-1"}, PathText{"DIGIA*", "N0DIG-1*"}, true}));

}  // namespace
}  // namespace hopstone
