// SPDX-License-Identifier: GPL-2.0-or-later
// The whole outside world of the program in memory, for running its start-up
// and its cycle pass by pass: a clock that moves only when the test moves it
// (or while the program waits), keys queued by the test, serial ports 1 and
// 2 as fake channels, a painter that notes the time and the rows of every
// paint and a
// waiter that lets the time it was asked for pass at once.
#ifndef HOPSTONE_TESTS_FAKE_WORLD_H_
#define HOPSTONE_TESTS_FAKE_WORLD_H_

#include <array>
#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "base/failure.h"
#include "base/io.h"
#include "fakes.h"
#include "serial/kiss.h"

namespace hopstone {

inline constexpr double kSecondsPerDay = 86400;

class FakeClock : public Clock {
 public:
  double SecondsSinceMidnight() override { return now; }
  double MonotonicSeconds() override { return monotonic ? *monotonic : now; }
  // Moves the time on, past midnight to the next day's seconds.
  void Advance(double seconds) {
    now = std::fmod(now + seconds, kSecondsPerDay);
    if (monotonic) *monotonic += seconds;
  }

  double now = 0;
  // A clock of its own that is never set, for a test that sets the time of
  // day; none: the time of day.
  std::optional<double> monotonic;
};

class FakeKeys : public KeySource {
 public:
  std::string ReadKey() override {
    if (keys.empty()) return {};
    std::string key = keys.front();
    keys.pop_front();
    return key;
  }

  std::deque<std::string> keys;
};

// Serves serial ports 1 and 2 as the two channels it is given; closing only
// counts.
class FakePortOpener : public PortOpener {
 public:
  FakePortOpener(ByteChannel& com1, ByteChannel& com2)
      : channels_{&com1, &com2} {}
  ByteChannel* Open(int com_number, int) override {
    if (com_number != 1 && com_number != 2)
      throw Failure(kBadFileName, "no such fake port");
    opened.push_back(com_number);
    return channels_[static_cast<size_t>(com_number - 1)];
  }
  void CloseAll() noexcept override { ++closes; }

  std::vector<int> opened;
  int closes = 0;

 private:
  std::array<ByteChannel*, 2> channels_;
};

class FakePainter : public Painter {
 public:
  explicit FakePainter(FakeClock& clock) : clock_(clock) {}
  void Paint(const Screen& screen) override {
    times.push_back(clock_.now);
    shown.clear();
    for (int row = 1; row <= kScreenRows; ++row) shown += screen.Row(row);
  }

  // The clock's time at every paint, and the 25 rows the last one showed.
  std::vector<double> times;
  std::string shown;

 private:
  FakeClock& clock_;
};

// With `time_passes` the clock moves on by what the program asked to wait.
class FakeWaiter : public Waiter {
 public:
  explicit FakeWaiter(FakeClock& clock) : clock_(clock) {}
  // A wait while bytes are waiting to be read ends at once, as poll does.
  void Wait(double seconds) override {
    if (input_waiting && input_waiting()) {
      ++ended_at_once;
      return;
    }
    waits.push_back(seconds);
    if (time_passes) clock_.Advance(seconds);
  }

  std::vector<double> waits;
  int ended_at_once = 0;
  bool time_passes = true;
  std::function<bool()> input_waiting;

 private:
  FakeClock& clock_;
};

// Everything a Program needs, with HOPSTONE.INI as `config` and every monitor
// line kept in `lines`.
// The KISS frames that a fake port got since the last call, taken out of it;
// the decoder keeps a frame not yet ended for the next call.
inline std::vector<std::string> TakeFrames(FakeChannel& port,
                                           KissDecoder& decoder) {
  std::vector<std::string> frames;
  for (char c : port.written) {
    if (decoder.Feed(c)) frames.push_back(decoder.frame());
  }
  port.written.clear();
  return frames;
}

class FakeWorld {
 public:
  FakeWorld() {
    waiter.input_waiting = [this] {
      return !com1.input.empty() || !com2.input.empty();
    };
  }
  FakeWorld(const FakeWorld&) = delete;
  FakeWorld& operator=(const FakeWorld&) = delete;

  ProgramIo Io() {
    ProgramIo io;
    io.clock = &clock;
    io.keys = &keys;
    io.opener = &opener;
    io.painter = &painter;
    io.waiter = &waiter;
    io.read_config = [this] { return config; };
    io.wait_for_key = false;
    io.monitor_line = [this](std::string_view line, bool) {
      lines.emplace_back(line);
    };
    return io;
  }

  FakeClock clock;
  FakeKeys keys;
  FakeChannel com1;
  FakeChannel com2;
  FakePortOpener opener{com1, com2};
  FakePainter painter{clock};
  FakeWaiter waiter{clock};
  std::string config;
  std::vector<std::string> lines;
};

}  // namespace hopstone

#endif  // HOPSTONE_TESTS_FAKE_WORLD_H_
