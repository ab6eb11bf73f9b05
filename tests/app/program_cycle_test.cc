// SPDX-License-Identifier: GPL-2.0-or-later
// The program's start-up and cycle in the process, pass by pass, with a fake
// clock: the clock on the top row, the identification, the ageing of the
// duplicate table and the paint throttle, without a terminal and without
// sleeping.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "console/paint_throttle.h"
#include "digi/identity.h"
#include "fake_world.h"
#include "serial/kiss.h"
#include "serial/receive.h"
#include "support/frames.h"

namespace hopstone {
namespace {

constexpr char kKissPortA[] = "COMPORTA 1\r\nPORTA 2\r\n";

class ProgramCycleTest : public testing::Test {
 protected:
  // Starts the program at `seconds` since midnight with port A in KISS mode
  // and the `more` lines of HOPSTONE.INI.
  void Start(double seconds, const std::string& more = "") {
    world_.clock.now = seconds;
    world_.config = kKissPortA + more;
    program_.emplace(world_.Io());
    program_->StartUp();
    ASSERT_FALSE(program_->ending());
  }
  void Pass() { ASSERT_TRUE(program_->RunPass()); }
  // Passes for `seconds` of the fake clock's time, each idle pass waiting
  // for the next second; `each` runs after every pass with the time the
  // pass began.
  template <typename Each>
  void RunFor(double seconds, Each each) {
    double passed = 0;
    for (int guard = 0; passed < seconds && guard < 10000; ++guard) {
      double began = world_.clock.now;
      Pass();
      each(began);
      passed +=
          std::fmod(world_.clock.now - began + kSecondsPerDay, kSecondsPerDay);
    }
    ASSERT_GE(passed, seconds) << "the cycle did not wait";
  }
  std::string ClockOnScreen() const {
    return program_->screen().Row(kClockRow).substr(0, 9);
  }
  // The monitor lines since the last call.
  std::vector<std::string> NewLines() {
    std::vector<std::string> lines(world_.lines.begin() + seen_lines_,
                                   world_.lines.end());
    seen_lines_ = world_.lines.size();
    return lines;
  }
  // The frames port A got since the last call, held.
  std::vector<std::string> SentOnPortA() {
    return TakeFrames(world_.com1, decoder_);
  }

