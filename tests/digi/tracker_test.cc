// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/tracker.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "digi/intake.h"
#include "support/station.h"

namespace hopstone {
namespace {

// Sixteen bytes: C0, the command byte, then seven each for destination and source. The 20 at index
// 3, inside the destination, is the mark that sets these frames apart from the plain UiFrame case
// below, which prints nothing.
const std::string kTrackerHead =
    Hex("C0 00 8E 20 A6 40 40 40 60 A6 A4 86 40 40 40 60");
// One seven-byte digipeater entry, at indexes 16 to 22 of the frame. Its last byte has bit 80 set
// for repeated and bit 01 set to end the address field, so 03 F0 must follow directly.
const std::string kPath = Hex("9C 9E 86 98 AA 8A F5");

std::string TrackerFrame(std::string_view information) {
  return kTrackerHead + kPath + "\x03\xF0" + std::string(information) + "\xC0";
}

struct TrackerCase {
  std::string frame;
  // Counts from one: the first entry starts at index 16, so it is 17, the second is 24 and the
  // third 31. The marked frames carry one entry whatever this says.
  int position;
  int hop_match;
  std::string_view mode;  // GPSCOMPRESS
  std::vector<std::string> lines;
  std::string sent;
};

// GoogleTest calls this to describe a failing case; hex keeps the control bytes of the frame
// readable.
void PrintTo(const TrackerCase& c, std::ostream* out) {
  *out << ToHex(c.frame) << " at " << c.position << ", hop match "
       << c.hop_match << ", mode " << c.mode;
}

class ClassifyTrackerPacketTest : public testing::TestWithParam<TrackerCase> {};

TEST_P(ClassifyTrackerPacketTest, ClassifiesAndHandsOn) {
  const TrackerCase& c = GetParam();
  Station station;
  station.ConfigureExampleStation({{kGpsCompress, c.mode}});
  Relay relay{c.frame, static_cast<size_t>(c.position), std::nullopt};
  // Set by hand here, in place of the flood or trace decision that the flow test below runs for
  // real.
  station.state.hop_match = c.hop_match;
  ClassifyTrackerPacket(station.state, relay);
  // Compares the whole output, so an extra line fails as well as a missing one.
  EXPECT_EQ(station.console.lines, c.lines);
  EXPECT_EQ(ToHex(relay.frame), ToHex(c.sent));
}

const std::string kTracker = "TRACKER TYPE PACKET";
const std::string kEligible = "         ELLIGIBLE FOR COMPRESSION";
const std::string kNotEligible = "         NOT A COMPRESSIBLE PACKET";

// CONV, YYY and CST add a line naming the method and one with the information less its last byte;
// an empty or other mode adds neither. The last byte is replaced whatever it was: "ab\r\n" prints
// "ab\r" and goes on as "ab\r\r".
INSTANTIATE_TEST_SUITE_P(
    Frames, ClassifyTrackerPacketTest,
    testing::Values(
        // No mark: unchanged, nothing printed.
        TrackerCase{UiFrame("SRC", "GPS", {"NOCLUE-10*"}, "abc"),
                    17,
                    1,
                    "CONV",
                    {},
                    UiFrame("SRC", "GPS", {"NOCLUE-10*"}, "abc")},
        // Third or later digipeater, or no hop match: not eligible.
        TrackerCase{TrackerFrame("abc"),
                    31,
                    1,
                    "CONV",
                    {kTracker, kNotEligible},
                    TrackerFrame("abc")},
        TrackerCase{TrackerFrame("abc"),
                    17,
                    0,
                    "CONV",
                    {kTracker, kNotEligible},
                    TrackerFrame("abc")},
        // Eligible: the last information byte becomes 0D.
        TrackerCase{TrackerFrame("abc"),
                    24,
                    1,
                    "",
                    {kTracker, kEligible},
                    TrackerFrame("ab\r")},
        TrackerCase{TrackerFrame("abc"),
                    17,
                    1,
                    "OTHER",
                    {kTracker, kEligible},
                    TrackerFrame("ab\r")},
        TrackerCase{TrackerFrame("ab\r\n"),
                    17,
                    1,
                    "CONV",
                    {kTracker, kEligible,
                     "COMPRESSING BY CONVERSION- not implemented", "ab\r"},
                    TrackerFrame("ab\r\r")},
        TrackerCase{TrackerFrame("\x01\x80z!"),
                    17,
                    1,
                    "YYY",
                    {kTracker, kEligible,
                     "COMPRESSING BY /YYYXXX_$- not implemented", "\x01\x80z"},
                    TrackerFrame("\x01\x80z\r")},
        TrackerCase{
            TrackerFrame("x"),
            17,
            1,
            "CST",
            {kTracker, kEligible, "COMPRESSING BY CST - not implemented", ""},
            TrackerFrame("\r")},
        // No information byte to replace: handed on unchanged.
        TrackerCase{TrackerFrame(""),
                    17,
                    1,
                    "CONV",
                    {kTracker, kEligible},
                    TrackerFrame("")}));

// HopMatch comes from the latest flood or trace decision, also for frames
// taken by the alias rule.
TEST(ClassifyTrackerPacketFlowTest, JudgesWithHopMatchOfLatestFloodDecision) {
  // One station serves all six calls, because the hop match must carry over from one frame to the
  // next.
  Station station;
  station.ConfigureExampleStation({{kPortAMask, "2"}});
  station.state.port_mode = {kKissMode, kNotOpen};
  auto relay = [&](std::string_view path_entry, std::string_view information) {
    // A fresh console for each frame makes index 3 below count from that frame's own first line.
    station.console = FakeConsole();
    // The mark is written over the encoded X, since it is no callsign character that Address could
    // be given as text.
    station.Receive(
        UiFrame("SRC", "GXS", {std::string(path_entry)}, information)
            .replace(3, 1, "\x20"));
    return station.console.lines;
  };
  // The order of the calls matters: RELAY takes its verdict from the call before it, eligible
  // after WIDE3-3 and not after WIDE3-2. The information differs each time, so no RELAY frame
  // equals an earlier one.
  EXPECT_EQ(relay("RELAY", "a1")[3], kNotEligible);  // none since start
  EXPECT_EQ(relay("WIDE3-3", "a2")[3], kEligible);
  EXPECT_EQ(relay("RELAY", "a3")[3], kEligible);
  EXPECT_EQ(relay("WIDE-8", "a4")[3], kEligible);
  EXPECT_EQ(relay("WIDE3-2", "a5")[3], kNotEligible);
  EXPECT_EQ(relay("RELAY", "a6")[3], kNotEligible);
}

}  // namespace
}  // namespace hopstone
