// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/path_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ax25/monitor_line.h"
#include "config/config_reader.h"
#include "digi/decision.h"
#include "doc_block.h"
#include "support/station.h"

namespace hopstone {
namespace {

using PathText = std::vector<std::string>;
using Settings = std::vector<std::pair<int, std::string_view>>;

// Source, destination and text stay fixed, so two frames from here differ just in their path. That
// lets a test build the expected frame the same way as the received one and compare the two byte
// for byte.
std::string SrcFrame(const PathText& path) {
  return UiFrame("SRC", "APRS", path, "hi");
}

// A station with the own call N0DIG-1 and the given settings, through the
// CALL stage.
void ConfigureN0Dig(Station& station, const Settings& settings) {
  // These two values go in before the caller's settings, so a case can override them. The kUiNorth
  // path is what turns WIDE5-8 into DIGIN,WIDE2-2 in the cases below.
  station.Set({{kMyCall, "N0DIG-1"}, {kUiNorth, "DIGIN,WIDE2-2"}});
  // Settings holds string views, so the text behind a value must live until this call returns.
  // Literals do; a computed value needs a named string in the caller.
  for (const auto& [slot, value] : settings)
    station.state.config.SetValue(slot, std::string(value));
  // Configure comes after the last value is in place, because the policy the tests look at is read
  // from the configuration during this call. It throws when a value is refused.
  station.Configure({});
}

// One row of the tables below: the settings on top of the N0DIG-1 station, the path as heard and
// the path expected on the air. A trailing star marks an address that has already been repeated.
struct PolicyCase {
  Settings settings;
  PathText received;
  std::optional<PathText> sent;  // none: not repeated
};

// GoogleTest finds this through the namespace of its argument and uses it to describe a failing
// row, so it has to stay beside PolicyCase. The slot number of a setting doubles as the index into
// kConfigKeyNames.
void PrintTo(const PolicyCase& c, std::ostream* out) {
  for (const auto& [slot, value] : c.settings)
    *out << kConfigKeyNames[static_cast<size_t>(slot)] << " " << value << "; ";
  *out << JoinPath(c.received) << " -> "
       << (c.sent ? JoinPath(*c.sent) : "not repeated");
}

// The fixture holds no state. Each row builds its own Station in the test body, so neither
// settings nor remembered packets pass from one row to the next.
class PathPolicyDecisionTest : public testing::TestWithParam<PolicyCase> {};

TEST_P(PathPolicyDecisionTest, RewritesPath) {
  const PolicyCase& c = GetParam();
  Station station;
  ConfigureN0Dig(station, c.settings);
  Relay relay;
  // The decision reports through its return value whether to repeat, and leaves the rewritten
  // frame in relay.
  bool repeated = DecideDigipeat(station.state, SrcFrame(c.received), relay);
  // A row without an expected path must leave here, since the checks below dereference the
  // optional.
  if (!c.sent) {
    EXPECT_FALSE(repeated) << RenderMonitorLine(relay.frame);
    return;
  }
  // A fatal check: without a repeat there is no rewritten frame to compare, and the checks below
  // would only add noise.
  ASSERT_TRUE(repeated);
  // The monitor lines are compared first because they show a wrong path in readable form. The hex
  // comparison then covers the whole frame, including bits the text may not show, such as the
  // extension bit of the last address.
  EXPECT_EQ(RenderMonitorLine(relay.frame),
            RenderMonitorLine(SrcFrame(*c.sent)));
  EXPECT_EQ(ToHex(relay.frame), ToHex(SrcFrame(*c.sent)));
}

const Settings kFlood = {{kUiFlood, "WIDE"}};
const Settings kTrace = {{kUiTrace, "WIDE"}};
const Settings kFloodMaxHops2 = {{kUiFlood, "WIDE"}, {kMaxHops, "2"}};
const Settings kTraceMaxHops2 = {{kUiTrace, "WIDE"}, {kMaxHops, "2"}};
const Settings kTraceMarkUsed = {{kUiTrace, "WIDE"}, {kMarkUsed, "ON"}};
const Settings kFloodMarkUsed = {{kUiFlood, "WIDE"}, {kMarkUsed, "ON"}};
// Gives the station three ways to answer besides its own call: the alias WIDE1-1, the flood alias
// WIDE and the directional path from ConfigureN0Dig. The DirectOnly rows check that the switch
// governs all three.
const Settings kDirectOnlyStation = {
    {kMyAlias, "WIDE1-1"}, {kUiFlood, "WIDE"}, {kDirectOnly, "ON"}};

// A request is trapped when either the digits in the alias or the SSID exceed the limit. With a
// limit of 2, WIDE3-1 is trapped by its 3 though one hop is left, and WIDE-5 by its SSID. The own
// call then replaces the alias, so WIDE3-3 leaves as N0DIG-1* with no hops remaining. WIDE2-2 is
// within the limit and counts down to WIDE2-1. Addresses after a trapped one stay as they were.
INSTANTIATE_TEST_SUITE_P(
    MaxHops, PathPolicyDecisionTest,
    testing::Values(
        PolicyCase{
            kFloodMaxHops2, {"WIDE2-2"}, PathText{"N0DIG-1*", "WIDE2-1"}},
        PolicyCase{kFloodMaxHops2, {"WIDE3-3"}, PathText{"N0DIG-1*"}},
        PolicyCase{kFloodMaxHops2,
                   {"DIGIA*", "WIDE3-1"},
                   PathText{"DIGIA*", "N0DIG-1*"}},
        PolicyCase{kFloodMaxHops2, {"WIDE-5"}, PathText{"N0DIG-1*"}},
        PolicyCase{kFloodMaxHops2, {"WIDE7-7"}, PathText{"N0DIG-1*"}},
        // The hop digits count even beyond 7.
        PolicyCase{kFloodMaxHops2, {"WIDE12-1"}, PathText{"N0DIG-1*"}},
        // The trapped address keeps its place and its extension bit.
        PolicyCase{kFloodMaxHops2,
                   {"WIDE3-3", "WIDE2-2"},
                   PathText{"N0DIG-1*", "WIDE2-2"}},
        PolicyCase{kFloodMaxHops2,
                   {"WIDE1-1", "WIDE2-1"},
                   PathText{"N0DIG-1*", "WIDE1", "WIDE2-1"}},
        // SSID 0 and directional SSIDs are not affected.
        PolicyCase{kFloodMaxHops2, {"WIDE5"}, PathText{"N0DIG-1*"}},
        PolicyCase{kFloodMaxHops2, {"WIDE5-8"}, PathText{"DIGIN", "WIDE2-2"}},
        PolicyCase{kTraceMaxHops2, {"WIDE3-3"}, PathText{"N0DIG-1*"}},
        PolicyCase{kTraceMaxHops2,
                   {"DIGIA*", "WIDE2-1"},
                   PathText{"DIGIA*", "N0DIG-1*", "WIDE2"}},
        PolicyCase{{{kUiFlood, "WIDE"}, {kMaxHops, "7"}},
                   {"WIDE7-7"},
                   PathText{"N0DIG-1*", "WIDE7-6"}},
        PolicyCase{{{kUiFlood, "WIDE"}, {kMaxHops, "1"}},
                   {"WIDE2-1"},
                   PathText{"N0DIG-1*"}}));

// When the last hop is spent the alias remains in the path with SSID 0. Marked, it reads WIDE2*,
// so a later digipeater, which looks for the first address not yet repeated, passes over it. The
// rows also show how the two kinds differ: for DIGIA*,WIDE2-1 trace keeps DIGIA*, while flood
// drops it and leaves N0DIG-1*,WIDE2*.
INSTANTIATE_TEST_SUITE_P(
    MarkUsed, PathPolicyDecisionTest,
    testing::Values(
        PolicyCase{kTraceMarkUsed, {"WIDE2-1"}, PathText{"N0DIG-1*", "WIDE2*"}},
        PolicyCase{kTraceMarkUsed,
                   {"DIGIA*", "WIDE2-1"},
                   PathText{"DIGIA*", "N0DIG-1*", "WIDE2*"}},
        PolicyCase{kFloodMarkUsed,
                   {"DIGIA*", "WIDE2-1"},
                   PathText{"N0DIG-1*", "WIDE2*"}},
        PolicyCase{kFloodMarkUsed,
                   {"WIDE1-1", "WIDE2-1"},
                   PathText{"N0DIG-1*", "WIDE1*", "WIDE2-1"}},
        // Only the step from 1 to 0 marks.
        PolicyCase{
            kTraceMarkUsed, {"WIDE2-2"}, PathText{"N0DIG-1*", "WIDE2-1"}},
        PolicyCase{{{kUiTrace, "WIDE"}, {kMarkUsed, "OFF"}},
                   {"WIDE2-1"},
                   PathText{"N0DIG-1*", "WIDE2"}}));

// Trapping comes before marking. WIDE3-1 would step from 1 to 0, but its 3 exceeds the limit of 2,
// so the own call replaces it and no alias is left to mark. WIDE2-1 is within the limit and ends
// as WIDE2*.
INSTANTIATE_TEST_SUITE_P(
    MaxHopsWithMarkUsed, PathPolicyDecisionTest,
    testing::Values(
        PolicyCase{{{kUiTrace, "WIDE"}, {kMaxHops, "2"}, {kMarkUsed, "ON"}},
                   {"WIDE2-2"},
                   PathText{"N0DIG-1*", "WIDE2-1"}},
        PolicyCase{{{kUiTrace, "WIDE"}, {kMaxHops, "2"}, {kMarkUsed, "ON"}},
                   {"N1ABC*", "WIDE2-1"},
                   PathText{"N1ABC*", "N0DIG-1*", "WIDE2*"}},
        PolicyCase{{{kUiTrace, "WIDE"}, {kMaxHops, "2"}, {kMarkUsed, "ON"}},
                   {"WIDE3-1"},
                   PathText{"N0DIG-1*"}}));

// One repeated address in the path shows that the frame was not heard directly. That stops the
// alias, the flood alias and the directional SSID alike, but not a request by own call. The last
// row has the switch OFF and shows the same path, DIGIA*,WIDE1-1, being repeated.
INSTANTIATE_TEST_SUITE_P(
    DirectOnly, PathPolicyDecisionTest,
    testing::Values(
        PolicyCase{kDirectOnlyStation, {"WIDE1-1"}, PathText{"N0DIG-1*"}},
        PolicyCase{
            kDirectOnlyStation, {"WIDE2-2"}, PathText{"N0DIG-1*", "WIDE2-1"}},
        PolicyCase{
            kDirectOnlyStation, {"WIDE5-8"}, PathText{"DIGIN", "WIDE2-2"}},
        PolicyCase{kDirectOnlyStation, {"DIGIA*", "WIDE1-1"}, std::nullopt},
        PolicyCase{kDirectOnlyStation, {"DIGIA*", "WIDE2-1"}, std::nullopt},
        PolicyCase{kDirectOnlyStation, {"DIGIA*", "WIDE5-8"}, std::nullopt},
        // A repeated address anywhere in the path counts.
        PolicyCase{kDirectOnlyStation, {"WIDE1-1", "DIGIB*"}, std::nullopt},
        // The own call is still repeated: the sender asked for it by name.
        PolicyCase{kDirectOnlyStation,
                   {"DIGIA*", "N0DIG-1"},
                   PathText{"DIGIA*", "N0DIG-1*"}},
        PolicyCase{{{kMyAlias, "WIDE1-1"}, {kDirectOnly, "OFF"}},
                   {"DIGIA*", "WIDE1-1"},
                   PathText{"DIGIA*", "N0DIG-1*"}}));

// Carries no settings, unlike PolicyCase, because these rows share the one configuration taken
// from the manual page.
struct PathCase {
  PathText received;
  std::optional<PathText> sent;  // none: not repeated
};

void PrintTo(const PathCase& c, std::ostream* out) {
  *out << JoinPath(c.received) << " -> "
       << (c.sent ? JoinPath(*c.sent) : "not repeated");
}

class WideAreaStationTest : public testing::TestWithParam<PathCase> {};

// The wide-area station exactly as hopstone.ini(5) gives it: the trace alias
// WIDE, used-up aliases marked, at most two hops, WIDE1-1 for fill-in
// service.
TEST_P(WideAreaStationTest, RepeatsCommonPathsAsThePageSays) {
  Station station;
  // The settings come from the manual page itself, own call included. Editing that example, or its
  // heading, therefore changes what this test runs.
  std::string configuration =
      DocBlockAfter(kConfigPage, "## A wide-area station");
  // Stops at once if the example was not found or has lost its hop limit. Otherwise each row would
  // fail later with a puzzling path.
  ASSERT_NE(configuration.find("MAXHOPS 2\n"), std::string::npos);
  ReadConfigText(configuration, station.state.config, station.console);
  station.Configure({});
  Relay relay;
  bool repeated =
      DecideDigipeat(station.state, SrcFrame(GetParam().received), relay);
  if (!GetParam().sent) {
    EXPECT_FALSE(repeated) << RenderMonitorLine(relay.frame);
    return;
  }
  ASSERT_TRUE(repeated);
  EXPECT_EQ(RenderMonitorLine(relay.frame),
            RenderMonitorLine(SrcFrame(*GetParam().sent)));
  EXPECT_EQ(ToHex(relay.frame), ToHex(SrcFrame(*GetParam().sent)));
}

// WIDE1-1 is the station's alias here, so the own call replaces it whole: WIDE1-1,WIDE2-1 becomes
// N0DIG-1*,WIDE2-1 with no WIDE1* between. In the last row each address is already repeated, which
// leaves nothing to act on.
INSTANTIATE_TEST_SUITE_P(
    CommonPaths, WideAreaStationTest,
    testing::Values(PathCase{{"WIDE1-1"}, PathText{"N0DIG-1*"}},
                    PathCase{{"WIDE2-2"}, PathText{"N0DIG-1*", "WIDE2-1"}},
                    PathCase{{"WIDE2-1"}, PathText{"N0DIG-1*", "WIDE2*"}},
                    PathCase{{"WIDE1-1", "WIDE2-1"},
                             PathText{"N0DIG-1*", "WIDE2-1"}},
                    PathCase{{"DIGIA*", "WIDE2-1"},
                             PathText{"DIGIA*", "N0DIG-1*", "WIDE2*"}},
                    PathCase{{"WIDE3-3"}, PathText{"N0DIG-1*"}},
                    PathCase{{"WIDE7-7"}, PathText{"N0DIG-1*"}},
                    PathCase{{"DIGIA*", "WIDE2*"}, std::nullopt}));

// Shares its name with the table tests without a clash, since those register under prefixed names
// such as MaxHops/PathPolicyDecisionTest.
TEST(PathPolicyDecisionTest, TrappedRequestSetsHopMatchAsBefore) {
  Station station;
  ConfigureN0Dig(station, kFloodMaxHops2);
  Relay relay;
  ASSERT_TRUE(DecideDigipeat(station.state, SrcFrame({"WIDE3-3"}), relay));
  EXPECT_EQ(relay.hop_match, 1);
  // The same relay is used again on purpose: the 1 left by the first decision has to be
  // overwritten with 0.
  ASSERT_TRUE(DecideDigipeat(station.state, SrcFrame({"WIDE-5"}), relay));
  EXPECT_EQ(relay.hop_match, 0);
}

TEST(PathPolicyDecisionTest, TellsTheOwnCallFromTheAliases) {
  Station station;
  ConfigureN0Dig(station, kDirectOnlyStation);
  Relay relay;
  ASSERT_TRUE(DecideDigipeat(station.state, SrcFrame({"N0DIG-1"}), relay));
  EXPECT_TRUE(relay.own_call);
  // The relay still holds own_call true from the decision before, so this also checks that the
  // flag is cleared.
  ASSERT_TRUE(DecideDigipeat(station.state, SrcFrame({"WIDE1-1"}), relay));
  EXPECT_FALSE(relay.own_call);
  ASSERT_TRUE(DecideDigipeat(station.state, SrcFrame({"WIDE2-2"}), relay));
  EXPECT_FALSE(relay.own_call);
}

TEST(ReadPathPolicyTest, DefaultsChangeNothing) {
  Station station;
  ConfigureN0Dig(station, {});
  const PathPolicy& policy = station.state.policy;
  // Zero lies outside the range MAXHOPS accepts, 1 to 7, so it can stand for no limit. The same
  // holds for VISCOUS, whose range starts at 1.
  EXPECT_EQ(policy.max_hops, 0);
  EXPECT_FALSE(policy.mark_used);
  EXPECT_FALSE(policy.direct_only);
  EXPECT_EQ(policy.viscous_seconds, 0);
}

TEST(ReadPathPolicyTest, ReadsEveryAllowedValue) {
  for (int hops = 1; hops <= 7; ++hops) {
    Station station;
    // A named string, because the setting only keeps a view of it; a temporary inside the braces
    // would be easy to get wrong here.
    std::string text = std::to_string(hops);
    ConfigureN0Dig(station, {{kMaxHops, text}});
    EXPECT_EQ(station.state.policy.max_hops, hops);
  }
  Station station;
  // Blanks around a value are ignored, as " OFF " and "1 " show. The two stations together cover
  // both ends of the VISCOUS range, 30 and 1.
  ConfigureN0Dig(station,
                 {{kMarkUsed, "ON"}, {kDirectOnly, " OFF "}, {kViscous, "30"}});
  EXPECT_TRUE(station.state.policy.mark_used);
  EXPECT_FALSE(station.state.policy.direct_only);
  EXPECT_EQ(station.state.policy.viscous_seconds, 30);
  Station low;
  ConfigureN0Dig(low, {{kViscous, "1 "}, {kDirectOnly, "ON"}});
  EXPECT_EQ(low.state.policy.viscous_seconds, 1);
  EXPECT_TRUE(low.state.policy.direct_only);
}

// The value is a std::string so that it can carry a NUL byte with an explicit length. The reason
// is compared as a whole, so a change in the wording of a message must be made here too.
struct BadValueCase {
  int slot;
  std::string value;
  std::string reason;
};

TEST(ReadPathPolicyTest, RefusesBadValuesNamingKeyAndAllowedValues) {
  const std::string kHops = "give a whole number from 1 to 7";
  const std::string kSeconds = "give a whole number from 1 to 30";
  const std::string kSwitch = "give ON or OFF";
  const std::vector<BadValueCase> cases = {
      {kMaxHops, "0", "MAXHOPS \"0\" is not allowed: " + kHops},
      {kMaxHops, "8", "MAXHOPS \"8\" is not allowed: " + kHops},
      {kMaxHops, "31", "MAXHOPS \"31\" is not allowed: " + kHops},
      {kMaxHops, "TWO", "MAXHOPS \"TWO\" is not allowed: " + kHops},
      {kMaxHops, "", "MAXHOPS \"\" is not allowed: " + kHops},
      {kMaxHops, "2.5", "MAXHOPS \"2.5\" is not allowed: " + kHops},
      {kMaxHops, "-2", "MAXHOPS \"-2\" is not allowed: " + kHops},
      {kMaxHops, "99999999999999999999",
       "MAXHOPS \"99999999999999999999\" is not allowed: " + kHops},
      {kViscous, "0", "VISCOUS \"0\" is not allowed: " + kSeconds},
      {kViscous, "8X", "VISCOUS \"8X\" is not allowed: " + kSeconds},
      {kViscous, "31", "VISCOUS \"31\" is not allowed: " + kSeconds},
      {kViscous, "FIVE", "VISCOUS \"FIVE\" is not allowed: " + kSeconds},
      {kViscous, "", "VISCOUS \"\" is not allowed: " + kSeconds},
      {kMarkUsed, "0", "MARKUSED \"0\" is not allowed: " + kSwitch},
      {kMarkUsed, "8", "MARKUSED \"8\" is not allowed: " + kSwitch},
      {kMarkUsed, "31", "MARKUSED \"31\" is not allowed: " + kSwitch},
      {kMarkUsed, "YES", "MARKUSED \"YES\" is not allowed: " + kSwitch},
      {kMarkUsed, "", "MARKUSED \"\" is not allowed: " + kSwitch},
      {kDirectOnly, "0", "DIRECTONLY \"0\" is not allowed: " + kSwitch},
      {kDirectOnly, "8", "DIRECTONLY \"8\" is not allowed: " + kSwitch},
      {kDirectOnly, "31", "DIRECTONLY \"31\" is not allowed: " + kSwitch},
      {kDirectOnly, "ONN", "DIRECTONLY \"ONN\" is not allowed: " + kSwitch},
      {kDirectOnly, "", "DIRECTONLY \"\" is not allowed: " + kSwitch},
      // Bytes that are no text are quoted whole; what shows the reason
      // escapes them.
      {kDirectOnly, std::string("O\0N\x1B", 4),
       "DIRECTONLY \"" + std::string("O\0N\x1B", 4) +
           "\" is not allowed: " + kSwitch},
  };
  for (const BadValueCase& c : cases) {
    SCOPED_TRACE(c.reason);
    Station station;
    station.Set({{c.slot, c.value}});
    try {
      // Runs the stage directly, so that the Failure it throws arrives here and its number and
      // message can be checked.
      SetUpStationIdentity(station.state);
      // Not fatal, so one value wrongly accepted does not hide the results of the remaining cases.
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), kIllegalFunctionCall);
      EXPECT_EQ(failure.message(), c.reason);
    }
    // The stage did all its work first: the refusal ends it.
    EXPECT_EQ(station.console.lines.back(), "");
    EXPECT_EQ(station.state.own_frame_header.size(), 25u);
  }
}

}  // namespace
}  // namespace hopstone
