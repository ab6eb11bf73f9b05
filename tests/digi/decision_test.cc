// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/decision.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ax25/address.h"
#include "ax25/monitor_line.h"
#include "support/station.h"

namespace hopstone {
namespace {

constexpr int kUnchanged = -1;
constexpr std::string_view kUntouched = "untouched";

using PathText = std::vector<std::string>;

// Runs the decision on `frame` and gives the frame it sends, or none; the
// hop match goes to the state as on the frame's way through the station, and
// the examined position to `position`.
std::optional<std::string> Decide(State& state, std::string_view frame,
                                  size_t* position = nullptr) {
  Relay relay;
  relay.frame = kUntouched;
  if (!DecideDigipeat(state, frame, relay)) return std::nullopt;
  if (relay.hop_match) state.hop_match = *relay.hop_match;
  if (position != nullptr) *position = relay.position;
  return relay.frame;
}

std::string SrcFrame(const PathText& path) {
  return UiFrame("SRC", "APRS", path, "hi");
}

struct DecideCase {
  PathText received;
  std::optional<PathText> sent;  // none: not repeated
  int position;                  // DigiPosition when repeated
  int hop_match;                 // kUnchanged: not written
};

void PrintTo(const DecideCase& c, std::ostream* out) {
  *out << JoinPath(c.received) << " -> "
       << (c.sent ? JoinPath(*c.sent) : "not repeated");
}

class DecideDigipeatTest : public testing::TestWithParam<DecideCase> {
 protected:
  void SetUp() override {
    station_.ConfigureExampleStation();
    station_.state.hop_match = kUnchanged;
  }
  State& state() { return station_.state; }