  FakeWorld world_;
  std::optional<Program> program_;
  size_t seen_lines_ = 0;
  KissDecoder decoder_;
};

TEST_F(ProgramCycleTest, ShowsTheClockOnRowOneEverySecondAcrossMidnight) {
  Start(kSecondsPerDay - 2.5);
  std::vector<std::string> shown;
  RunFor(4.5, [&](double began) {
    // Every pass leaves the second it ran in on the top row.
    EXPECT_EQ(ClockOnScreen(), program_->state().clock_text.substr(0, 8) + " ");
    EXPECT_EQ(program_->state().clock_seconds, std::floor(began));
    if (shown.empty() || shown.back() != ClockOnScreen())
      shown.push_back(ClockOnScreen());
  });
  EXPECT_EQ(shown,
            (std::vector<std::string>{"23:59:57 ", "23:59:58 ", "23:59:59 ",
                                      "00:00:00 ", "00:00:01 "}));
  // An idle cycle sleeps until the next second begins, never longer.
  ASSERT_FALSE(world_.waiter.waits.empty());
  EXPECT_EQ(world_.waiter.waits.front(), 0.5);
  for (double wait : world_.waiter.waits) EXPECT_LE(wait, 1.0);
}

struct IdentificationCase {
  double start;
  std::string interval;
  double seconds;
  std::vector<std::string> at;  // the clock of each identification
};

TEST_F(ProgramCycleTest, IdentifiesOnMultiplesOfTheIntervalFromMidnight) {
  const std::vector<IdentificationCase> cases = {
      {7, "10", 24, {"00:00:10", "00:00:20", "00:00:30"}},
      {kSecondsPerDay - 5, "4", 10, {"23:59:56", "00:00:00", "00:00:04"}},
      {2, "1.5", 6, {"00:00:03", "00:00:06"}},
      {20, "0", 5, {}},
  };
  for (const IdentificationCase& c : cases) {
    SCOPED_TRACE("B " + c.interval + " from " + std::to_string(c.start));
    world_.lines.clear();
    seen_lines_ = 0;
    Start(c.start, "B " + c.interval + "\r\n");
    std::vector<std::string> at;
    RunFor(c.seconds, [&](double) {
      for (const std::string& line : NewLines()) {
        if (line.starts_with("IDENTIFYING"))
          at.push_back(program_->state().clock_text);
      }
    });
    EXPECT_EQ(at, c.at);
  }
}

TEST_F(ProgramCycleTest, IdentificationSendsBeaconWithActivityAndClears) {
  // Port A reports sub-port 0 ("2") and, beyond its one character, 1 to 15.
  // Before the first identification sub-port 0 carried the start-up frame
  // (92 bytes), before the second only the first identification (85).
  Start(7, "B 10\r\nBT TEST\r\n");
  std::string zeros;
  for (int k = 1; k < kSubPorts; ++k) zeros += "/ 0";
  const std::string first = "/ 23" + zeros + "/00:00";
  const std::string second = "/ 21.2" + zeros + "/00:00";
  std::vector<std::string> identifications;
  std::vector<std::string> frames;
  RunFor(14, [&](double) {
    for (const std::string& line : NewLines()) {
      if (line.starts_with("IDENTIFYING")) identifications.push_back(line);
    }
    for (std::string& frame : SentOnPortA()) frames.push_back(frame);
  });
  EXPECT_EQ(identifications,
            (std::vector<std::string>{"IDENTIFYING" + first,
                                      "IDENTIFYING" + second}));
  // The information of the frames from the station's own call (the KISS
  // parameters are none).
  std::vector<std::string> informations;
  for (const std::string& frame : frames) {
    size_t control = frame.find(kControlPid);
    if (control == std::string::npos ||
        frame.compare(9, 7, Address("NOCLUE-10")) != 0)
      continue;
    size_t start = control + kControlPid.size();
    informations.push_back(frame.substr(start, frame.size() - start - 1));
  }
  EXPECT_EQ(informations,
            (std::vector<std::string>{std::string(kStartupText) + "\r",
                                      "TEST" + first, "TEST" + second}));
  // The identification cleared what it reported; since then only sub-port
  // 0 has carried a frame, the second identification (87 bytes).
  EXPECT_EQ(program_->state().sub_port_counters[0], 87);
  for (int k = 1; k < kSubPorts; ++k)
    EXPECT_EQ(program_->state().sub_port_counters[k], 0) << k;
}

struct AgeingCase {
  const char* what;
  std::vector<double> heard_at;
  std::vector<double> sent_at;
};

TEST_F(ProgramCycleTest, DuplicateIsHeldBackWithinHoldAndSentAgainAfterIt) {
  const std::vector<AgeingCase> cases = {
      {"heard every second",
       {100, 101, 102, 103, 104, 105, 106},
       {100, 103, 106}},
      // Ten seconds go by within one pass, as in a long stage: one tick, so
      // one ageing.
      {"ten seconds in one stage", {100, 110, 111, 112}, {100, 112}},
  };
  const std::string frame = UiFrame("SRC", "APRS", {"RELAY"}, "hello");
  for (const AgeingCase& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.heard_at.front(), "MYALIAS RELAY\r\nHOLD 3\r\n");
    NewLines();
    std::vector<double> sent_at;
    for (double second : c.heard_at) {
      world_.clock.now = second;
      world_.com1.input += OnWire(frame);
      Pass();
      for (const std::string& line : NewLines()) {
        if (line.starts_with("OUTA:SRC>APRS")) sent_at.push_back(second);
      }
    }
    EXPECT_EQ(sent_at, c.sent_at);
  }
}

TEST_F(ProgramCycleTest, PaintsWhenIdleAndAtMostEvery50MsUnderTraffic) {
  // A step the clock holds exactly, so that the throttle's sums are exact.
  constexpr double kStep = 1.0 / 128;
  Start(100);
  const size_t painted_at_start = world_.painter.times.size();
  const std::string frame = OnWire(UiFrame("SRC", "APRS", {}, "traffic"));
  // A busy port: a frame is always waiting, and each read brings one.
  world_.com1.read_chunk = frame.size();
  for (int i = 0; i < 257; ++i) world_.com1.input += frame;
  for (int i = 0; i < 256; ++i) {
    Pass();
    world_.clock.Advance(kStep);
  }
  world_.com1.input.clear();
  EXPECT_TRUE(world_.waiter.waits.empty()) << "a busy cycle waited";
  std::vector<double> times(world_.painter.times.begin() + painted_at_start,
                            world_.painter.times.end());
  ASSERT_GE(times.size(), 2u);
  for (size_t i = 1; i < times.size(); ++i) {
    // Never more often than the interval, and as soon as it is due.
    EXPECT_GE(times[i] - times[i - 1], PaintThrottle::kInterval) << i;
    EXPECT_LT(times[i] - times[i - 1], PaintThrottle::kInterval + kStep) << i;
  }
  // Idle, what the last paint did not show is painted as soon as the
  // interval has passed: the wait ends then, and the paint follows it.
  const double last_paint = world_.painter.times.back();
  for (int i = 0; i < 3 && world_.waiter.waits.empty(); ++i) Pass();
  ASSERT_EQ(world_.waiter.waits.size(), 1u);
  EXPECT_NEAR(world_.clock.now, last_paint + PaintThrottle::kInterval, 1e-9);
  Pass();
  EXPECT_EQ(world_.painter.times.back(),
            world_.clock.now - world_.waiter.waits.back());
  EXPECT_NE(world_.painter.shown.find("traffic"), std::string::npos);
}

// A frame after a quiet time shows at once; frames that follow within the
// interval of a paint show when it has passed, the last of them included; a
// key's echo shows at once.
TEST_F(ProgramCycleTest, PassThatTookAllThatCameWaitsAndAFullTurnGoesOn) {
  Start(100, "MYALIAS RELAY\r\n");
  world_.waiter.time_passes = false;
  auto frame = [](int number) {
    return OnWire(
        UiFrame("SRC", "APRS", {"RELAY"}, "frame " + std::to_string(number)));
  };
  // A lone frame: repeated, and the same pass waits for the next bytes.
  world_.com1.written.clear();
  world_.com1.input = frame(0);
  size_t waits = world_.waiter.waits.size();
  Pass();
  EXPECT_NE(world_.com1.written.find("frame 0"), std::string::npos);
  EXPECT_EQ(world_.waiter.waits.size(), waits + 1);
  // More than a turn: the pass that took a whole turn does not wait, the
  // one that takes the rest does.
  world_.com1.input.clear();
  int frames = 0;
  while (world_.com1.input.size() <= kTurnBytes) {
    world_.com1.input += frame(++frames);
  }
  waits = world_.waiter.waits.size();
  Pass();
  EXPECT_EQ(world_.waiter.waits.size(), waits);
  EXPECT_FALSE(world_.com1.input.empty());
  Pass();
  EXPECT_TRUE(world_.com1.input.empty());
  EXPECT_EQ(world_.waiter.waits.size(), waits + 1);
  EXPECT_NE(world_.com1.written.find("frame " + std::to_string(frames)),
            std::string::npos);
}

TEST_F(ProgramCycleTest, PaintsALoneFrameAtOnceAndABurstWithinTheInterval) {
  Start(100);
  world_.clock.Advance(1.5);
  // Idle until the next second's clock: the screen is up to date.
  for (int i = 0; i < 3; ++i) Pass();
  const double quiet_until = world_.clock.now;
  world_.waiter.time_passes = false;
  auto frame = [](int number) {
    return OnWire(
        UiFrame("SRC", "APRS", {}, "frame " + std::to_string(number)));
  };
  world_.com1.input += frame(1);
  Pass();  // the frame
  Pass();  // idle: the wait
  EXPECT_EQ(world_.painter.times.back(), quiet_until) << "a lone frame waited";
  EXPECT_NE(world_.painter.shown.find("frame 1"), std::string::npos);
  const size_t paints = world_.painter.times.size();

  // Three more frames 10 ms apart, each followed by an idle pass.
  for (int i = 2; i <= 4; ++i) {
    world_.clock.Advance(0.01);
    world_.com1.input += frame(i);
    Pass();
    Pass();
    EXPECT_LE(world_.waiter.waits.back(), PaintThrottle::kInterval);
  }
  EXPECT_EQ(world_.painter.times.size(), paints) << "painted too often";
  EXPECT_EQ(world_.painter.shown.find("frame 4"), std::string::npos);
  // The wait ends when the interval of the last paint has passed.
  EXPECT_NEAR(world_.clock.now + world_.waiter.waits.back(),
              quiet_until + PaintThrottle::kInterval, 1e-9);
  world_.clock.Advance(world_.waiter.waits.back());
  Pass();
  ASSERT_EQ(world_.painter.times.size(), paints + 1);
  for (int i = 2; i <= 4; ++i) {
    EXPECT_NE(world_.painter.shown.find("frame " + std::to_string(i)),
              std::string::npos)
        << i;
  }

  // A key at once, within the interval of that paint.
  world_.clock.Advance(0.01);
  world_.keys.keys.push_back("H");
  Pass();
  Pass();
  EXPECT_EQ(world_.painter.times.size(), paints + 2);
  EXPECT_EQ(world_.painter.times.back(), world_.clock.now);
}

}  // namespace
}  // namespace hopstone
