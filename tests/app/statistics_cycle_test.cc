// SPDX-License-Identifier: GPL-2.0-or-later
// The statistics in the program's cycle, in the process on a fake clock: the
// metrics file at the start, every 10 seconds of the clock (headless, the
// cycle wakes for it) and at the orderly end, a failing write told once and
// its recovery once, and the report that SIGUSR1 asks for.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
#include "fake_world.h"
#include "prometheus_text.h"
#include "support/frames.h"

namespace hopstone {
namespace {

constexpr char kFailure[] =
    "cannot write metrics m.prom.tmp: No space left on device";

class StatisticsCycleTest : public testing::Test {
 protected:
  // The program without a painter (headless), at 100 s after midnight,
  // with port A in KISS mode and the alias RELAY; SIGTERM comes at `end`.
  ProgramIo Io(double end) {
    world_.clock.now = 100;
    world_.config = "COMPORTA 1\r\nPORTA 2\r\nMYALIAS RELAY\r\n";
    ProgramIo io = world_.Io();
    io.painter = nullptr;
    io.stop_signal = [this, end] { return world_.clock.now >= end ? 15 : 0; };
    io.take_report_request = [this] { return std::exchange(report_, false); };
    io.start_unix_seconds = 1767225600;
    io.write_metrics = [this](std::string_view text) -> std::string {
      written_at_.push_back(world_.clock.now);
      texts_.emplace_back(text);
      return failing_.count(written_at_.size()) ? kFailure : "";
    };
    return io;
  }

  FakeWorld world_;
  std::vector<double> written_at_;
  std::vector<std::string> texts_;
  // The writes (counted from 1) that fail.
  std::set<size_t> failing_;
  bool report_ = false;
};

TEST_F(StatisticsCycleTest, WritesMetricsAtTheStartEveryTenSecondsAndAtTheEnd) {
  world_.com1.input = OnWire(UiFrame("SRC", "APRS", {"RELAY"}, "hello"));
  Program program(Io(135));
  EXPECT_EQ(program.Run().exit_status, 0);
  // The stop comes with the wake at 140: the end writes then.
  EXPECT_EQ(written_at_, (std::vector<double>{100, 110, 120, 130, 140}));
  // Headless and idle, the cycle sleeps until the next write.
  for (double wait : world_.waiter.waits) EXPECT_LE(wait, 10);
  for (const std::string& text : texts_) {
    EXPECT_EQ(ParsePrometheusText(text).error, "") << text;
  }
  PrometheusText last = ParsePrometheusText(texts_.back());
  const std::string a0 = "{port=\"A\",subport=\"0\"}";
  EXPECT_EQ(last.Value("hopstone_frames_heard_total" + a0), 1);
  EXPECT_EQ(last.Value("hopstone_frames_repeated_total" + a0), 1);
  // The start-up frame and the repeat.
  EXPECT_EQ(last.Value("hopstone_frames_sent_total" + a0), 2);
  EXPECT_EQ(last.Value("hopstone_heard_stations"), 1);
  EXPECT_EQ(last.Value("hopstone_start_time_seconds"), 1767225600);
}

TEST_F(StatisticsCycleTest, SaysOnceThatMetricsFailAndOnceThatTheyWorkAgain) {
  failing_ = {2, 3, 4};
  Program program(Io(160));
  program.Run();
  ASSERT_EQ(written_at_.size(), 7u);
  std::vector<std::string> told;
  for (const std::string& line : world_.lines) {
    if (line.find("metrics") != std::string::npos) told.push_back(line);
  }
  EXPECT_EQ(told,
            (std::vector<std::string>{"00:01:50 " + std::string(kFailure) +
                                          ", trying again every 10 s",
                                      "00:02:20 metrics file written again"}));
}

TEST_F(StatisticsCycleTest, ReportAskedForShowsStatsThenHeard) {
  world_.com1.input = OnWire(UiFrame("SRC", "APRS", {"RELAY"}, "hello"));
  // Both passes in the same second.
  world_.waiter.time_passes = false;
  Program program(Io(1000));
  program.StartUp();
  ASSERT_TRUE(program.RunPass());
  size_t before = world_.lines.size();
  report_ = true;
  ASSERT_TRUE(program.RunPass());
  std::vector<std::string> lines(world_.lines.begin() + before,
                                 world_.lines.end());
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "00:01:40 STATS");
  EXPECT_EQ(lines[2].substr(0, 11), "A/0       1");
  EXPECT_EQ(lines[3].substr(0, 11), "ALL       1");
  EXPECT_EQ(lines[4],
            "00:01:40 HEARD 1 station heard directly, most recent first");
  EXPECT_EQ(lines[6].substr(0, 4), "SRC ");
  // Asked once, told once.
  before = world_.lines.size();
  ASSERT_TRUE(program.RunPass());
  EXPECT_EQ(world_.lines.size(), before);
}

}  // namespace
}  // namespace hopstone
