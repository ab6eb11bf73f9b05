// SPDX-License-Identifier: GPL-2.0-or-later
// The bounded output queues of the ports and the line outputs, through a
// raw write that answers EINTR, EAGAIN, short counts and failures.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "platform/fd_channel.h"
#include "platform/line_sink.h"
#include "platform/output_queue.h"
#include "scripted_write.h"
#include "support/frames.h"

namespace hopstone {
namespace {

using Answer = WriteAnswer;
using Kind = LinkNotice::Kind;

std::string Unit(int n) {
  return "frame " + std::to_string(n) +
         std::string(static_cast<size_t>(n % 7), '.') + "\n";
}

TEST(OutputQueueTest, NoByteIsLostOrDoubledWhateverTheWriteAnswers) {
  const std::vector<std::vector<Answer>> scripts = {
      {},
      {{Answer::kInterrupted}, {Answer::kInterrupted}},
      {{Answer::kWouldBlock}, {Answer::kTake, 1}, {Answer::kWouldBlock}},
      {{Answer::kTake, 3},
       {Answer::kInterrupted},
       {Answer::kTake, 5},
       {Answer::kWouldBlock},
       {Answer::kTake, 1},
       {Answer::kTake, 2}},
  };
  for (const auto& script : scripts) {
    ScriptedWrite::Reset(script);
    OutputQueue queue(4096);
    std::string expected;
    for (int i = 0; i < 50; ++i) {
      ASSERT_TRUE(queue.Add(Unit(i)));
      expected += Unit(i);
      if (i % 10 == 9) {
        EXPECT_EQ(queue.Flush(3, ScriptedWrite::Call), 0);
      }
    }
    for (int flush = 0; flush < 100 && !queue.empty(); ++flush) {
      EXPECT_EQ(queue.Flush(3, ScriptedWrite::Call), 0);
    }
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(ScriptedWrite::taken, expected) << script.size();
  }
}

TEST(OutputQueueTest, RefusesWholeUnitsBeyondItsBoundAndCountsHalfSentOnes) {
  ScriptedWrite::Reset({{Answer::kTake, 4}, {Answer::kFail, EIO}});
  OutputQueue queue(20);
  EXPECT_TRUE(queue.Add("0123456789"));
  EXPECT_TRUE(queue.Add("abcdefghij"));
  EXPECT_FALSE(queue.Add("x"));
  EXPECT_EQ(queue.size(), 20u);
  EXPECT_EQ(queue.Flush(3, ScriptedWrite::Call), 0);
  EXPECT_TRUE(queue.HalfSent());
  EXPECT_EQ(queue.Flush(3, ScriptedWrite::Call), EIO);
  EXPECT_EQ(queue.Clear(), 2u);  // the half-sent unit counts
  EXPECT_EQ(ScriptedWrite::taken, "0123");
}

// A port over one end of a socket pair, written through the scripted write.
class ScriptedChannel : public FdChannel {
 public:
  explicit ScriptedChannel(int fd)
      : FdChannel("/dev/ttyUSB0", "/dev/ttyUSB0", /*device=*/true,
                  /*retry_seconds=*/0, ScriptedWrite::Call) {
    fd_.Reset(fd);
  }
  ~ScriptedChannel() override {
    if (other_end_ >= 0) ::close(other_end_);
  }
  // The device is there again at once.
  void Retry() override {
    int pair[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair);
    other_end_ = pair[1];
    fd_.Reset(pair[0]);
    Up();
  }

 private:
  int other_end_ = -1;
};

class FdChannelTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair_), 0);
    channel_ = std::make_unique<ScriptedChannel>(pair_[0]);
  }
  void TearDown() override { ::close(pair_[1]); }
  std::vector<LinkNotice> Notices() {
    std::vector<LinkNotice> notices;
    while (auto notice = channel_->TakeNotice()) notices.push_back(*notice);
    return notices;
  }

  int pair_[2];
  std::unique_ptr<ScriptedChannel> channel_;
};

TEST_F(FdChannelTest, ABurstGoesOutInOneWrite) {
  ScriptedWrite::Reset();
  std::string expected;
  for (int i = 0; i < 30; ++i) {
    channel_->Write(Unit(i));
    expected += Unit(i);
  }
  EXPECT_EQ(ScriptedWrite::calls, 0) << "Write only queues";
  channel_->Flush();
  EXPECT_EQ(ScriptedWrite::calls, 1);
  EXPECT_EQ(ScriptedWrite::taken, expected);
  channel_->Flush();
  EXPECT_EQ(ScriptedWrite::calls, 1) << "nothing pending, no write";
}

