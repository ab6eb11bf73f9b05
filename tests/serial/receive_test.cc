// SPDX-License-Identifier: GPL-2.0-or-later
#include "serial/receive.h"

#include <gtest/gtest.h>

#include <vector>

#include "fakes.h"
#include "serial/kiss.h"
#include "serial/transmit.h"

namespace hopstone {
namespace {

std::vector<std::string> Decode(const std::string& bytes) {
  KissDecoder decoder;
  std::vector<std::string> frames;
  for (char c : bytes) {
    if (decoder.Feed(c)) frames.push_back(decoder.frame());
  }
  return frames;
}

TEST(KissDecoderTest, AssemblesFramesBetweenFends) {
  struct Case {
    std::string input;
    std::vector<std::string> frames;
  };
  for (const Case& c : std::vector<Case>{
           {"C0 00 C0", {}},
           {"C0 00 41 C0", {"C0 00 41 C0"}},
           {"C0 C0 C0 C0 00 41 42 C0", {"C0 00 41 42 C0"}},
           {"41 42 43 C0", {"41 42 43 C0"}},
           {"41 42 C0", {}},
           // The closing FEND opens the next frame.
           {"C0 00 41 C0 00 42 C0", {"C0 00 41 C0", "C0 00 42 C0"}},
           // Escapes decode; DB before anything else stays as both bytes.
           {"C0 00 DB DC DB DD C0", {"C0 00 C0 DB C0"}},
           {"C0 00 DB 41 C0", {"C0 00 DB 41 C0"}},
           {"C0 00 41 DB C0", {"C0 00 41 DB C0"}},
       }) {
    std::vector<std::string> expected;
    for (const std::string& frame : c.frames) expected.push_back(Hex(frame));
    EXPECT_EQ(Decode(Hex(c.input)), expected) << c.input;
  }
}

TEST(KissDecoderTest, DropsOverlongFrameUpToTheNextFend) {
  std::string longest = "\xC0" + std::string(KissDecoder::kMaxFrame - 1, 'x');
  EXPECT_EQ(Decode(longest + "\xC0"),
            std::vector<std::string>{longest + "\xC0"});
  std::string overlong =
      "\xC0" + std::string(KissDecoder::kMaxFrame, 'x') + "yyy\xC0";
  EXPECT_EQ(Decode(overlong + std::string("\x00z\xC0", 3)),
            std::vector<std::string>{std::string("\xC0\x00z\xC0", 4)});
}

// Runs of bytes give the frames that bytes one at a time give, whatever the
// mix of FENDs, escapes, overlong frames and the cuts between the runs.
TEST(KissDecoderTest, RunsDecodeAsBytesOneAtATime) {
  std::vector<std::string> inputs = {
      Hex("C0 00 41 42 C0 10 DB DC DB DD DB 41 C0"),
      Hex("41 42 C0 C0 00 DB C0 00 43 DB"),
      "\xC0" + std::string(KissDecoder::kMaxFrame - 1, 'x') + "\xC0",
      "\xC0" + std::string(KissDecoder::kMaxFrame, 'x') + "y\xC0\x00z\xC0",
      "\xC0\xDB" + std::string(KissDecoder::kMaxFrame + 5, 'x') + "\xC0",
  };
  uint32_t seed = 12345;
  std::string random;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245 + 12345;
    const char kBytes[] = {'\xC0', '\xDB', '\xDC', '\xDD', 'a', 'b'};
    random.push_back(kBytes[(seed >> 16) % 6]);
    if ((seed >> 8) % 97 == 0) random.append(1500, 'r');
  }
  inputs.push_back(random);
  for (const std::string& input : inputs) {
    std::vector<std::string> expected = Decode(input);
    for (size_t cut : {size_t{1}, size_t{3}, size_t{64}, size_t{4096}}) {
      KissDecoder decoder;
      std::vector<std::string> frames;
      for (size_t at = 0; at < input.size(); at += cut) {
        std::string_view rest = std::string_view(input).substr(at, cut);
        while (!rest.empty()) {
          bool complete = false;
          rest.remove_prefix(decoder.Feed(rest, complete));
          if (complete) frames.push_back(decoder.frame());
        }
      }
      EXPECT_EQ(frames, expected)
          << "cut " << cut << " of " << ToHex(input.substr(0, 40));
    }
  }
}

// Short inputs cut into three runs at every pair of places: an escape at the
// end of a run, FENDs back to back, frames of escapes only, and the bytes
// next to the ones the decoder looks for.
TEST(KissDecoderTest, RunsCutAnywhereDecodeAsBytesOneAtATime) {
  const std::vector<std::string> inputs = {
      Hex("C0 00 41 DB DC 42 C0"),
      Hex("C0 C0 C0 00 41 C0 C0 10 42 C0"),
      Hex("C0 00 DB DB DB DB DB DD C0"),
      Hex("C0 DB C0 DB DB C0 00 DB"),
      Hex("DB DB DB C0 00 DB DB C0 DB DC C0"),
      Hex("C0 00 00 7F 80 FF BF C1 DA DC DD C0"),
      Hex("41 C0 00 DB DD DB DC 7F C0 C0"),
  };
  for (const std::string& input : inputs) {
    const std::vector<std::string> expected = Decode(input);
    for (size_t first = 0; first <= input.size(); ++first) {
      for (size_t second = first; second <= input.size(); ++second) {
        KissDecoder decoder;
        std::vector<std::string> frames;
        for (std::string_view rest :
             {std::string_view(input).substr(0, first),
              std::string_view(input).substr(first, second - first),
              std::string_view(input).substr(second)}) {
          while (!rest.empty()) {
            bool complete = false;
            rest.remove_prefix(decoder.Feed(rest, complete));
            if (complete) frames.push_back(decoder.frame());
          }
        }
        ASSERT_EQ(frames, expected)
            << ToHex(input) << " cut at " << first << " and " << second;
      }
    }
  }
}

// A flood of escapes without a FEND stays bounded: the frame is dropped at
// its limit, and the next FEND starts afresh.
TEST(KissDecoderTest, FloodOfEscapesIsDroppedAtTheLimit) {
  KissDecoder decoder;
  std::string flood = "\xC0" + std::string(100000, '\xDB');
  std::string_view rest = flood;
  while (!rest.empty()) {
    bool complete = false;
    rest.remove_prefix(decoder.Feed(rest, complete));
    EXPECT_FALSE(complete);
    EXPECT_LE(decoder.buffered(), KissDecoder::kMaxFrame);
  }
  std::string next = Hex("C0 00 41 C0");
  rest = next;
  std::vector<std::string> frames;
  while (!rest.empty()) {
    bool complete = false;
    rest.remove_prefix(decoder.Feed(rest, complete));
    if (complete) frames.push_back(decoder.frame());
  }
  EXPECT_EQ(frames, std::vector<std::string>{Hex("C0 00 41 C0")});
}

TEST(KissEncodeTest, EveryByteValueRoundTrips) {
  std::string frame = "\xC0";
  for (int value = 0; value < 256; ++value)
    frame.push_back(static_cast<char>(value));
  frame += "\xC0";
  std::string wire = KissEncode(frame);
  EXPECT_EQ(wire.find('\xC0', 1), wire.size() - 1);
  EXPECT_EQ(Decode(wire), std::vector<std::string>{frame});
}

// What the encoder writes, one byte at a time.
std::string EncodeByteByByte(std::string_view frame) {
  if (frame.size() < 2) return std::string(frame);
  std::string wire = "\xC0";
  for (char byte : frame.substr(1, frame.size() - 2)) {
    if (byte == '\xC0') {
      wire += "\xDB\xDC";
    } else if (byte == '\xDB') {
      wire += "\xDB\xDD";
    } else {
      wire.push_back(byte);
    }
  }
  return wire + "\xC0";
}

TEST(KissEncodeTest, WritesWhatAByteByByteEncoderWrites) {
  // The ends and the special bytes in every place of short frames, frames
  // with nothing to escape among them, appended behind what is there.
  const std::string bytes = Hex("C0 DB DC DD 00 41 0D FF");
  std::vector<std::string> frames = {"", Hex("C0"), Hex("41"), Hex("C0 C0"),
                                     Hex("41 41")};
  for (size_t size = 2; size <= 5; ++size) {
    std::string frame(size, '\0');
    size_t combinations = 1;
    for (size_t i = 0; i < size; ++i) combinations *= bytes.size();
    for (size_t k = 0; k < combinations; ++k) {
      size_t rest = k;
      for (char& c : frame) {
        c = bytes[rest % bytes.size()];
        rest /= bytes.size();
      }
      frames.push_back(frame);
    }
  }
  frames.push_back(Hex("C0 00") + std::string(300, 'x') + Hex("C0"));
  frames.push_back(Hex("C0 00") + std::string(300, '\xDB') + Hex("C0"));
  for (const std::string& frame : frames) {
    std::string out = "before";
    AppendKissEncoded(frame, out);
    EXPECT_EQ(out, "before" + EncodeByteByByte(frame));
    EXPECT_EQ(KissEncode(frame), EncodeByteByByte(frame));
  }
}

class ReceiveTest : public testing::Test {
 protected:
  void SetUp() override {
    state_.console = &console_;
    state_.ports = {&port_a_, &port_b_};
    state_.transmitter = &transmitter_;
    state_.own_frame_header =
        Hex("C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 74 40 40 40 40 40 40 "
            "61 03 F0");
  }
  State state_;
  PortTransmitter transmitter_;
  FakeConsole console_;
  FakeChannel port_a_;
  FakeChannel port_b_;
  PortReceiver receiver_;
};

TEST_F(ReceiveTest, KissFrameInPiecesIsHandedOverOnceComplete) {
  state_.port_mode = {kKissMode, kNotOpen};
  std::vector<std::string> frames;
  auto handler = [&](std::string_view frame) { frames.emplace_back(frame); };
  port_a_.input = Hex("C0 00 41");
  EXPECT_EQ(ReceiveKissPort(state_, kPortA, receiver_, handler), 3u);
  EXPECT_TRUE(frames.empty());
  port_a_.input = Hex("42 C0 10 43 C0");
  // A read that brings less than asked for ends the turn: the rest comes
  // in the passes after.
  port_a_.read_chunk = 1;
  EXPECT_EQ(ReceiveKissPort(state_, kPortA, receiver_, handler), 1u);
  while (!port_a_.input.empty()) {
    ReceiveKissPort(state_, kPortA, receiver_, handler);
  }
  EXPECT_EQ(frames, (std::vector<std::string>{Hex("C0 00 41 42 C0"),
                                              Hex("C0 10 43 C0")}));
}

TEST_F(ReceiveTest, TncLineIsEchoedAnsweredAndSent) {
  state_.port_mode = {kTncMode, kKissMode};
  state_.config.SetValue(kPortBMask, "2");
  port_a_.input = "hi\r";
  ReceiveTncPort(state_, kPortA, receiver_);
  std::string frame = state_.own_frame_header + "hi\r\xC0";
  EXPECT_EQ(port_a_.written, "hi\r\n\rNOCLUE-10>APRS,/0:hi\n\r");
  EXPECT_EQ(port_b_.written, KissEncode(frame) + "\r");
  EXPECT_EQ(receiver_.line, "");
}

TEST_F(ReceiveTest, TncLineKeepsEveryByteAndEndsAtTheLimit) {
  state_.port_mode = {kTncMode, kKissMode};
  state_.config.SetValue(kPortBMask, "2");
  // A carriage return alone is a frame whose information is 0D; a line that
  // reaches the limit goes out without an answer.
  port_a_.input = "\r\n" + std::string(kMaxTncLine - 1, 'a') + "bc";
  ReceiveTncPort(state_, kPortA, receiver_);
  EXPECT_EQ(port_b_.written,
            KissEncode(state_.own_frame_header + "\r\xC0") + "\r" +
                KissEncode(state_.own_frame_header + "\n" +
                           std::string(kMaxTncLine - 1, 'a') + "\xC0") +
                "\r");
  EXPECT_EQ(receiver_.line, "bc");
}

TEST_F(ReceiveTest, DeviceFailureEndsTheStage) {
  state_.port_mode = {kKissMode, kNotOpen};
  port_a_.fail_with = 57;
  EXPECT_FAILURE(
      ReceiveKissPort(state_, kPortA, receiver_, [](std::string_view) {}), 57);
}

}  // namespace
}  // namespace hopstone
