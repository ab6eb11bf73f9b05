// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/identity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/station.h"

namespace hopstone {
namespace {

// Checks how SetUpStationIdentity turns typed settings into what the station sends. It lists
// settings on the console, replaces calls and paths by AX.25 addresses in their config slots, and
// builds the header with which both the start-up frame and the beacon begin. A test sets what it
// needs before the call, since the conversion happens there, and compares bytes as hex text.
constexpr std::string_view kDefaultHeader =
    "C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 74 40 40 40 40 40 40 61 03 "
    "F0";

TEST(SetUpStationIdentityTest, ConvertsDefaultSettings) {
  Station station;
  SetUpStationIdentity(station.state);
  const ConfigTable& config = station.state.config;
  // The last byte holds SSID 10 shifted left by one on top of 60 hex: 14 + 60 = 74.
  EXPECT_EQ(ToHex(config.Value(kMyCall)), "9C 9E 86 98 AA 8A 74");
  // A blank address is six shifted spaces and an SSID byte. These slots end in 60; slots 8 to 15
  // end in 61, whose low bit marks the last address of a path.
  for (int slot : {1, 2, 3, 4, 5, 6, 7, 21, 22}) {
    EXPECT_EQ(ToHex(config.Value(slot)), "40 40 40 40 40 40 60") << slot;
  }
  for (int slot = 8; slot <= 15; ++slot) {
    EXPECT_EQ(ToHex(config.Value(slot)), "40 40 40 40 40 40 61") << slot;
  }
  EXPECT_EQ(ToHex(station.state.own_frame_header), kDefaultHeader);
  EXPECT_EQ(ToHex(config.Value(kBeaconPath)),
            std::string(kDefaultHeader) + " C0");
  EXPECT_EQ(
      ToHex(station.state.startup_frame),
      ToHex(Hex(kDefaultHeader) + "HOPSTONE Beta Startup.  HOPSTONE software "
                                  "by the HOPSTONE project\r\xC0"));
  EXPECT_EQ(station.state.beacon_interval, 0);
  EXPECT_EQ(
      station.console.lines,
      (std::vector<std::string>{"SETTING CALLSIGN", "     MYCALL noclue-10", "",
                                "SETTING PATH", "     BP ", ""}));
}

TEST(SetUpStationIdentityTest, ListsAndConvertsSettingsInOrder) {
  Station station;
  // UITRACE is set before UIFLOOD yet listed after it, as the listing keeps an order of its own.
  // The space before 600 must not stop its conversion to a number.
  station.Set({{kMyCall, "N0CALL-7"},
               {kMyAlias + 2, "RELAY"},
               {kUiTrace, "TRACE"},
               {kUiFlood, "WIDE"},
               {kUiNorth + 1, "DIGIS,WIDE2-2"},
               {kBeaconPath, "RELAY,WIDE"},
               {kBeaconText, "!HELLO"},
               {kBeaconInterval, " 600"}});
  SetUpStationIdentity(station.state);
  const ConfigTable& config = station.state.config;
  EXPECT_EQ(
      station.console.lines,
      (std::vector<std::string>{
          "SETTING CALLSIGN", "     MYCALL N0CALL-7", "     MYALIAS2 RELAY",
          "     UIFLOOD WIDE", "     UITRACE TRACE", "", "SETTING PATH",
          "     UISOUTH DIGIS,WIDE2-2", "     BP RELAY,WIDE", ""}));
  EXPECT_EQ(ToHex(config.Value(kUiNorth + 1)),
            ToHex(Path({"DIGIS", "WIDE2-2"})));
  const std::string header =
      Hex("C0 00 82 A0 A4 A6 40 40 60") + Address("N0CALL-7") +
      Hex("A4 8A 98 82 B2 40 60 AE 92 88 8A 40 40 61 03 F0");
  EXPECT_EQ(ToHex(station.state.own_frame_header), ToHex(header));
  // The beacon path slot ends up holding a whole frame, ready to send, while the text slot keeps
  // its value.
  EXPECT_EQ(ToHex(config.Value(kBeaconPath)), ToHex(header + "!HELLO\xC0"));
  EXPECT_EQ(config.Value(kBeaconText), "!HELLO");
  EXPECT_EQ(station.state.beacon_interval, 600);
}

TEST(SetUpStationIdentityTest, LeavesAddressFormValuesUnlistedAndUnchanged) {
  Station station;
  const std::string alias = Address("RELAY-3");
  const std::string path = Address("DIGIN") + Address("WIDE2-2");
  station.Set({{kMyAlias, alias}, {kUiNorth, path}});
  SetUpStationIdentity(station.state);
  EXPECT_EQ(
      station.console.lines,
      (std::vector<std::string>{"SETTING CALLSIGN", "     MYCALL noclue-10", "",
                                "SETTING PATH", "     BP ", ""}));
  // The alias must keep the very bytes that were set; the path is compared with what Path builds
  // from the same calls.
  EXPECT_EQ(ToHex(station.state.config.Value(kMyAlias)), ToHex(alias));
  EXPECT_EQ(ToHex(station.state.config.Value(kUiNorth)),
            ToHex(Path({"DIGIN", "WIDE2-2"})));
}

TEST(SetUpStationIdentityTest, FailsOnValueThatCannotBeEncoded) {
  Station station;
  station.Set({{kMyAlias, "AB--3"}});
  EXPECT_FAILURE(SetUpStationIdentity(station.state), kIllegalFunctionCall);
}

}  // namespace
}  // namespace hopstone