  Station station_;
};

TEST_P(DecideDigipeatTest, RewritesPath) {
  const DecideCase& c = GetParam();
  size_t position = 0;
  std::optional<std::string> sent =
      Decide(state(), SrcFrame(c.received), &position);
  if (!c.sent) {
    EXPECT_FALSE(sent) << RenderMonitorLine(*sent);
    EXPECT_EQ(state().hop_match, kUnchanged);
    return;
  }
  ASSERT_TRUE(sent);
  EXPECT_EQ(ToHex(*sent), ToHex(SrcFrame(*c.sent))) << RenderMonitorLine(*sent);
  EXPECT_EQ(position, static_cast<size_t>(c.position));
  EXPECT_EQ(state().hop_match, c.hop_match);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, DecideDigipeatTest,
    testing::Values(
        DecideCase{{"RELAY"}, PathText{"NOCLUE-10*"}, 17, kUnchanged},
        DecideCase{{"RELAY*", "WIDE"}, PathText{"RELAY*", "NOCLUE-10*"}, 24, 1},
        DecideCase{{"WIDE3-3"}, PathText{"NOCLUE-10*", "WIDE3-2"}, 17, 1},
        DecideCase{
            {"DIGIA*", "WIDE3-2"}, PathText{"NOCLUE-10*", "WIDE3-1"}, 24, 0},
        DecideCase{{"RELAY*", "WIDE3-1", "WIDE2-2"},
                   PathText{"NOCLUE-10*", "WIDE3-0", "WIDE2-2"},
                   24,
                   0},
        DecideCase{
            {"DIGIA*", "WIDE3-0"}, PathText{"DIGIA*", "NOCLUE-10*"}, 24, 0},
        DecideCase{{"TRACE3-3"}, PathText{"NOCLUE-10*", "TRACE3-2"}, 17, 1},
        DecideCase{{"DIGIA*", "TRACE3-2"},
                   PathText{"DIGIA*", "NOCLUE-10*", "TRACE3-1"},
                   24,
                   0},
        DecideCase{{"WIDE-8"}, PathText{"DIGIN", "WIDE2-2"}, 17, kUnchanged},
        DecideCase{
            {"DIGIA*", "WIDE-8"}, PathText{"DIGIN", "WIDE2-2"}, 24, kUnchanged},
        DecideCase{{"WIDE-9"}, std::nullopt, 0, kUnchanged},
        DecideCase{{"DIGIA", "RELAY"}, std::nullopt, 0, kUnchanged},
        DecideCase{{"DIGIA*", "DIGIB*"}, std::nullopt, 0, kUnchanged}));

INSTANTIATE_TEST_SUITE_P(
    Rules, DecideDigipeatTest,
    testing::Values(
        // Only the first address not yet repeated counts; the own call is an
        // alias.
        DecideCase{{"RELAY*", "RELAY"},
                   PathText{"RELAY*", "NOCLUE-10*"},
                   24,
                   kUnchanged},
        DecideCase{{"NOCLUE-10"}, PathText{"NOCLUE-10*"}, 17, kUnchanged},
        DecideCase{
            {"RELAY", "WIDE"}, PathText{"NOCLUE-10*", "WIDE"}, 17, kUnchanged},
        DecideCase{{"RELAY-1"}, std::nullopt, 0, kUnchanged},
        // Flood alias by its leading letters; digits after them are the hops.
        DecideCase{{"WIDEXY-2"}, PathText{"NOCLUE-10*", "WIDEXY-1"}, 17, 0},
        DecideCase{{"WIDE"}, PathText{"NOCLUE-10*"}, 17, 1},
        DecideCase{{"WIDE3-3", "WIDE2-2"},
                   PathText{"NOCLUE-10*", "WIDE3-2", "WIDE2-2"},
                   17,
                   1},
        // Flood at a later position replaces only the address before the alias.
        DecideCase{{"DIGIA*", "DIGIB*", "WIDE3-2"},
                   PathText{"DIGIA*", "NOCLUE-10*", "WIDE3-1"},
                   31,
                   0},
        // Directional: the whole path goes, repeated addresses included.
        DecideCase{{"DIGIA*", "DIGIB*", "TRACE-8", "DIGIC"},
                   PathText{"DIGIN", "WIDE2-2"},
                   31,
                   kUnchanged},
        // An unset alias (the blank address) matches no path address.
        DecideCase{{""}, std::nullopt, 0, kUnchanged},
        DecideCase{{"DIGIA*", "", "WIDE2-2"}, std::nullopt, 0, kUnchanged}));

// Eight digipeater addresses: the trace rule keeps eight, the flood rule at
// the first position would make nine and is not repeated.
INSTANTIATE_TEST_SUITE_P(
    EightDigipeaters, DecideDigipeatTest,
    testing::Values(
        DecideCase{{"DIGIA*", "TRACE3-3", "D3", "D4", "D5", "D6", "D7", "D8"},
                   PathText{"NOCLUE-10*", "TRACE3-2", "D3", "D4", "D5", "D6",
                            "D7", "D8"},
                   24,
                   1},
        DecideCase{
            {"TRACE3-3", "D2", "D3", "D4", "D5", "D6", "D7", "D8"},
            PathText{"TRACE3-2", "D2", "D3", "D4", "D5", "D6", "D7", "D8"},
            17,
            1},
        DecideCase{
            {"D1*", "D2*", "D3*", "D4*", "D5*", "D6*", "D7*", "TRACE3-2"},
            PathText{"D2*", "D3*", "D4*", "D5*", "D6*", "D7*", "NOCLUE-10*",
                     "TRACE3-1"},
            66,
            0},
        DecideCase{{"TRACE3-3", "D2", "D3", "D4", "D5", "D6", "D7"},
                   PathText{"NOCLUE-10*", "TRACE3-2", "D2", "D3", "D4", "D5",
                            "D6", "D7"},
                   17,
                   1},
        DecideCase{{"WIDE3-3", "D2", "D3", "D4", "D5", "D6", "D7"},
                   PathText{"NOCLUE-10*", "WIDE3-2", "D2", "D3", "D4", "D5",
                            "D6", "D7"},
                   17,
                   1},
        DecideCase{{"WIDE3-3", "D2", "D3", "D4", "D5", "D6", "D7", "D8"},
                   std::nullopt,
                   0,
                   kUnchanged},
        DecideCase{{"D1*", "D2*", "D3*", "D4*", "D5*", "D6*", "D7*", "WIDE3-2"},
                   PathText{"D1*", "D2*", "D3*", "D4*", "D5*", "D6*",
                            "NOCLUE-10*", "WIDE3-1"},
                   66,
                   0}));

TEST(DecideDigipeatBytesTest, RepeatsWorkedExampleByteForByte) {
  Station station;
  station.ConfigureExampleStation();
  std::string received =
      Hex("C0 00 82 A0 A4 A6 40 40 60 A6 A4 86 40 40 40 60 88 92 8E 92 82 40 "
          "E0 AE 92 88 8A 66 40 "
          "65 03 F0 68 69 C0");
  std::optional<std::string> sent = Decide(station.state, received);
  ASSERT_TRUE(sent);
  EXPECT_EQ(ToHex(*sent),
            "C0 00 82 A0 A4 A6 40 40 60 A6 A4 86 40 40 40 60 9C 9E 86 98 AA 8A "
            "F4 AE 92 88 8A 66 "
            "40 63 03 F0 68 69 C0");
}

TEST(DecideDigipeatBytesTest,
     SubstitutionKeepsExtensionBitAndIgnoresBits5And6) {
  Station station;
  station.ConfigureExampleStation();
  for (char ssid_byte : {'\x21', '\x61'}) {
    std::string frame = SrcFrame({"RELAY"});
    frame[22] = ssid_byte;
    std::optional<std::string> sent = Decide(station.state, frame);
    ASSERT_TRUE(sent);
    EXPECT_EQ(static_cast<unsigned char>((*sent)[22]), 0xF5);
  }
  std::optional<std::string> sent =
      Decide(station.state, SrcFrame({"RELAY", "WIDE"}));
  ASSERT_TRUE(sent);
  EXPECT_EQ(static_cast<unsigned char>((*sent)[22]), 0xF4);
}

struct AliasCase {
  std::vector<std::pair<int, std::string_view>> settings;
  PathText received;
  std::optional<PathText> sent;
};

void PrintTo(const AliasCase& c, std::ostream* out) {
  for (const auto& [slot, value] : c.settings)
    *out << slot << "=" << value << " ";
  *out << JoinPath(c.received) << " -> "
       << (c.sent ? JoinPath(*c.sent) : "not repeated");
}

class AliasSettingsTest : public testing::TestWithParam<AliasCase> {};

TEST_P(AliasSettingsTest, Decides) {
  Station station;
  station.Set({{kMyCall, "NOCLUE-10"},
               {kMyAlias, "RELAY"},
               {kUiNorth, "DIGIN,WIDE2-2"}});
  for (const auto& [slot, value] : GetParam().settings) {
    station.state.config.SetValue(slot, std::string(value));
  }
  station.Configure({});
  std::optional<std::string> sent =
      Decide(station.state, SrcFrame(GetParam().received));
  if (GetParam().sent) {
    ASSERT_TRUE(sent);
    EXPECT_EQ(RenderMonitorLine(*sent),
              RenderMonitorLine(SrcFrame(*GetParam().sent)));
    EXPECT_EQ(ToHex(*sent), ToHex(SrcFrame(*GetParam().sent)));
  } else {
    EXPECT_FALSE(sent) << RenderMonitorLine(*sent);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, AliasSettingsTest,
    testing::Values(
        // An alias set as RELAY-1 matches only RELAY-1.
        AliasCase{
            {{kMyAlias + 1, "RELAY-1"}}, {"RELAY-1"}, PathText{"NOCLUE-10*"}},
        AliasCase{{{kMyAlias + 1, "RELAY-1"}}, {"RELAY-2"}, std::nullopt},
        // A flood alias of six characters is never recognised; an SSID in the
        // setting plays no part.
        AliasCase{{{kUiFlood, "WIDEXX"}}, {"WIDEXX-3"}, std::nullopt},
        AliasCase{{{kUiFlood, "WIDE-7"}},
                  {"WIDE3-3"},
                  PathText{"NOCLUE-10*", "WIDE3-2"}},
        // Flood and trace with the same letters: the flood alias takes it.
        AliasCase{{{kUiFlood, "WIDE"}, {kUiTrace, "WI"}},
                  {"DIGIA*", "WIDE3-2"},
                  PathText{"NOCLUE-10*", "WIDE3-1"}},
        AliasCase{
            {{kUiFlood, "WIDE"}, {kUiTrace, "WIDE"}, {kUiNorth + 2, "EAST"}},
            {"WIDE-10"},
            PathText{"EAST"}},
        // A directional path with an empty first entry counts as unset.
        AliasCase{{{kUiFlood, "WIDE"}, {kUiNorth, ",DIGIN"}},
                  {"WIDE-8"},
                  std::nullopt},
        // A directional SSID on an exact alias is substituted.
        AliasCase{{{kUiFlood, "WIDE"}, {kMyAlias + 1, "WIDE-8"}},
                  {"WIDE-8"},
                  PathText{"NOCLUE-10*"}},
        AliasCase{{{kUiFlood, "WIDE"}, {kUiNorth, "A,B,C,D,E,F,G,H"}},
                  {"WIDE-8"},
                  PathText{"A", "B", "C", "D", "E", "F", "G", "H"}}));

TEST(DecideDigipeatBytesTest, HopMatchSurvivesOtherRules) {
  Station station;
  station.ConfigureExampleStation();
  State& state = station.state;
  ASSERT_TRUE(Decide(state, SrcFrame({"WIDE3-3"})));
  EXPECT_EQ(state.hop_match, 1);
  ASSERT_TRUE(Decide(state, SrcFrame({"RELAY"})));
  ASSERT_TRUE(Decide(state, SrcFrame({"WIDE-8"})));
  EXPECT_EQ(state.hop_match, 1);
  ASSERT_TRUE(Decide(state, SrcFrame({"TRACE3-2"})));
  EXPECT_EQ(state.hop_match, 0);
  ASSERT_FALSE(Decide(state, SrcFrame({"DIGIA"})));
  EXPECT_EQ(state.hop_match, 0);
}

// Frames whose address walk runs off their end are not repeated and never
// read beyond their bytes (the sanitizer build checks the latter).
TEST(DecideDigipeatBytesTest, MalformedFramesAreNotRepeated) {
  Station station;
  station.ConfigureExampleStation();
  const std::string head =
      Hex("C0 00 82 A0 A4 A6 40 40 60 A6 A4 86 40 40 40 60");
  const std::vector<std::string> frames = {
      // Step A: every address repeated, none the last.
      head + Address("DIGIA*") + Address("DIGIB*") + "\x03\xF0\xC0",
      // FindControlByte: the directional alias is not the last address and
      // nothing follows it.
      head + Address("WIDE-8") + "\x03\xF0x\xC0",
      // The substituted address leaves an address field without end.
      head + Address("RELAY") + "\x03\xF0hi\xC0",
      // The frame ends inside the first digipeater address.
      head + "\x03\xF0",
      head + Address("RELAY").substr(0, 6),
  };
  for (const std::string& frame : frames) {
    EXPECT_FALSE(Decide(station.state, frame)) << ToHex(frame);
  }
}

// A directional path longer than eight addresses is refused at start-up;
// one that reaches the table all the same is not sent.
TEST(DecideDigipeatBytesTest, ADirectionalPathOfMoreThanEightIsNotSent) {
  Station station;
  station.Set({{kUiNorth, "A,B,C,D,E,F,G,H,I"}});
  EXPECT_FAILURE(station.Configure({}), 5);
  station.ConfigureExampleStation();
  std::string path = EncodePath("A,B,C,D,E,F,G,H,I");
  path.back() = static_cast<char>(path.back() | kExtensionBit);
  station.state.config.SetValue(kUiNorth, path);
  EXPECT_FALSE(Decide(station.state, SrcFrame({"WIDE-8"})));
}

// A repeat must fit what another station takes: at most 1023 bytes between
// the FENDs (the command byte and the AX.25 frame), as the station itself
// takes. A rule that makes a frame longer refuses one that would pass that.
TEST(DecideDigipeatBytesTest, ARepeatLongerThanAFrameCanBeIsRefused) {
  Station station;
  station.ConfigureExampleStation();
  // The information that makes a frame with `digipeaters` addresses exactly
  // 1023 bytes between its FENDs.
  auto info = [](size_t digipeaters) {
    return std::string(1023 - 1 - 14 - 7 * digipeaters - 2, 'x');
  };
  struct Case {
    std::string frame;
    bool repeated;
  };
  const std::vector<Case> cases = {
      // The same length out: taken at the limit.
      {UiFrame("SRC", "APRS", {"RELAY"}, info(1)), true},
      {UiFrame("SRC", "APRS", {"DIGIA*", "WIDE2-1"}, info(2)), true},
      // The trace alias adds the own call: 1030 bytes.
      {UiFrame("SRC", "APRS", {"TRACE2-2"}, info(1)), false},
      {UiFrame("SRC", "APRS", {"TRACE2-2"}, info(2)), true},
      // So does the flood alias as the first digipeater: the own call goes
      // in front.
      {UiFrame("SRC", "APRS", {"WIDE2-2"}, info(1)), false},
      {UiFrame("SRC", "APRS", {"WIDE2-2"}, info(2)), true},
      // The directional path (two calls for one) adds one address.
      {UiFrame("SRC", "APRS", {"WIDE-8"}, info(1)), false},
      {UiFrame("SRC", "APRS", {"WIDE-8"}, info(2)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(RenderMonitorLine(c.frame).substr(0, 40));
    Relay relay;
    bool repeated = DecideDigipeat(station.state, c.frame, relay);
    EXPECT_EQ(repeated, c.repeated);
    if (repeated) {
      EXPECT_LE(relay.frame.size() - 2, 1023u);
    } else {
      EXPECT_EQ(relay.refusal, Refusal::kTooLong);
    }
  }
}

// With every alias unset and an empty BP, the station's own beacon, heard
// back, has a blank path address that nothing matches.
TEST(DecideDigipeatBytesTest, OwnBeaconWithEmptyPathIsNotRepeated) {
  Station station;
  station.Configure({{kBeaconText, "!beacon"}});
  std::string beacon = station.state.config.Value(kBeaconPath);
  ASSERT_EQ(ToHex(beacon.substr(16, 7)), "40 40 40 40 40 40 61");
  EXPECT_FALSE(Decide(station.state, beacon));
}

// Settings given in address form may be shorter than an address; they are
// read within their bytes, the missing ones taken as those of the blank
// address.
TEST(DecideDigipeatBytesTest, ShortAddressFormSettingsAreReadWithinTheirBytes) {
  Station station;
  station.Configure({{kMyCall, "\xA0"},
                     {kMyAlias, "RELAY"},
                     {kUiFlood, "\xAE"},
                     {kUiTrace, "\xA8\x40"},
                     {kUiNorth, "\x88"}});
  std::optional<std::string> sent = Decide(station.state, SrcFrame({"RELAY"}));
  ASSERT_TRUE(sent);
  EXPECT_EQ(ToHex(sent->substr(16, 7)), "A0 40 40 40 40 40 E1");
  // TRACE-8 is taken by the one-letter trace alias; the directional path of
  // one byte leaves no complete address field, so nothing is sent.
  EXPECT_FALSE(Decide(station.state, SrcFrame({"TRACE-8"})));
  EXPECT_FALSE(Decide(station.state, SrcFrame({"WIDE2-2"})));
}

// The relay keeps what the decision read from the settings; after any
// change of them (a value set, the whole table replaced by a copy or moved
// in) a kept relay decides as a new one does.
TEST(DecideDigipeatBytesTest, AKeptRelayFollowsChangedSettings) {
  const std::vector<std::string> frames = {
      SrcFrame({"RELAY"}),     SrcFrame({"OTHER"}),
      SrcFrame({"NOCLUE-10"}), SrcFrame({"NEWCALL-3"}),
      SrcFrame({"WIDE2-2"}),   SrcFrame({"FLOOD3-3"}),
      SrcFrame({"TRACE2-1"}),  SrcFrame({"TR2-2"}),
      SrcFrame({"WIDE-8"}),    SrcFrame({"DIGIA*", "WIDE1-1"}),
  };
  Station station;
  station.ConfigureExampleStation();
  Station replacement;
  replacement.ConfigureExampleStation({{kMyCall, "NEWCALL-3"},
                                       {kMyAlias, "OTHER"},
                                       {kUiFlood, "FLOOD"},
                                       {kUiTrace, "TR"}});
  Relay kept;
  auto compare = [&](const char* step) {
    for (const std::string& frame : frames) {
      Relay fresh;
      bool decided = DecideDigipeat(station.state, frame, fresh);
      EXPECT_EQ(DecideDigipeat(station.state, frame, kept), decided)
          << step << ": " << RenderMonitorLine(frame);
      EXPECT_EQ(kept.refusal, fresh.refusal) << step;
      if (!decided) continue;
      EXPECT_EQ(ToHex(kept.frame), ToHex(fresh.frame)) << step;
      EXPECT_EQ(kept.rule, fresh.rule) << step;
      EXPECT_EQ(kept.own_call, fresh.own_call) << step;
      EXPECT_EQ(kept.hop_match, fresh.hop_match) << step;
      EXPECT_EQ(kept.position, fresh.position) << step;
      EXPECT_EQ(kept.own_call_slot.at, fresh.own_call_slot.at) << step;
    }
  };
  // As the CALL stage leaves them: in address form.
  auto set = [&station](int slot, std::string_view call) {
    station.state.config.SetValue(slot, EncodeCallsign(call));
  };
  compare("example station");
  set(kMyAlias, "OTHER");
  compare("alias changed");
  set(kMyCall, "NEWCALL-3");
  set(kUiFlood, "FLOOD");
  compare("own call and flood alias changed");
  set(kUiTrace, "TR");
  station.state.config.SetValue(kMyAlias, std::string(kBlankAddress));
  compare("trace alias changed, alias unset");
  station.state.config = replacement.state.config;
  compare("a copied table");
  station.state.config = ConfigTable();
  compare("a new table, as the VARS stage leaves it");
  station.ConfigureExampleStation();
  compare("the example station again");
  station.state.config = std::move(replacement.state.config);
  compare("a table moved in");
}

struct ControlCase {
  std::string frame;
  std::optional<size_t> position;
};

TEST(FindControlByteTest, WalksFromTheFirstDigipeater) {
  const std::string head =
      Hex("C0 00 82 A0 A4 A6 40 40 60 A6 A4 86 40 40 40 60");
  const std::vector<ControlCase> cases = {
      {SrcFrame({"RELAY"}), 24},
      {SrcFrame({"RELAY*", "WIDE2-2"}), 31},
      {SrcFrame({"D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8"}), 73},
      // The last address ends the frame: the position behind it.
      {head + Address("RELAY", true), 24},
      {head + Address("RELAY"), std::nullopt},
      {head + Address("RELAY") + "\x03\xF0\xC0", std::nullopt},
      {head, std::nullopt},
      {"", std::nullopt},
  };
  for (const ControlCase& c : cases) {
    EXPECT_EQ(FindControlByte(c.frame), c.position) << ToHex(c.frame);
  }
}

}  // namespace
}  // namespace hopstone
