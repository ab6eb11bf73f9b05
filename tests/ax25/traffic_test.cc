// SPDX-License-Identifier: GPL-2.0-or-later
#include "ax25/traffic.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes.h"

namespace hopstone {
namespace {

// Checks the text notation for frames in both directions, and the reading of whole traffic texts
// with pauses, comments and faulty lines. FrameOf supplies frames to most of the tests; on a parse
// error it records a failure but still returns, so the caller's comparison runs too. The
// exact-byte tests pin the encoding that the round trips through FormatFrameLine then build on.
std::string FrameOf(std::string_view line) {
  ParsedFrame parsed = ParseFrameLine(line);
  EXPECT_EQ(parsed.error, "") << line;
  return parsed.frame;
}

TEST(TrafficTest, EncodesMonitorLineToExactBytes) {
  // The destination goes first in the frame although the source is written first. Sub-port 1 gives
  // the command byte 10, the star turns RELAY's 60 into E0, and the last SSID byte is 60 | 2 << 1
  // | 1 = 65. The line holds a backslash and an r, which become the single byte 0D.
  EXPECT_EQ(ToHex(FrameOf("NOCLUE-10>APRS,RELAY*,WIDE2-2/1:>test\\r")),
            "C0 10 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 74 A4 8A 98 82 B2 40 "
            "E0 AE 92 88 8A "
            "64 40 65 03 F0 3E 74 65 73 74 0D C0");
}

TEST(TrafficTest, EncodesEachForm) {
  struct Case {
    const char* line;
    const char* hex;
  };
  // Lower-case calls encode as upper case. Information bytes C0 and DB go into the frame as they
  // are, with no KISS substitution.
  const Case kCases[] = {
      // No digipeater: the extension bit goes on the source; sub-port 0.
      {"src>aprs:hi",
       "C0 00 82 A0 A4 A6 40 40 60 A6 A4 86 40 40 40 61 03 F0 68 69 C0"},
      // A star marks its digipeater and those before it; the last address
      // gets the extension bit.
      {"SRC>APRS,DIGIA*,WIDE3-2:hi",
       "C0 00 82 A0 A4 A6 40 40 60 A6 A4 86 40 40 40 60 88 92 8E 92 82 40 E0 "
       "AE 92 88 8A 66 40 65 03 F0 68 69 C0"},
      {"SRC>APRS,DIGIA,DIGIB*,WIDE:",
       "C0 00 82 A0 A4 A6 40 40 60 A6 A4 86 40 40 40 60 88 92 8E 92 82 40 E0 "
       "88 92 8E 92 84 40 E0 AE 92 88 8A 40 40 61 03 F0 C0"},
      // The tracker mark as a raw destination; raw bytes stay as written.
      {"SRC>{8E20A640404060},WIDE2-2/15:x",
       "C0 F0 8E 20 A6 40 40 40 60 A6 A4 86 40 40 40 60 AE 92 88 8A 64 40 65 "
       "03 F0 78 C0"},
      // Escapes, and blanks and colons of the information kept.
      {"SRC>APRS: a:\\x00\\xC0\\xdb\\\\\\t\\n ",
       "C0 00 82 A0 A4 A6 40 40 60 A6 A4 86 40 40 40 61 03 F0 20 61 3A 00 C0 "
       "DB 5C 09 0A 20 C0"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(ToHex(FrameOf(c.line)), c.hex) << c.line;
}

TEST(TrafficTest, ReportsFaultyFrameLines) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case kCases[] = {
      {"SRC>APRS hello", "no ':' before the information"},
      {"SRC APRS:hello", "no '>' between source and destination"},
      {"SRC>APRS,,WIDE:x", "digipeater: empty address"},
      {"TOOLONG>APRS:x",
       "source: callsign \"TOOLONG\" needs 1 to 6 characters before the SSID"},
      {"SRC>AP.RS:x",
       "destination: callsign \"AP.RS\" holds a character other than a letter "
       "or digit"},
      {"SRC>APRS,WIDE2-16:x",
       "digipeater: SSID of \"WIDE2-16\" is not a number 0 to 15"},
      {"SRC>APRS,WIDE2-:x",
       "digipeater: SSID of \"WIDE2-\" is not a number 0 to 15"},
      {"SRC*>APRS:x",
       "source: callsign \"SRC*\" holds a character other than a letter or "
       "digit"},
      {"SRC>{8E20A6404040}:x",
       "destination: raw address \"{8E20A6404040}\" is not 14 hex digits in "
       "braces"},
      {"SRC>{8E20A64040406G}:x",
       "destination: raw address \"{8E20A64040406G}\" holds a non-hex digit"},
      {"SRC>APRS/16:x", "sub-port after '/' is not a number 0 to 15"},
      {"SRC>APRS,A,B,C,D,E,F,G,H,I:x", "more than 8 digipeaters"},
      {"SRC>APRS:x\\", "backslash at the end of the information"},
      {"SRC>APRS:\\x4", "\\x needs two hex digits"},
      {"SRC>APRS:\\q", "unknown escape \\q"},
  };
  for (const Case& c : kCases) {
    ParsedFrame parsed = ParseFrameLine(c.line);
    EXPECT_EQ(parsed.error, c.error) << c.line;
    // A faulty line yields no partial frame.
    EXPECT_EQ(parsed.frame, "") << c.line;
  }
}

TEST(TrafficTest, ReadsPausesAndCommentsAndNumbersFaultyLines) {
  Traffic traffic = ParseTraffic(
      "# comment\r\n"
      "  pause 1.5\r\n"
      "PAUSE\t0.5\n"
      "\n"
      "  SRC>APRS:a \n"
      "SRC>APRS\n"
      "pause 2\r"
      "pause -1\n"
      "pause soon\n"
      "SRC>APRS:b\n"
      "pause 3");
  ASSERT_EQ(traffic.frames.size(), 2u);
  EXPECT_EQ(traffic.frames[0].pause, 2.0);
  EXPECT_EQ(traffic.frames[0].line, 5);
  EXPECT_EQ(traffic.frames[0].frame, FrameOf("SRC>APRS:a "));
  EXPECT_EQ(traffic.frames[1].pause, 2.0);
  EXPECT_EQ(traffic.frames[1].line, 10);
  EXPECT_EQ(traffic.final_pause, 3.0);
  const std::vector<TrafficError> kErrors = {
      {6, "no ':' before the information"},
      {8, "pause needs a number of seconds from 0 to 3600"},
      {9, "pause needs a number of seconds from 0 to 3600"},
  };
  EXPECT_EQ(traffic.errors, kErrors);
}

TEST(TrafficTest, FormatsFramesBackToTheirLines) {
  // These lines are already in the form the formatter writes, sub-port included even when 0;
  // src>aprs:hi would not come back as written. In the first raw case a star on the third
  // digipeater would also mark WIDE2-2, so its repeated bit has to stand in raw bytes.
  for (const char* line : {
           "NOCLUE-10>APRS,RELAY*,WIDE2-2/1:>test\\r",
           "SRC>APRS/0:",
           "SRC>APRS,DIGIA,DIGIB*,WIDE3-1/3:x\\\\y\\t",
           // Repeated bits that do not run from the first digipeater on, and
           // a star after a raw address.
           "SRC>APRS,RELAY*,WIDE2-2,{AE92888A6440E5}/0:",
           "SRC>APRS,{AE40888A4040E0}*,WIDE/0:",
           "TRKR-9>{8E20A640404060},WIDE2-2/0:$GPRMC\\r",
           "SRC>APRS,{AE40888A404061}/0:raw last digipeater, blank in the "
           "middle",
       }) {
    EXPECT_EQ(FormatFrameLine(FrameOf(line)), line);
  }
  // What the notation cannot express comes out as hex behind '#', which ParseTraffic passes over
  // as a comment.
  EXPECT_EQ(FormatFrameLine(Hex("C0 01 32 C0")), "# C0 01 32 C0");
  // Without 03 F0 after the address field the notation cannot hold it.
  std::string frame = FrameOf("SRC>APRS:hi");
  // Offset 16 is the 03: C0, the command byte and two addresses of 7 bytes come before it.
  frame[16] = '\x13';
  EXPECT_EQ(FormatFrameLine(frame).substr(0, 5), "# C0 ");
}

TEST(TrafficTest, EveryInformationByteAndAddressByteSurvivesTheRoundTrip) {
  std::string base = FrameOf("SRC>APRS,WIDE2-2:");
  for (int value = 0; value < 256; ++value) {
    std::string frame = base;
    // Inserted before the closing C0, so the information is the value twice over.
    frame.insert(frame.size() - 1, 2, static_cast<char>(value));
    EXPECT_EQ(ToHex(FrameOf(FormatFrameLine(frame))), ToHex(frame)) << value;
    // The same byte in every address position: a raw address where no
    // callsign text encodes it.
    for (size_t position = 2; position < 23; ++position) {
      std::string changed = base;
      changed[position] = static_cast<char>(value);
      std::string line = FormatFrameLine(changed);
      // A value with bit 0 clear at offset 22, for one, takes the extension bit off the last
      // digipeater. Such a line is a comment, and FrameOf would report it as faulty.
      if (line[0] == '#')
        continue;  // the address field no longer ends where it did
      EXPECT_EQ(ToHex(FrameOf(line)), ToHex(changed)) << line;
    }
  }
}

}  // namespace
}  // namespace hopstone
