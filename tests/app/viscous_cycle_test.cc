// The polling cycle with held frames, on a fake clock that the fake wait
// moves on: a held frame leaves within 0.1 s of its time although the cycle
// sleeps, and nothing else waits for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "fakes.h"
#include "serial/kiss.h"
#include "support/station.h"

namespace hopstone {
namespace {

class FakeClock : public Clock {
 public:
  double SecondsSinceMidnight() override { return now; }
  double now = 0;
};

// A KISS port that notes the time of each write.
class TimedChannel : public FakeChannel {
 public:
  explicit TimedChannel(const FakeClock& clock) : clock_(clock) {}
  void Write(std::string_view bytes) override {
    FakeChannel::Write(bytes);
    timed_writes.push_back({clock_.now, std::string(bytes)});
  }
  struct TimedWrite {
    double time;
    std::string bytes;
  };
  std::vector<TimedWrite> timed_writes;

 private:
  const FakeClock& clock_;
};

class OneChannelOpener : public PortOpener {
 public:
  explicit OneChannelOpener(ByteChannel& channel) : channel_(channel) {}
  ByteChannel* Open(int, int, const std::string&) override { return &channel_; }
  void CloseAll() noexcept override {}

 private:
  ByteChannel& channel_;
};

// The wait moves the clock on by what the cycle asks for, or, as poll()
// does, only up to the arrival of bytes on the port.
class ClockWaiter : public Waiter {
 public:
  ClockWaiter(FakeClock& clock, FakeChannel& channel)
      : clock_(clock), channel_(channel) {}
  void Wait(double seconds) override {
    waits.push_back(seconds);
    double until = clock_.now + seconds;
    if (!arrivals.empty() && arrivals.front().first <= until) {
      clock_.now = std::max(clock_.now, arrivals.front().first);
      channel_.input += arrivals.front().second;
      arrivals.erase(arrivals.begin());
      return;
    }
    clock_.now = until;
  }
  // Bytes and the time they arrive, in the order of time.
  std::vector<std::pair<double, std::string>> arrivals;
  std::vector<double> waits;

 private:
  FakeClock& clock_;
  FakeChannel& channel_;
};

// No key until the clock reaches `end`, then F10.
class KeysUntil : public KeySource {
 public:
  KeysUntil(const FakeClock& clock, double end) : clock_(clock), end_(end) {}
  std::string ReadKey() override {
    return clock_.now >= end_ ? std::string("\0\x44", 2) : std::string();
  }

 private:
  const FakeClock& clock_;
  double end_;
};

TEST(ViscousCycleTest, HeldFrameLeavesOnTimeWhileTheCycleSleeps) {
  FakeClock clock;
  clock.now = 100.37;
  TimedChannel port(clock);
  OneChannelOpener opener(port);
  ClockWaiter waiter(clock, port);
  KeysUntil keys(clock, 110);
  const std::string held = UiFrame("SRC", "APRS", {"WIDE1-1"}, ">held");
  const std::string own = UiFrame("SRC", "APRS", {"N0DIG-1"}, ">own");
  port.input = KissEncode(held);
  waiter.arrivals.push_back({102.5, KissEncode(own)});

  ProgramIo io;
  io.clock = &clock;
  io.keys = &keys;
  io.opener = &opener;
  io.waiter = &waiter;
  io.wait_for_key = false;
  io.read_config = [] {
    return std::string(
        "MYCALL N0DIG-1\r\nMYALIAS WIDE1-1\r\nVISCOUS 5\r\nCOMPORTA 1\r\n"
        "PORTA 2\r\n");
  };
  Program program(io);
  ProgramEnd end = program.Run();
  ASSERT_EQ(end.exit_status, 0) << end.reason;

  auto sent_at = [&port](const std::string& frame) {
    std::string wire = KissEncode(frame) + "\r";
    for (const TimedChannel::TimedWrite& write : port.timed_writes) {
      if (write.bytes == wire) return write.time;
    }
    return -1.0;
  };
  std::string held_out = held;
  held_out.replace(16, 7, Address("N0DIG-1*", true));
  std::string own_out = own;
  own_out.replace(16, 7, Address("N0DIG-1*", true));
  // The frame for the own call went at once, while the other was held.
  EXPECT_NEAR(sent_at(own_out), 102.5, 1e-9);
  double held_time = sent_at(held_out);
  EXPECT_GE(held_time, 105.37 - 1e-9);
  EXPECT_LE(held_time, 105.37 + 0.1);
  // The cycle slept in between, never longer than to the next second.
  for (double wait : waiter.waits) EXPECT_LE(wait, 1.0 + 1e-9);
  EXPECT_GT(waiter.waits.size(), 9u);
}

}  // namespace
}  // namespace hopstone
