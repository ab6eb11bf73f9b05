// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/intake.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ax25/monitor_line.h"
#include "digi/duplicates.h"
#include "support/station.h"

namespace hopstone {
namespace {

// Feeds frames to a station and follows them through intake. A frame with 03 F0 is shown, copied
// as a monitor line to ports in TNC mode and counted by sub-port, then repeated if its path calls
// for it; a repeat is shown and copied in its turn. The work is done when Receive returns, so the
// tests compare the console, the fake ports and the counters right after the call.
class IntakeFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    station_.ConfigureExampleStation({{kPortAMask, "2"}});
  }
  State& state() { return station_.state; }
  // Sums the counters of all sub-ports, so that a total of 1 beside the expected counter also
  // rules out a count in the wrong place.
  double Counted() const {
    double total = 0;
    for (double counter : station_.state.sub_port_counters) total += counter;
    return total;
  }

  Station station_;
};

TEST_F(IntakeFrameTest, DropsFrameWithoutControlAndPid) {
  // Both ports would take a monitor line in this mode, so no write on either shows that the frame
  // was dropped before the copying.
  state().port_mode = {kTncMode, kTncMode};
  std::string frame = UiFrame("SRC", "APRS", {"RELAY"}, "hi");
  frame.replace(frame.find("\x03\xF0"), 2, "\x03\xF1");
  station_.Receive(frame);
  EXPECT_TRUE(station_.console.transcript.empty());
  EXPECT_EQ(station_.port_a.writes + station_.port_b.writes, 0);
  EXPECT_EQ(Counted(), 0);
  EXPECT_TRUE(station_.transmitter.handed.empty());
}

TEST_F(IntakeFrameTest, ShowsCopiesAndCountsFrameWithoutDigipeaters) {
  state().port_mode = {kKissMode, kTncMode};
  station_.Receive(UiFrame("SRC", "APRS", {}, "hi", '\x10'));
  EXPECT_EQ(station_.console.lines,
            (std::vector<std::string>{"", " IN:SRC>APRS/1:hi"}));
  EXPECT_EQ(station_.port_a.written, "");
  EXPECT_EQ(station_.port_b.written, "SRC>APRS/1:hi\n\r");
  EXPECT_EQ(station_.port_b.writes, 1);
  EXPECT_EQ(state().sub_port_counters[1], 1);
  EXPECT_EQ(Counted(), 1);
  EXPECT_TRUE(station_.transmitter.handed.empty());
}

TEST_F(IntakeFrameTest, CountsByHighNibbleOfCommandByte) {
  // The low nibble has no say: 1F counts on sub-port 1 and 5A on 5. F0 is negative where char is
  // signed, so it has to be taken as unsigned to reach 15.
  const std::vector<std::pair<char, int>> cases = {
      {'\x00', 0}, {'\x10', 1}, {'\x1F', 1}, {'\x5A', 5}, {'\xF0', 15}};
  for (const auto& [command, sub_port] : cases) {
    state().sub_port_counters = {};
    station_.Receive(UiFrame("SRC", "APRS", {"DIGIA"}, "x", command));
    EXPECT_EQ(state().sub_port_counters[sub_port], 1) << int{command};
    EXPECT_EQ(Counted(), 1);
  }
}

TEST_F(IntakeFrameTest, CopiesMonitorLineToTncModePortsOnly) {
  struct Case {
    PortMode mode_a;
    PortMode mode_b;
    bool to_a;
    bool to_b;
  };
  const std::vector<Case> cases = {{kKissMode, kTncMode, false, true},
                                   {kKissMode, kKissMode, false, false},
                                   {kTncMode, kKissMode, true, false},
                                   {kTncMode, kTncMode, true, true},
                                   {kTncMode, kNotOpen, true, false}};
  const std::string line = "SRC>APRS,DIGIA/0:hi\n\r";
  for (const Case& c : cases) {
    station_.port_a.written.clear();
    station_.port_b.written.clear();
    state().port_mode = {c.mode_a, c.mode_b};
    station_.Receive(UiFrame("SRC", "APRS", {"DIGIA"}, "hi"));
    EXPECT_EQ(station_.port_a.written, c.to_a ? line : "");
    EXPECT_EQ(station_.port_b.written, c.to_b ? line : "");
  }
}

