// SPDX-License-Identifier: GPL-2.0-or-later
#include "ax25/monitor_line.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fakes.h"

namespace hopstone {
namespace {

struct RenderCase {
  std::string frame_hex;
  std::string line;
};

class RenderMonitorLineTest : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderMonitorLineTest, Renders) {
  EXPECT_EQ(RenderMonitorLine(Hex(GetParam().frame_hex)), GetParam().line);
}

// Destination APRS, source NOCLUE-10 (last address unless digipeaters follow).
#define HEAD "C0 10 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A "
INSTANTIATE_TEST_SUITE_P(
    Examples, RenderMonitorLineTest,
    testing::Values(
        RenderCase{HEAD "74 A4 8A 98 82 B2 40 E0 AE 92 88 8A 64 40 65 03 F0 3E "
                        "74 65 73 74 0D C0",
                   "NOCLUE-10>APRS,RELAY*,WIDE2-2/1:>test"},
        // No digipeaters.
        RenderCase{HEAD "75 03 F0 68 69 C0", "NOCLUE-10>APRS/1:hi"},
        // SSID 0 never shown.
        RenderCase{"C0 00 82 A0 A4 A6 40 40 60 A6 A4 86 40 40 40 61 03 F0 C0",
                   "SRC>APRS/0:"},
        // A blank digipeater renders as a comma followed by nothing.
        RenderCase{"C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 74 40 40 40 "
                   "40 40 40 61 03 F0 "
                   "74 65 78 74 C0",
                   "NOCLUE-10>APRS,/0:text"},
        // Each run of repeated digipeaters has its last member starred.
        RenderCase{HEAD "74 A4 8A 98 82 B2 40 E0 AE 92 88 8A 64 40 64 AE 92 88 "
                        "8A 64 40 E5 03 F0 C0",
                   "NOCLUE-10>APRS,RELAY*,WIDE2-2,WIDE2-2*/1:"},
        // Command byte F0: sub-port 15; low nibble not shown.
        RenderCase{
            "C0 FF 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 75 03 F0 41 C0",
            "NOCLUE-10>APRS/15:A"},
        // CR LF at the end stays; a single CR goes; inner 03 F0 shown whole.
        RenderCase{HEAD "75 03 F0 41 0D 0A C0", "NOCLUE-10>APRS/1:A\r\n"},
        RenderCase{HEAD "75 03 F0 41 0D 0D C0", "NOCLUE-10>APRS/1:A\r"},
        RenderCase{HEAD "75 03 F0 41 03 F0 42 C0",
                   "NOCLUE-10>APRS/1:A\x03\xF0"
                   "B"}));

TEST(RenderMonitorLineTest, MalformedFramesRenderWhatCanBeRead) {
  // Too short for a source: only what is there.
  EXPECT_EQ(RenderMonitorLine(Hex("C0 00 41 C0")), ">/0:");
  EXPECT_EQ(RenderMonitorLine(Hex("C0 20 82 A0 A4 A6 40 40 60 03 F0 C0")),
            ">APRS/2:");
  // An address walk that runs off the end stops at the last full address.
  EXPECT_EQ(
      RenderMonitorLine(Hex(HEAD "74 A4 8A 98 82 B2 40 E0 AE 92 03 F0 C0")),
      "NOCLUE-10>APRS,RELAY*/1:");
  // A starred candidate without a following SSID byte is starred.
  EXPECT_EQ(RenderMonitorLine(Hex(HEAD "74 A4 8A 98 82 B2 40 E0")),
            "NOCLUE-10>APRS,RELAY*/1:");
  EXPECT_EQ(RenderMonitorLine(""), ">/0:");
}

// Address fields longer than the text that is put together at a time: the
// line is the addresses' texts one after the other, whatever their number.
TEST(RenderMonitorLineTest, LongAddressFieldsRenderEveryAddress) {
  for (size_t digipeaters : {size_t{20}, size_t{22}, size_t{23}, size_t{24},
                             size_t{25}, size_t{46}, size_t{140}}) {
    std::string frame = Hex("C0 00 82 A0 A4 A6 40 40 60 82 84 86 88 8A 8C 7E");
    std::string expected = "ABCDEF-15>APRS";
    for (size_t i = 0; i < digipeaters; ++i) {
      // Every other one repeated, each of those starred; the SSIDs vary so
      // that the texts differ in length.
      std::string address = Hex("9C 8E 82 8C 8A 84");
      const int ssid = static_cast<int>(i % 16);
      const bool repeated = i % 2 == 1;
      const bool last = i + 1 == digipeaters;
      address.push_back(static_cast<char>(
          0x60 | ssid << 1 | (repeated ? 0x80 : 0) | (last ? 0x01 : 0)));
      frame += address;
      expected += "," + AddressToMonitorText(address) + (repeated ? "*" : "");
    }
    frame += Hex("03 F0 69 6E 66 6F 0D C0");
    expected += "/0:info";
    EXPECT_EQ(RenderMonitorLine(frame), expected) << digipeaters;
    std::string line = "prefix";
    EXPECT_EQ(AppendMonitorLine(frame, line), MonitorInformationSize(frame));
    EXPECT_EQ(line, "prefix" + expected);
  }
}

TEST(RenderMonitorLineTest, ArbitraryBytesStayInsideTheFrame) {
  std::mt19937 random(12345);
  for (int round = 0; round < 20000; ++round) {
    std::string frame(random() % 90, '\0');
    for (char& c : frame) {
      // Bias towards the bytes that steer the walk.
      unsigned value = static_cast<unsigned>(random());
      c = static_cast<char>(value % 4 == 0
                                ? (value % 2 ? 0x03 : 0xF0)
                                : (value % 3 == 0 ? 0x80 : value >> 8));
    }
    std::string line = RenderMonitorLine(frame);
    EXPECT_LE(line.size(), 2 * frame.size() + 40);
  }
}

// The form that is given the 03 F0's place writes what the plain form does.
TEST(RenderMonitorLineTest, GivenControlPidWritesTheSameLine) {
  std::mt19937 random(2024);
  std::vector<std::string> frames = {
      "",
      Hex("C0"),
      Hex("03 F0"),
      Hex("C0 03 F0"),
      Hex("C0 03 F0 C0"),
      Hex("C0 00 03 F0 0D C0"),
      Hex("C0 00 03 03 F0 03 F0 41 C0"),
      Hex("C0 00 82 A0 A4 A6 40 40 E0 A6 40 40 40 40 40 61 03 F0 41 0D C0"),
      Hex("C0 00 82 A0 A4 A6 40 40 E0 A6 40 40 40 40 40 61 03 F0")};
  for (int round = 0; round < 5000; ++round) {
    std::string frame(random() % 40, '\0');
    for (char& c : frame) {
      unsigned value = static_cast<unsigned>(random());
      c = static_cast<char>(value % 3 == 0 ? (value % 2 ? 0x03 : 0xF0)
                                           : (value % 5 == 0 ? 0x0D : value));
    }
    frames.push_back(frame);
  }
  for (const std::string& frame : frames) {
    std::string plain = "p";
    std::string given = "p";
    const size_t plain_size = AppendMonitorLine(frame, plain);
    EXPECT_EQ(AppendMonitorLine(frame, FindControlPid(frame), given),
              plain_size);
    EXPECT_EQ(given, plain);
    EXPECT_EQ(plain_size, MonitorInformationSize(frame));
    // The information shown is the frame's, without the CR that ends it.
    std::string_view information = FrameView(frame).Information();
    if (!information.empty() && information.back() == '\r') {
      information.remove_suffix(1);
    }
    ASSERT_LE(information.size(), plain.size());
    EXPECT_EQ(plain.substr(plain.size() - information.size()), information);
    EXPECT_EQ(plain_size, information.size());
  }
}

}  // namespace
}  // namespace hopstone
