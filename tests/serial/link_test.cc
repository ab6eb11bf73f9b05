// SPDX-License-Identifier: GPL-2.0-or-later
#include "serial/link.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace hopstone {
namespace {

using Kind = LinkNotice::Kind;

// The cases give four values and leave the retry interval and the device flag at their defaults,
// so "every 5 s" and "connection to" in the first line pin those defaults too. Wording follows the
// count: 1 gives "1 frame", 0 and 17 give "frames", and a loss with 0 drops leaves the count out.
TEST(LinkNoticeLineTest, SaysWhatHappened) {
  struct Case {
    LinkNotice notice;
    const char* line;
  } cases[] = {
      {{Kind::kLost, "localhost:8001", "closed by peer", 0},
       "12:00:00 connection to localhost:8001 lost (closed by peer), "
       "retrying every 5 s"},
      {{Kind::kBack, "localhost:8001", "", 1},
       "12:00:00 connection to localhost:8001 back, 1 frame dropped "
       "meanwhile"},
      {{Kind::kBack, "[::1]:8001", "", 0},
       "12:00:00 connection to [::1]:8001 back, 0 frames dropped meanwhile"},
      {{Kind::kNotTaking, "localhost:8001", "", 0},
       "12:00:00 localhost:8001 does not read: frames to it are dropped"},
      {{Kind::kTakingAgain, "localhost:8001", "", 17},
       "12:00:00 localhost:8001 reads again, 17 frames dropped"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinkNoticeLine("12:00:00", c.notice), c.line);
  }
}

// The fifth value is the retry interval in seconds and the sixth marks a device, which drops the
// words "connection to". An empty reason leaves out the parentheses, and 2.5 keeps its fraction
// while 5 prints bare.
TEST(LinkNoticeLineTest, NamesADeviceByItsPathAndTellsWhatWasThrownAway) {
  struct Case {
    LinkNotice notice;
    const char* line;
  } cases[] = {
      {{Kind::kLost, "/dev/ttyUSB0", "Input/output error", 0, 5, true},
       "12:00:00 /dev/ttyUSB0 lost (Input/output error), retrying every 5 s"},
      {{Kind::kBack, "/dev/ttyUSB0", "", 3, 5, true},
       "12:00:00 /dev/ttyUSB0 back, 3 frames dropped meanwhile"},
      {{Kind::kNotTaking, "/dev/ttyUSB0", "", 0, 5, true},
       "12:00:00 /dev/ttyUSB0 does not read: frames to it are dropped"},
      // What waited, and what was refused while full, is counted at the loss.
      {{Kind::kLost, "tnc:8001", "closed by peer", 12, 5, false},
       "12:00:00 connection to tnc:8001 lost (closed by peer), 12 frames "
       "dropped, retrying every 5 s"},
      {{Kind::kLost, "tnc:8001", "", 1, 2.5, false},
       "12:00:00 connection to tnc:8001 lost, 1 frame dropped, retrying every "
       "2.5 s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinkNoticeLine("12:00:00", c.notice), c.line);
  }
}

// state_ points at the fixture's own console_ and channel_, so a test queues notices on the
// channel, calls HandleLinkNotices and reads the effects back from these members.
class HandleLinkNoticesTest : public testing::Test {
 protected:
  void SetUp() override {
    state_.console = &console_;
    state_.clock_text = "12:00:00";
    state_.ports[kPortA] = &channel_;
  }

  State state_;
  FakeConsole console_;
  FakeChannel channel_;
  PortReceiver receiver_;
};

TEST_F(HandleLinkNoticesTest, LostDropsTheHalfFrameAndBackSendsParameters) {
  state_.port_mode[kPortA] = kKissMode;
  // The explicit length 4 keeps the zero byte, which would otherwise end the string. With no
  // closing C0 the frame stays open, so the decoder still holds bytes when the loss arrives.
  for (char c : std::string("\xC0\x00\x82\xA0", 4)) receiver_.decoder.Feed(c);
  ASSERT_GT(receiver_.decoder.buffered(), 0u);
  channel_.notices = {{Kind::kLost, "tnc:8001", "closed by peer", 0}};
  EXPECT_TRUE(HandleLinkNotices(state_, kPortA, receiver_));
  EXPECT_EQ(receiver_.decoder.buffered(), 0u);
  // Nothing is sent at the loss; the parameters wait until the link is back.
  EXPECT_EQ(channel_.written, "");

  channel_.notices = {{Kind::kBack, "tnc:8001", "", 2}};
  EXPECT_TRUE(HandleLinkNotices(state_, kPortA, receiver_));
  // Three KISS frames, each with a command byte and a value between C0 bytes: commands 1, 2 and 3
  // carry 50, 63 and 10. A 0D follows each frame on this channel.
  EXPECT_EQ(channel_.written,
            Hex("C0 01 32 C0 0D C0 02 3F C0 0D C0 03 0A C0 0D"));
  // Each notice puts an empty line before its text, so two notices make four lines.
  EXPECT_EQ(console_.lines,
            (std::vector<std::string>{
                "",
                "12:00:00 connection to tnc:8001 lost (closed by peer), "
                "retrying every 5 s",
                "",
                "12:00:00 connection to tnc:8001 back, 2 frames dropped "
                "meanwhile"}));
  // With no new notice queued, the result is false.
  EXPECT_FALSE(HandleLinkNotices(state_, kPortA, receiver_));
}

// A TCP link gets the parameter frames without the 0D of a serial line.
class TcpChannel : public FakeChannel {
 public:
  bool EndsKissFramesWithCr() const override { return false; }
};

TEST_F(HandleLinkNoticesTest, BackOverTcpSendsParametersWithoutCr) {
  TcpChannel tcp;
  state_.ports[kPortA] = &tcp;
  state_.port_mode[kPortA] = kKissMode;
  tcp.notices = {{Kind::kBack, "tnc:8001", "", 0}};
  EXPECT_TRUE(HandleLinkNotices(state_, kPortA, receiver_));
  // The same three frames at four bytes each instead of five, 12 bytes in all.
  EXPECT_EQ(tcp.written, Hex("C0 01 32 C0 C0 02 3F C0 C0 03 0A C0"));
}

// Text from before the loss must not be joined to what arrives afterwards, so the partial line is
// cleared. The parameter frames belong to KISS mode, hence the empty output.
TEST_F(HandleLinkNoticesTest, TncModePortGetsNoParametersAndLosesItsLine) {
  state_.port_mode[kPortA] = kTncMode;
  receiver_.line = "half a li";
  channel_.notices = {{Kind::kLost, "tnc:8001", "", 0},
                      {Kind::kBack, "tnc:8001", "", 0}};
  EXPECT_TRUE(HandleLinkNotices(state_, kPortA, receiver_));
  EXPECT_EQ(receiver_.line, "");
  EXPECT_EQ(channel_.written, "");
}

// A channel that has dropped frames for sub-ports 0 and 5.
class DroppingChannel : public FakeChannel {
 public:
  // Adds its counts and answers true on every call, so the expected totals hold only if
  // HandleLinkNotices asks once per call.
  bool TakeDroppedFrames(SubPortCounts& dropped) override {
    dropped[0] += 2;
    dropped[5] += 1;
    return true;
  }
};

// Drops reach the statistics without a notice, so the result stays false even when the counts
// change.
TEST_F(HandleLinkNoticesTest, CountsTheFramesAKissPortDroppedAsNoNews) {
  for (PortMode mode : {kKissMode, kTncMode}) {
    // A fresh State for each mode keeps the KISS counts out of the TNC pass, which expects zeros.
    State state;
    DroppingChannel channel;
    state.ports[kPortB] = &channel;
    state.port_mode[kPortB] = mode;
    EXPECT_FALSE(HandleLinkNotices(state, kPortB, receiver_));
    bool kiss = mode == kKissMode;
    EXPECT_EQ(state.statistics.Get(kPortB, 0, Counter::kDropped), kiss ? 2 : 0);
    EXPECT_EQ(state.statistics.Get(kPortB, 5, Counter::kDropped), kiss ? 1 : 0);
    // The total of 3 is 2 + 1, so no other sub-port was credited.
    EXPECT_EQ(state.statistics.Total(Counter::kDropped), kiss ? 3 : 0);
  }
}

}  // namespace
}  // namespace hopstone