TEST_F(FdChannelTest,
       PeerThatTakesNothingCostsTheBoundAndGetsWholeFramesLater) {
  std::vector<Answer> blocked(100, {Answer::kWouldBlock});
  ScriptedWrite::Reset(blocked);
  const std::string frame(1000, 'f');
  int written = 0;
  while (Notices().empty()) {
    ASSERT_LT(written, 1000);
    channel_->Write(frame);
    channel_->Flush();
    ++written;
    EXPECT_LE(channel_->queued(), FdChannel::kMaxQueued);
  }
  for (int i = 0; i < 9; ++i) channel_->Write(frame);
  // It reads again: first what waited, then the drops are told.
  for (int i = 0; i < 200 && channel_->queued() > 0; ++i) channel_->Flush();
  std::vector<LinkNotice> notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, Kind::kTakingAgain);
  EXPECT_EQ(notices[0].dropped, 10u);
  EXPECT_EQ(ScriptedWrite::taken, std::string((written - 1) * 1000u, 'f'));
}

TEST_F(FdChannelTest, LostLinkCountsWhatWaitedAndWhatCameWhileDown) {
  ScriptedWrite::Reset({{Answer::kTake, 10}, {Answer::kFail, EIO}});
  for (int i = 0; i < 3; ++i) channel_->Write(Unit(i));
  channel_->Flush();
  channel_->Flush();  // EIO: the device is gone
  EXPECT_FALSE(channel_->connected());
  channel_->Write("while down");
  channel_->Write("while down");
  char buffer[16];
  EXPECT_EQ(channel_->Read(buffer, sizeof buffer), 0u);  // opened again
  EXPECT_TRUE(channel_->connected());
  std::vector<LinkNotice> notices = Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].kind, Kind::kLost);
  EXPECT_EQ(notices[0].reason, "Input/output error");
  EXPECT_EQ(notices[0].dropped, 2u);  // the half-sent frame and the next
  EXPECT_TRUE(notices[0].device);
  EXPECT_EQ(notices[1].kind, Kind::kBack);
  EXPECT_EQ(notices[1].dropped, 2u);
}

TEST_F(FdChannelTest, CountsTheKissFramesItDropsByTheSubPortTheyWereFor) {
  ScriptedWrite::Reset({{Answer::kWouldBlock}, {Answer::kFail, EIO}});
  auto frame = [](int sub_port, size_t size) {
    return OnWire(UiFrame("SRC", "APRS", {}, std::string(size, 'x'),
                          static_cast<char>(sub_port << 4)));
  };
  channel_->WriteFrame(frame(1, 10), 1);
  // Neither a parameter frame nor a line of a TNC-mode port is counted.
  channel_->Write(Hex("C0 01 32 C0 0D"));
  channel_->Write("a line\n\r");
  // The command byte of sub-port 12 is C0, which travels escaped.
  uint64_t queued = 0;
  uint64_t refused = 0;
  while (refused < 3) {
    size_t before = channel_->queued();
    channel_->WriteFrame(frame(12, 1000), 12);
    ++(channel_->queued() > before ? queued : refused);
  }
  channel_->Flush();  // takes nothing
  channel_->Flush();  // EIO: the link is lost with what waited
  channel_->WriteFrame(frame(15, 10), 15);
  SubPortCounts expected{};
  expected[1] = 1;
  expected[12] = queued + refused;
  expected[15] = 1;
  SubPortCounts dropped{};
  EXPECT_TRUE(channel_->TakeDroppedFrames(dropped));
  EXPECT_EQ(dropped, expected);
  EXPECT_FALSE(channel_->TakeDroppedFrames(dropped));
  EXPECT_EQ(dropped, expected);
}

// A frame built in the channel's own buffer is queued, refused, dropped and
// counted exactly as the same bytes given to WriteFrame.
TEST(FdChannelFrameBufferTest, BuildsFramesInPlaceAsWriteFrameTakesThem) {
  int pairs[2][2];
  for (auto& pair : pairs) {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
  }
  ScriptedChannel given(pairs[0][0]);
  ScriptedChannel built(pairs[1][0]);
  auto frame = [](int step) {
    return OnWire(UiFrame("SRC", "APRS", {},
                          std::string(static_cast<size_t>(step % 7) * 300, 'x'),
                          static_cast<char>((step % 16) << 4)));
  };
  auto both = [&](int step) {
    const std::string wire = frame(step);
    given.WriteFrame(wire, step % 16);
    if (std::string* buffer = built.FrameBuffer()) {
      buffer->append(wire);
      built.FrameBuilt(step % 16);
    } else {
      built.WriteFrame(wire, step % 16);
    }
  };
  auto notices = [](ScriptedChannel& channel) {
    std::vector<std::pair<int, uint64_t>> all;
    while (auto notice = channel.TakeNotice()) {
      all.emplace_back(static_cast<int>(notice->kind), notice->dropped);
    }
    return all;
  };
  auto same = [&](int step) {
    EXPECT_EQ(built.queued(), given.queued()) << step;
    EXPECT_EQ(built.connected(), given.connected()) << step;
    EXPECT_EQ(notices(built), notices(given)) << step;
    SubPortCounts dropped_given{};
    SubPortCounts dropped_built{};
    EXPECT_EQ(built.TakeDroppedFrames(dropped_built),
              given.TakeDroppedFrames(dropped_given))
        << step;
    EXPECT_EQ(dropped_built, dropped_given) << step;
  };
  // Filled past the bound while the peer takes nothing, then the link is
  // lost with what waited, frames come while it is down, and it is back.
  ScriptedWrite::Reset();
  int step = 0;
  for (; step < 80; ++step) {
    both(step);
    same(step);
  }
  EXPECT_GE(given.queued(), FdChannel::kMaxQueued - 2000);
  ScriptedWrite::Reset({{Answer::kTake, 5000}, {Answer::kTake, 5000}});
  given.Flush();
  built.Flush();
  EXPECT_EQ(ScriptedWrite::taken.substr(0, 5000),
            ScriptedWrite::taken.substr(5000));
  for (; step < 90; ++step) {
    both(step);
    same(step);
  }
  ScriptedWrite::Reset({{Answer::kFail, EIO}, {Answer::kFail, EIO}});
  given.Flush();
  built.Flush();
  same(step);
  for (; step < 95; ++step) {
    both(step);
    same(step);
  }
  char buffer[16];
  given.Read(buffer, sizeof buffer);
  built.Read(buffer, sizeof buffer);
  for (; step < 100; ++step) {
    both(step);
    same(step);
  }
  ScriptedWrite::Reset({{Answer::kTake, 1 << 20}, {Answer::kTake, 1 << 20}});
  given.Flush();
  const std::string given_taken = ScriptedWrite::taken;
  ScriptedWrite::Reset({{Answer::kTake, 1 << 20}});
  built.Flush();
  EXPECT_EQ(ScriptedWrite::taken, given_taken);
  EXPECT_FALSE(given_taken.empty());
  same(step);
  for (int k = 0; k < 2; ++k) ::close(pairs[k][1]);
}

