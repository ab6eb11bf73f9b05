// SPDX-License-Identifier: GPL-2.0-or-later
// The program's own cycle in the process: a real port over a socket pair
// whose writes go through a scripted write, so a test sees how many writes a
// pass makes and that no byte is lost or doubled when the descriptor answers
// EINTR, EAGAIN or a short count.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/e2e_station.h"
#include "app/program.h"
#include "digi/identity.h"
#include "platform/fd_channel.h"
#include "scripted_write.h"

namespace hopstone {
namespace {

using e2e::Frame;
using e2e::kOwnHeader;
using e2e::kParameters;
using e2e::OnWire;
using e2e::RepeatedThroughAlias;

class FixedClock : public Clock {
 public:
  double SecondsSinceMidnight() override { return 43200.25; }
};

class NoKeys : public KeySource {
 public:
  std::string ReadKey() override { return {}; }
};

class NoWait : public Waiter {
 public:
  void Wait(double) override {}
};

// Serial port 1 is one end of a socket pair, written through the script.
class PairPort : public FdChannel {
 public:
  explicit PairPort(int fd)
      : FdChannel("pair", "pair", /*device=*/true, 5, ScriptedWrite::Call) {
    fd_.Reset(fd);
  }
};

class PairOpener : public PortOpener {
 public:
  explicit PairOpener(int fd) : fd_(fd) {}
  ByteChannel* Open(int, int) override {
    port_ = std::make_unique<PairPort>(fd_);
    return port_.get();
  }
  void CloseAll() noexcept override { port_.reset(); }

 private:
  int fd_;
  std::unique_ptr<PairPort> port_;
};

class ProgramPassTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair_), 0);
    opener_ = std::make_unique<PairOpener>(pair_[0]);
    io_.clock = &clock_;
    io_.keys = &keys_;
    io_.opener = opener_.get();
    io_.waiter = &wait_;
    io_.wait_for_key = false;
    io_.read_config = [] {
      return std::string("COMPORTA 1\r\nPORTA 2\r\nMYALIAS RELAY\r\n");
    };
  }
  void TearDown() override { ::close(pair_[1]); }

  // Runs the program until `done` holds (or 1000 passes), then stops it as
  // SIGTERM does; returns the number of passes.
  int RunUntil(const std::function<bool()>& done) {
    int passes = 0;
    io_.stop_signal = [&] { return ++passes > 1000 || done() ? 15 : 0; };
    Program program(io_);
    EXPECT_EQ(program.Run().exit_status, 0);
    return passes;
  }

  int pair_[2];
  FixedClock clock_;
  NoKeys keys_;
  NoWait wait_;
  std::unique_ptr<PairOpener> opener_;
  ProgramIo io_;
};

const std::string kStartup =
    kOwnHeader + std::string(kStartupText) + "\r" + "\xC0";

// A burst of distinct frames through the alias, and what it is relayed as.
std::string Burst(int count, std::string* relayed) {
  std::string burst;
  for (int i = 0; i < count; ++i) {
    std::string frame =
        Frame(0, "APRS", "SRC", {"RELAY"}, "burst " + std::to_string(i));
    burst += OnWire(frame);
    *relayed += OnWire(RepeatedThroughAlias(frame));
  }
  return burst;
}

TEST_F(ProgramPassTest, APassWritesEachPortOnceForABurst) {
  ScriptedWrite::Reset();
  std::string relayed;
  std::string burst = Burst(40, &relayed);
  ASSERT_LT(burst.size(), kTurnBytes);
  ASSERT_EQ(::write(pair_[1], burst.data(), burst.size()),
            static_cast<ssize_t>(burst.size()));
  RunUntil([] { return ScriptedWrite::calls >= 2; });
  // One write at the end of the start-up, one for the pass that took the
  // burst.
  EXPECT_EQ(ScriptedWrite::calls, 2);
  EXPECT_EQ(ScriptedWrite::taken, kParameters + OnWire(kStartup) + relayed);
}

TEST_F(ProgramPassTest, NoByteIsLostOrDoubledWhenTheDeviceTakesLittle) {
  ScriptedWrite::Reset({{WriteAnswer::kInterrupted},
                        {WriteAnswer::kTake, 7},
                        {WriteAnswer::kWouldBlock},
                        {WriteAnswer::kTake, 1},
                        {WriteAnswer::kInterrupted},
                        {WriteAnswer::kTake, 100},
                        {WriteAnswer::kWouldBlock},
                        {WriteAnswer::kTake, 3}});
  std::string relayed;
  std::string burst = Burst(40, &relayed);
  ASSERT_EQ(::write(pair_[1], burst.data(), burst.size()),
            static_cast<ssize_t>(burst.size()));
  const std::string expected = kParameters + OnWire(kStartup) + relayed;
  RunUntil([&] { return ScriptedWrite::taken.size() >= expected.size(); });
  EXPECT_EQ(ScriptedWrite::taken, expected);
}

// A port that floods gets a bounded turn per pass: its frames wait in the
// device while the pass goes on to the clock and the stop request.
TEST_F(ProgramPassTest, AFloodIsReadInBoundedTurns) {
  ScriptedWrite::Reset();
  std::string relayed;
  std::string burst = Burst(400, &relayed);
  ASSERT_GT(burst.size(), 3 * kTurnBytes);
  ASSERT_EQ(::write(pair_[1], burst.data(), burst.size()),
            static_cast<ssize_t>(burst.size()));
  int passes = RunUntil([&] {
    return ScriptedWrite::taken.size() >=
           kParameters.size() + OnWire(kStartup).size() + relayed.size();
  });
  EXPECT_GT(passes, 3);
  EXPECT_EQ(ScriptedWrite::taken, kParameters + OnWire(kStartup) + relayed);
}

// A clock that the waits move on: each wait lasts as long as asked.
class WaitedClock : public Clock, public Waiter {
 public:
  double SecondsSinceMidnight() override { return now; }
  void Wait(double seconds) override {
    waits.push_back(seconds);
    now += seconds;
  }
  double now = 43200.25;
  std::vector<double> waits;
};

class NullPainter : public Painter {
 public:
  void Paint(const Screen&) override {}
};

// Headless, with nothing held, the cycle sleeps to the identification; with
// a screen it wakes every second for the clock.
TEST_F(ProgramPassTest, SleepsToTheNextDeadline) {
  for (bool console : {false, true}) {
    ScriptedWrite::Reset();
    WaitedClock clock;
    NullPainter painter;
    io_.clock = &clock;
    io_.waiter = &clock;
    io_.painter = console ? &painter : nullptr;
    io_.read_config = [] {
      return std::string("COMPORTA 1\r\nPORTA 2\r\nB 600\r\nHOLD 5\r\n");
    };
    RunUntil([&] { return clock.now > 44000; });
    double longest = *std::max_element(clock.waits.begin(), clock.waits.end());
    if (console) {
      EXPECT_LE(longest, 1.0);
    } else {
      // The start-up frame is held 5 s; then the next wait ends at the
      // identification of 43800, and the one after that at 44400.
      EXPECT_LT(clock.waits.size(), 20u);
      EXPECT_GT(longest, 500);
      double at = 43200.25;
      bool reached = false;
      for (double wait : clock.waits) {
        at += wait;
        reached |= std::abs(at - 43800) < 1e-6;
      }
      EXPECT_TRUE(reached);
    }
  }
}

}  // namespace
}  // namespace hopstone