// A terminal on a TNC-mode port gets one line for each frame: a CR or LF in
// the information would make a second line that an APRS client takes for a
// frame heard from another station, and control bytes would reach the
// terminal. The line ends at the first of them and 00 to 1B are written as
// '.'; 1C and above (Mic-E positions) stay as they are.
TEST_F(IntakeFrameTest, TncModeLinesHoldOneLineOfPrintableInformation) {
  struct Case {
    std::string information;
    std::string shown;
  };
  // The third entry holds a NUL, so its length of 12 is given; built from the literal alone it
  // would end after four characters.
  const std::vector<Case> cases = {
      {"a\rFAKE>APRS,TCPIP*:forged", "a"},
      {"a\nFAKE>APRS:forged\r", "a"},
      {std::string("\x1B[2J\x00\x07\x1B]0;x\x07", 12), ".[2J...]0;x."},
      {"`\x1C\x1D\x1E\x1F\x7F\x80\xFF/>", "`\x1C\x1D\x1E\x1F\x7F\x80\xFF/>"},
      {"ends in CR\r", "ends in CR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    station_.port_b.written.clear();
    state().port_mode = {kKissMode, kTncMode};
    state().dupe_table.entries.clear();
    station_.Receive(UiFrame("SRC", "APRS", {"RELAY"}, c.information));
    // Two lines are due for each case, the frame heard and its repeat, and both are cut by the
    // same rule.
    EXPECT_EQ(station_.port_b.written,
              "SRC>APRS,RELAY/0:" + c.shown +
                  "\n\rSRC>APRS,NOCLUE-10*/0:" + c.shown + "\n\r");
  }
}

TEST_F(IntakeFrameTest, RepeatsFrameCompletelyBeforeReturning) {
  state().port_mode = {kKissMode, kTncMode};
  // Two things change in the path: WIDE3-2 loses a hop, and the station's call takes the place of
  // DIGIA* instead of following it.
  std::string received = UiFrame("SRC", "APRS", {"DIGIA*", "WIDE3-2"}, "hi");
  std::string sent = UiFrame("SRC", "APRS", {"NOCLUE-10*", "WIDE3-1"}, "hi");
  station_.Receive(received);
  EXPECT_EQ(station_.console.transcript,
            "\n"
            " IN:SRC>APRS,DIGIA*,WIDE3-2/0:hi\n"
            "OUTA:SRC>APRS,NOCLUE-10*,WIDE3-1/0:hi\n"
            "SERB:SRC>APRS,NOCLUE-10*,WIDE3-1/0:hi\n");
  EXPECT_EQ(ToHex(station_.port_a.written), ToHex(sent + "\r"));
  EXPECT_EQ(
      station_.port_b.written,
      "SRC>APRS,DIGIA*,WIDE3-2/0:hi\n\rSRC>APRS,NOCLUE-10*,WIDE3-1/0:hi\n\r");
  // A frame heard adds 1 whatever its length, while a frame sent adds its bytes, without the CR
  // written after it.
  EXPECT_EQ(state().sub_port_counters[0], 1 + sent.size());
}

// Malformed frames are shown and counted, never repeated, and never read
// beyond their bytes; the good frame after them is still handled.
TEST_F(IntakeFrameTest, ShowsAndCountsMalformedFramesWithoutRepeatingThem) {
  state().port_mode = {kKissMode, kTncMode};
  const std::string head =
      Hex("C0 00 82 A0 A4 A6 40 40 60 A6 A4 86 40 40 40 60");
  // All of these contain 03 F0 and so are not dropped unseen. Among them are frames with too few
  // addresses, one with no digipeater left to use, and a RELAY path whose last address lacks the
  // end mark; the good RELAY frame below is repeated.
  const std::vector<std::string> frames = {
      Hex("C0 00 03 F0 C0"),
      Hex("C0 00 82 A0 A4 A6 40 40 60 03 F0 41 42 C0"),
      head.substr(0, 13) + "\x03\xF0",
      head + "\x03\xF0",
      head + Address("DIGIA*") + Address("DIGIB*") + "\x03\xF0\xC0",
      head + Address("WIDE-8") + "\x03\xF0x\xC0",
      head + Address("RELAY") + "\x03\xF0hi\xC0",
  };
  for (const std::string& frame : frames) {
    station_.console = FakeConsole();
    station_.port_b.written.clear();
    state().sub_port_counters = {};
    station_.Receive(frame);
    std::string line = RenderMonitorLine(frame);
    EXPECT_EQ(station_.console.lines,
              (std::vector<std::string>{"", " IN:" + line}));
    EXPECT_EQ(station_.port_b.written, line + "\n\r");
    EXPECT_EQ(Counted(), 1);
    EXPECT_EQ(station_.port_a.written, "") << ToHex(frame);
    EXPECT_TRUE(station_.transmitter.handed.empty()) << ToHex(frame);
  }
  station_.Receive(UiFrame("SRC", "APRS", {"RELAY"}, "ok"));
  EXPECT_EQ(station_.port_a.written,
            UiFrame("SRC", "APRS", {"NOCLUE-10*"}, "ok") + "\r");
}

// Hostile input: random frames full of the bytes that steer the walks. The
// sanitizer build turns any read outside a frame into a failure.
TEST_F(IntakeFrameTest, SurvivesRandomFrames) {
  state().port_mode = {kKissMode, kTncMode};
  station_.Set({{kPortAMask, "22"}, {kHold, "5"}});
  std::mt19937 random(20240603);
  const std::string steering =
      Hex("C0 DB 03 F0 E0 E1 60 61 40 AE 92 88 8A 66 70 8E 20 A6");
  const std::string head =
      Hex("C0 00 8E 20 A6 40 40 40 60 A6 A4 86 40 40 40 60");
  for (int i = 0; i < 20000; ++i) {
    std::string frame;
    size_t length = random() % 120;
    for (size_t j = 0; j < length; ++j) {
      frame.push_back(random() % 2 ? steering[random() % steering.size()]
                                   : static_cast<char>(random()));
    }
    // About half of the frames begin with a piece of a proper head, from no byte to all 16, so
    // that the steps behind the first addresses are reached as well.
    if (random() % 2) frame = head.substr(0, random() % 17) + frame;
    // Without 03 F0 the frame would be dropped at once. The + 1 allows the end as a place and
    // avoids a remainder by 0 for an empty frame.
    frame.insert(random() % (frame.size() + 1), "\x03\xF0");
    station_.Receive(frame);
    if (i % 100 == 0) {
      int writes = station_.port_a.writes;
      // The number i makes the information new, so the hold time can't stop this frame, and the
      // mask 22 sends it on two sub-ports, hence two writes.
      station_.Receive(UiFrame("SRC", "APRS", {"WIDE2-2"}, std::to_string(i)));
      EXPECT_EQ(station_.port_a.writes, writes + 2);
      // No tick runs in this loop, so the table has to be aged here for old entries to leave it.
      AgeDupeTable(state().dupe_table);
    }
  }
}

}  // namespace
}  // namespace hopstone