// A pipe for a sink to write to: the writes go to the scripted call, but
// the sink treats it as a reader's (not written through like a file).
class Pipe {
 public:
  Pipe() {
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int write_end() const { return fds_[1]; }

 private:
  int fds_[2];
};

TEST(LineSinkTest, FailedWritesCostWholeLinesAndOneLineSaysHowMany) {
  // The disk is full twice: the line about the first loss fails as well.
  ScriptedWrite::Reset(
      {{Answer::kTake, 5}, {Answer::kFail, ENOSPC}, {Answer::kFail, ENOSPC}});
  LineSink sink("log test.log", /*stamped=*/false);
  Pipe pipe;
  sink.Attach(pipe.write_end(), /*owned=*/false);
  sink.SetWriteCall(ScriptedWrite::Call);
  sink.Append("first line");
  sink.Append("second \\ and \x1B");
  sink.Flush();  // 5 bytes
  sink.Flush();  // full disk
  sink.Append("   ");
  sink.Append("third");
  sink.Flush();  // full again
  sink.Append("fourth");
  sink.Flush();
  EXPECT_EQ(ScriptedWrite::taken,
            "first\n3 lines lost: log test.log could not be written: No space "
            "left on device\nfourth\n");
  EXPECT_EQ(sink.lost(), 0u);
}

TEST(LineSinkTest, LinesBeyondTheBoundAreDroppedAndCounted) {
  const std::string line(99, 'l');
  const size_t fit = LineSink::kMaxQueued / 100;
  std::vector<Answer> blocked(fit + 5, {Answer::kWouldBlock});
  ScriptedWrite::Reset(blocked);
  LineSink sink("stdout", /*stamped=*/false);
  Pipe pipe;
  sink.Attach(pipe.write_end(), /*owned=*/false);
  sink.SetWriteCall(ScriptedWrite::Call);
  for (size_t i = 0; i < fit + 5; ++i) {
    sink.Append(line);
    sink.Flush();
  }
  EXPECT_EQ(sink.lost(), 5u);
  sink.Flush();
  sink.Append("after");
  sink.Flush();
  std::string expected;
  for (size_t i = 0; i < fit; ++i) expected += line + "\n";
  expected += "5 lines lost: stdout was not read\nafter\n";
  EXPECT_TRUE(ScriptedWrite::taken == expected)
      << ScriptedWrite::taken.size() << " bytes, ending "
      << ScriptedWrite::taken.substr(ScriptedWrite::taken.size() - 60);
}

// The line about lost lines is escaped as every other line: a log's name
// may hold any byte.
TEST(LineSinkTest, TheLineAboutLostLinesIsEscapedToo) {
  ScriptedWrite::Reset({{Answer::kFail, ENOSPC}});
  LineSink sink("log\n\x1B[2J.log", /*stamped=*/false);
  Pipe pipe;
  sink.Attach(pipe.write_end(), /*owned=*/false);
  sink.SetWriteCall(ScriptedWrite::Call);
  sink.Append("lost");
  sink.Flush();
  sink.Append("after");
  sink.Flush();
  EXPECT_EQ(ScriptedWrite::taken,
            "1 line lost: log\\x0A\\x1B[2J.log could not be written: No "
            "space left on device\nafter\n");
}

}  // namespace
}  // namespace hopstone
