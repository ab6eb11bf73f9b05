// SPDX-License-Identifier: GPL-2.0-or-later
#include "serial/transmit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "serial/kiss.h"

namespace hopstone {
namespace {

// NOCLUE-10>APRS,RELAY*,WIDE2-2/1:>test, 39 bytes.
const std::string kFrame =
    Hex("C0 10 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 74 A4 8A 98 82 B2 40 E0 "
        "AE 92 88 8A 64 40 65 "
        "03 F0 3E 74 65 73 74 0D C0");

// A frame with the given command byte.
std::string WithCommand(std::string frame, char command) {
  // Byte 0 is the opening FEND and byte 1 the command, whose high four bits are the sub-port, so
  // '\x30' means sub-port 3. The frame is taken by value, which leaves kFrame untouched, and needs
  // at least two bytes.
  frame[1] = command;
  return frame;
}

// Records the writes of both ports in one transcript, so that their order
// shows.
class SharedLogChannel : public ByteChannel {
 public:
  // The log is held by reference and shared by both channels, so it must outlive them.
  SharedLogChannel(char name, std::vector<std::string>& log)
      : name_(name), log_(log) {}
  size_t Read(char*, size_t) override { return 0; }
  void Write(std::string_view bytes) override {
    // One entry per Write, led by the port's letter. A frame written in two parts would show as
    // two entries.
    log_.push_back(name_ + std::string(bytes));
  }

 private:
  char name_;
  std::vector<std::string>& log_;
};

class TransmitFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    state_.console = &console_;
    state_.ports = {&port_a_, &port_b_};
  }
  // Transmits the frame on every sending channel; the channels it went out
  // on.
  ChannelSet Transmit(const std::string& frame = kFrame) {
    // The channels are worked out from the state at the moment of the call, so Modes and Masks
    // must come before it.
    return transmitter_.Transmit(state_, frame, SendingChannels(state_));
  }
  void Modes(PortMode a, PortMode b) { state_.port_mode = {a, b}; }
  // Leaving out `b` clears port B's mask, so nothing set earlier in a test stays in force.
  void Masks(std::string_view a, std::string_view b = "") {
    state_.config.SetValue(kPortAMask, std::string(a));
    state_.config.SetValue(kPortBMask, std::string(b));
  }

  State state_;
  PortTransmitter transmitter_;
  FakeConsole console_;
  FakeChannel port_a_;
  FakeChannel port_b_;
};

// The second mask character belongs to sub-port 1, and kFrame already carries command 10, so port
// A gets its bytes unchanged.
TEST_F(TransmitFrameTest, SendsOnEnabledSubPortAndShowsTncPort) {
  Modes(kKissMode, kTncMode);
  Masks("0200000000000000");
  Transmit();
  // Nothing between the FENDs of kFrame is C0 or DB, so the wire bytes can be compared without
  // encoding.
  EXPECT_EQ(ToHex(port_a_.written), ToHex(kFrame + "\r"));
  // The carriage return behind the frame belongs to the same write.
  EXPECT_EQ(port_a_.writes, 1);
  EXPECT_EQ(console_.lines, (std::vector<std::string>{
                                "OUTA:NOCLUE-10>APRS,RELAY*,WIDE2-2/1:>test",
                                "SERB:NOCLUE-10>APRS,RELAY*,WIDE2-2/1:>test"}));
  EXPECT_EQ(port_b_.written, "NOCLUE-10>APRS,RELAY*,WIDE2-2/1:>test\n\r");
  EXPECT_EQ(port_b_.writes, 1);
  EXPECT_EQ(state_.sub_port_counters[1], 39);
}

struct MaskCase {
  std::string_view mask;
  std::vector<char> commands;  // the command bytes sent, in order
};

