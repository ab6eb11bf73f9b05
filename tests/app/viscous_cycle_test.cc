// SPDX-License-Identifier: GPL-2.0-or-later
// The polling cycle with held frames, on a fake clock that the wait moves
// on: a held frame leaves within 0.1 s of its time although the cycle
// sleeps, and nothing else waits for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
#include "fake_world.h"
#include "serial/kiss.h"
#include "support/frames.h"

namespace hopstone {
namespace {

// The wait moves the clock on by what the cycle asks for or, as poll()
// does, only up to the arrival of bytes on the port.
class ArrivingWaiter : public Waiter {
 public:
  ArrivingWaiter(FakeClock& clock, FakeChannel& channel)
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

TEST(ViscousCycleTest, HeldFrameLeavesOnTimeWhileTheCycleSleeps) {
  FakeWorld world;
  world.clock.now = 100.37;
  world.config =
      "MYCALL N0DIG-1\r\nMYALIAS WIDE1-1\r\nVISCOUS 5\r\nCOMPORTA 1\r\n"
      "PORTA 2\r\n";
  std::vector<std::pair<double, std::string>> writes;
  world.com1.on_write = [&](std::string_view bytes) {
    writes.emplace_back(world.clock.now, std::string(bytes));
  };
  const std::string held = UiFrame("SRC", "APRS", {"WIDE1-1"}, ">held");
  const std::string own = UiFrame("SRC", "APRS", {"N0DIG-1"}, ">own");
  world.com1.input = KissEncode(held);
  ArrivingWaiter waiter(world.clock, world.com1);
  waiter.arrivals.push_back({102.5, KissEncode(own)});

  // Headless: with nothing else due, the cycle sleeps to the held frame's
  // time.
  ProgramIo io = world.Io();
  io.painter = nullptr;
  io.waiter = &waiter;
  Program program(io);
  program.StartUp();
  for (int guard = 0; world.clock.now < 110 && guard < 1000; ++guard) {
    ASSERT_TRUE(program.RunPass());
  }

  auto sent_at = [&writes](const std::string& frame) {
    std::string wire = KissEncode(frame) + "\r";
    for (const auto& [time, bytes] : writes) {
      if (bytes == wire) return time;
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
  // It slept to the held frame's time, woken once in between by the own
  // call's frame, then to midnight: never to a second of its own.
  ASSERT_EQ(waiter.waits.size(), 3u);
  EXPECT_NEAR(waiter.waits[0], 5.0, 1e-6);
  EXPECT_NEAR(waiter.waits[1], 105.37 - 102.5, 1e-6);
}

}  // namespace
}  // namespace hopstone