TEST_F(TransmitFrameTest, SendsOncePerSubPortAboveOne) {
  // Character n of the mask stands for sub-port n, and is compared as a byte with "1". In "A/:"
  // the slash (2F) lies below "1" (31) while "A" (41) and ":" (3A) lie above, so sub-ports 0 and 2
  // send.
  const std::vector<MaskCase> cases = {
      {"22", {'\x00', '\x10'}},
      {"1111111111111111", {}},
      {"0000000000000000", {}},
      {"", {}},
      {"01", {}},
      {"003", {'\x20'}},
      // Only the first sixteen characters count; any byte above "1" sends.
      {"1111111111111119"
       "9",
       {'\xF0'}},
      {"A/:", {'\x00', '\x20'}},
      {"9999999999999999",
       {'\x00', '\x10', '\x20', '\x30', '\x40', '\x50', '\x60', '\x70', '\x80',
        '\x90', '\xA0', '\xB0', '\xC0', '\xD0', '\xE0', '\xF0'}},
  };
  Modes(kKissMode, kNotOpen);
  for (const MaskCase& c : cases) {
    Masks(c.mask);
    port_a_.written.clear();
    port_a_.writes = 0;
    // Assigning a new value keeps the object's address, so `state_.console` still points to it.
    console_ = FakeConsole();
    state_.sub_port_counters = {};
    // Command 50 names sub-port 5, yet each copy must carry the command of the sub-port it goes
    // to, not the one the frame came with.
    ChannelSet sent = Transmit(WithCommand(kFrame, '\x50'));
    std::string expected;
    std::vector<std::string> lines;
    std::array<double, kSubPorts> counters{};
    ChannelSet channels;
    for (char command : c.commands) {
      // Sub-port 12's command byte is C0 and travels escaped.
      expected += KissEncode(WithCommand(kFrame, command)) + "\r";
      // Where char is signed, F0 is negative and the shift would give -1 as an index. Through
      // unsigned char it gives 15.
      int sub_port = static_cast<unsigned char>(command) >> 4;
      lines.push_back("OUTA:NOCLUE-10>APRS,RELAY*,WIDE2-2/" +
                      std::to_string(sub_port) + ":>test");
      // Sub-port 12 also adds 39, though its escaped command makes the wire form one byte longer.
      counters[sub_port] += 39;
      channels.Add({kPortA, sub_port});
    }
    EXPECT_EQ(ToHex(port_a_.written), ToHex(expected)) << c.mask;
    EXPECT_EQ(port_a_.writes, static_cast<int>(c.commands.size())) << c.mask;
    EXPECT_EQ(console_.lines, lines) << c.mask;
    EXPECT_EQ(state_.sub_port_counters, counters) << c.mask;
    EXPECT_EQ(sent, channels) << c.mask;
  }
}

// Both channels write to one log, since two separate ones could not show which port came first.
TEST_F(TransmitFrameTest, PortAGetsAllItsCopiesBeforePortB) {
  std::vector<std::string> log;
  SharedLogChannel a('A', log);
  SharedLogChannel b('B', log);
  state_.ports = {&a, &b};
  Modes(kKissMode, kKissMode);
  Masks("22", "22");
  Transmit();
  const std::vector<std::string> expected = {
      "A" + WithCommand(kFrame, '\x00') + "\r",
      "A" + WithCommand(kFrame, '\x10') + "\r",
      "B" + WithCommand(kFrame, '\x00') + "\r",
      "B" + WithCommand(kFrame, '\x10') + "\r"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(console_.lines, (std::vector<std::string>{
                                "OUTA:NOCLUE-10>APRS,RELAY*,WIDE2-2/0:>test",
                                "OUTA:NOCLUE-10>APRS,RELAY*,WIDE2-2/1:>test",
                                "OUTB:NOCLUE-10>APRS,RELAY*,WIDE2-2/0:>test",
                                "OUTB:NOCLUE-10>APRS,RELAY*,WIDE2-2/1:>test"}));
  // Counters are kept per sub-port and not per port: 39 from port A plus 39 from port B.
  EXPECT_EQ(state_.sub_port_counters[0], 78);
  EXPECT_EQ(state_.sub_port_counters[1], 78);
}

// No masks are set here, so a TNC port gets its text without one. With no KISS copy sent, the text
// shows the sub-port in the frame's own command byte.
TEST_F(TransmitFrameTest, TncPortsGetTextAlsoWhenNoSubPortSends) {
  Modes(kTncMode, kTncMode);
  Transmit(WithCommand(kFrame, '\x00'));
  EXPECT_EQ(console_.lines, (std::vector<std::string>{
                                "SERA:NOCLUE-10>APRS,RELAY*,WIDE2-2/0:>test",
                                "SERB:NOCLUE-10>APRS,RELAY*,WIDE2-2/0:>test"}));
  EXPECT_EQ(port_a_.written, "NOCLUE-10>APRS,RELAY*,WIDE2-2/0:>test\n\r");
  EXPECT_EQ(port_b_.written, port_a_.written);
  EXPECT_EQ(state_.sub_port_counters, (std::array<double, kSubPorts>{}));
}

// Port B sends on sub-ports 2 and 3 before port A's text is made, so the text says 3 and not the 1
// that kFrame came with.
TEST_F(TransmitFrameTest, TncTextShowsLastSubPortUsed) {
  Modes(kTncMode, kKissMode);
  Masks("TNC", "0022");
  Transmit();
  EXPECT_EQ(console_.lines.back(),
            "SERA:NOCLUE-10>APRS,RELAY*,WIDE2-2/3:>test");
  EXPECT_EQ(port_a_.written, "NOCLUE-10>APRS,RELAY*,WIDE2-2/3:>test\n\r");
}

// Two separate reasons to send nothing: an open port whose mask has no character above "1", then a
// mask that would send on ports that are not open.
TEST_F(TransmitFrameTest, FrameThatNoPortTakesGoesNowhere) {
  Modes(kKissMode, kNotOpen);
  Masks("0101");
  Transmit();
  Modes(kNotOpen, kNotOpen);
  Masks("2222");
  Transmit();
  EXPECT_TRUE(console_.transcript.empty());
  EXPECT_EQ(port_a_.writes + port_b_.writes, 0);
}

// Frames are held decoded; on the wire C0 and DB between the FENDs are
// escaped, and the counter adds the held length.
TEST_F(TransmitFrameTest, EscapesFendAndFescOnTheWayOut) {
  Modes(kKissMode, kNotOpen);
  Masks("2");
  Transmit(
      Hex("C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0 C0 DB 41 C0"));
  EXPECT_EQ(ToHex(port_a_.written),
            "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0 DB DC DB DD "
            "41 C0 0D");
  EXPECT_EQ(port_a_.writes, 1);
  // The held frame is 22 bytes. On the wire it is 25: two escapes and the carriage return are left
  // out of the count.
  EXPECT_EQ(state_.sub_port_counters[0], 22);
  // The literal is split before "A", because the compiler would otherwise read it as a further hex
  // digit of \xDB.
  EXPECT_EQ(console_.lines,
            (std::vector<std::string>{"OUTA:NOCLUE-10>APRS/0:\xC0\xDB"
                                      "A"}));
}

TEST_F(TransmitFrameTest, EveryByteValueComesBackThroughTheDecoder) {
  Modes(kKissMode, kNotOpen);
  Masks("2");
  const std::string head =
      Hex("C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0");
  std::string every_byte;
  for (int value = 0; value < 256; ++value)
    every_byte.push_back(static_cast<char>(value));
  // Besides all 256 values, these put special bytes right before the closing FEND, and give
  // information that already looks like escapes, which must not be decoded once too often.
  const std::vector<std::string> informations = {
      every_byte,         Hex("C0"), Hex("DB"), Hex("C0 C0 DB DB C0"),
      Hex("DB DC DB DD"), ""};
  for (const std::string& information : informations) {
    port_a_.written.clear();
    const std::string frame = head + information + "\xC0";
    Transmit(frame);
    ASSERT_EQ(port_a_.written.back(), '\r');
    KissDecoder decoder;
    int frames = 0;
    // The carriage return goes into the decoder too. Coming after the closing FEND, it must not
    // complete a second frame.
    for (char c : port_a_.written) {
      if (decoder.Feed(c)) {
        ++frames;
        EXPECT_EQ(ToHex(decoder.frame()), ToHex(frame));
      }
    }
    EXPECT_EQ(frames, 1) << ToHex(information);
  }
}

// Transmit must test the channel pointer before writing, but the console line and the counter do
// not depend on it: port A gives one line and port B the other.
TEST_F(TransmitFrameTest, KissModePortWithoutChannelIsStillShownAndCounted) {
  state_.ports = {nullptr, nullptr};
  Modes(kKissMode, kTncMode);
  Masks("2");
  Transmit();
  EXPECT_EQ(console_.lines.size(), 2u);
  EXPECT_EQ(state_.sub_port_counters[0], 39);
}

}  // namespace
}  // namespace hopstone
