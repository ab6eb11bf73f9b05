// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/routing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ax25/monitor_line.h"
#include "base/failure.h"
#include "digi/duplicates.h"
#include "digi/housekeeping.h"
#include "serial/kiss.h"
#include "station/clock_tick.h"
#include "support/station.h"

namespace hopstone {
namespace {

using PathText = std::vector<std::string>;
using Settings = std::vector<std::pair<int, std::string_view>>;

// A cross-band station: VHF on A/0, UHF on A/1 of one KISS TNC, own call
// N0CALL-10, the flood alias WIDE and a hold of 30 seconds; the settings
// come on top, and the CALL stage runs over them.
void ConfigureCrossBand(Station& station, const Settings& settings) {
  // The mask has one character per sub-port, and a channel sends when its character is above 1, so
  // "22" gives two sending channels. The hold of 30 seconds is the time in which a repeated packet
  // counts as a duplicate.
  station.Set({{kMyCall, "N0CALL-10"},
               {kUiFlood, "WIDE"},
               {kComPortA, "1"},
               {kPortAMask, "22"},
               {kHold, "30"}});
  // Applied after the defaults, so a case can replace one of them: "222" for kPortAMask opens A/2
  // as a third sending channel.
  for (const auto& [slot, value] : settings) {
    station.state.config.SetValue(slot, std::string(value));
  }
  // Refused values throw from here, which is what the refusal test relies on. The line after it is
  // then not reached.
  station.Configure({});
  // Port A is put in KISS mode by hand, without a real TNC, so that the bytes written to the fake
  // channel are KISS frames TakeSent can decode.
  station.state.port_mode = {kKissMode, kNotOpen};
}

// The frames a port got since the last call, as "A/1 " and the monitor
// line, KISS-decoded.
std::vector<std::string> TakeSent(FakeChannel& port) {
  // The decoder takes the port's bytes one at a time and reports when a frame is complete. The
  // result keeps the order of writing, which the routing rows depend on. The channel comes from
  // the sub-port in each frame; the port letter is fixed to A.
  std::vector<std::string> sent;
  KissDecoder decoder;
  for (char byte : port.written) {
    if (decoder.Feed(byte)) {
      sent.push_back(ChannelText({kPortA, SubPortOfFrame(decoder.frame())}) +
                     " " + RenderMonitorLine(decoder.frame()));
    }
  }
  // Emptying the buffer is what makes the next call return only newer frames. A test that skips a
  // call finds the earlier frames mixed into the next result.
  port.written.clear();
  return sent;
}

// One frame heard: on which sub-port of port A, from whom, over which
// path; what became of it and what went out.
struct Heard {
  // Becomes the KISS command byte of the received frame, which is how the station learns the
  // channel it was heard on.
  int sub_port;
  std::string source;
  PathText path;
  FrameFate fate;
  // Compared as an ordered list. A channel appears twice in each line, first as "A/1 " from
  // TakeSent and then as "/1" before the text, from the monitor line.
  std::vector<std::string> sent;
};

// The heard frames of a case go to one station in turn, so what an earlier frame left in the
// duplicate memory decides the fate of a later one.
struct RouteCase {
  std::string_view what;
  Settings settings;
  std::vector<Heard> heard;
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.what; }

class RouteTest : public testing::TestWithParam<RouteCase> {};

TEST_P(RouteTest, SendsWhereTheRoutesSayWithTheCallOfEachChannel) {
  const RouteCase& c = GetParam();
  Station station;
  ConfigureCrossBand(station, c.settings);
  for (const Heard& heard : c.heard) {
    SCOPED_TRACE(heard.source + " on A/" + std::to_string(heard.sub_port));
    // Frames of one source are one packet, whatever their path.
    FrameFate fate =
        station.Receive(UiFrame(heard.source, "APRS", heard.path, ">same",
                                KissCommandByte(heard.sub_port)));
    // Compared as integers, so a failure prints the numbers of the two fates.
    EXPECT_EQ(static_cast<int>(fate), static_cast<int>(heard.fate));
    // Taken after each frame, so that whatever went out is credited to the frame that caused it.
    EXPECT_EQ(TakeSent(station.port_a), heard.sent);
  }
}

// What is heard on A/0 goes out on both channels, what is heard on A/1 only on A/1.
constexpr std::string_view kCrossBand = "A/0>A/0,A/1 A/1>A/1";
// Gives A/1 a call of its own; A/0 has no entry and keeps the station's N0CALL-10.
constexpr std::string_view kUhfCall = "A/1:N0CALL-12";
using F = FrameFate;

// With routes, duplicates are judged per channel. A packet first heard on A/1 goes out there;
// heard again on A/0 it goes out on A/0 only, as A/1 has had it. The channel a packet was heard on
// counts as served too: in the ping-pong case the copy heard on A/1 is a duplicate although the
// station sent nothing on A/0. The own call in a rewritten path is replaced by that of the sending
// channel, and a directional path such as DIGIN,WIDE2-2 holds none to replace.
INSTANTIATE_TEST_SUITE_P(
    Table, RouteTest,
    testing::Values(
        RouteCase{"without the keys every frame goes to every channel",
                  {},
                  {{1,
                    "SRC",
                    {"WIDE1-1"},
                    F::kSent,
                    {"A/0 SRC>APRS,N0CALL-10*,WIDE1/0:>same",
                     "A/1 SRC>APRS,N0CALL-10*,WIDE1/1:>same"}},
                   {0, "SRC", {"WIDE1-1"}, F::kDuplicate, {}}}},
        RouteCase{"VHF goes to both bands, UHF stays on UHF",
                  {{kRoutes, kCrossBand}, {kCalls, kUhfCall}},
                  {{0,
                    "SRC",
                    {"WIDE1-1"},
                    F::kSent,
                    {"A/0 SRC>APRS,N0CALL-10*,WIDE1/0:>same",
                     "A/1 SRC>APRS,N0CALL-12*,WIDE1/1:>same"}},
                   {1,
                    "OTHER",
                    {"WIDE2-2"},
                    F::kSent,
                    {"A/1 OTHER>APRS,N0CALL-12*,WIDE2-1/1:>same"}}}},
        RouteCase{"the call of any channel is the own call",
                  {{kRoutes, kCrossBand}, {kCalls, kUhfCall}},
                  {{0,
                    "SRC",
                    {"N0CALL-12", "WIDE2-1"},
                    F::kSent,
                    {"A/0 SRC>APRS,N0CALL-10*,WIDE2-1/0:>same",
                     "A/1 SRC>APRS,N0CALL-12*,WIDE2-1/1:>same"}},
                   {1,
                    "OTHER",
                    {"N0CALL-10"},
                    F::kSent,
                    {"A/1 OTHER>APRS,N0CALL-12*/1:>same"}}}},
        RouteCase{"a route to the channel heard on is served first",
                  {{kRoutes, "A/0>A/1,A/0"}},
                  {{0,
                    "SRC",
                    {"WIDE1-1"},
                    F::kSent,
                    {"A/0 SRC>APRS,N0CALL-10*,WIDE1/0:>same",
                     "A/1 SRC>APRS,N0CALL-10*,WIDE1/1:>same"}}}},
        RouteCase{"the other channels in the order listed",
                  {{kRoutes, "A/2>A/1,A/0"}, {kPortAMask, "222"}},
                  {{2,
                    "SRC",
                    {"WIDE1-1"},
                    F::kSent,
                    {"A/1 SRC>APRS,N0CALL-10*,WIDE1/1:>same",
                     "A/0 SRC>APRS,N0CALL-10*,WIDE1/0:>same"}}}},
        RouteCase{"a channel without a rule only receives",
                  {{kRoutes, "A/0>A/1"}},
                  {{1, "SRC", {"WIDE1-1"}, F::kReceiveOnly, {}},
                   {0,
                    "SRC",
                    {"WIDE1-1"},
                    F::kSent,
                    {"A/1 SRC>APRS,N0CALL-10*,WIDE1/1:>same"}}}},
        RouteCase{"the station hears itself back: not repeated",
                  {{kRoutes, kCrossBand}, {kCalls, kUhfCall}},
                  {{1, "N0CALL-10", {"WIDE1-1"}, F::kFromStation, {}},
                   {0, "N0CALL-12", {"WIDE1-1"}, F::kFromStation, {}}}},
        RouteCase{"without CALLS the own source is repeated as before",
                  {{kRoutes, kCrossBand}},
                  {{1,
                    "N0CALL-10",
                    {"WIDE1-1"},
                    F::kSent,
                    {"A/1 N0CALL-10>APRS,N0CALL-10*,WIDE1/1:>same"}}}},
        RouteCase{"ping-pong: a copy repeated back is not routed back",
                  {{kRoutes, "A/0>A/1 A/1>A/0"}, {kCalls, kUhfCall}},
                  {{0,
                    "SRC",
                    {"WIDE2-2"},
                    F::kSent,
                    {"A/1 SRC>APRS,N0CALL-12*,WIDE2-1/1:>same"}},
                   {1, "SRC", {"FAR*", "WIDE2-1"}, F::kDuplicate, {}}}},
        RouteCase{"the same packet on two channels: once per channel",
                  {{kRoutes, kCrossBand}},
                  {{1,
                    "SRC",
                    {"WIDE1-1"},
                    F::kSent,
                    {"A/1 SRC>APRS,N0CALL-10*,WIDE1/1:>same"}},
                   {0,
                    "SRC",
                    {"WIDE1-1"},
                    F::kSent,
                    {"A/0 SRC>APRS,N0CALL-10*,WIDE1/0:>same"}},
                   {0, "SRC", {"WIDE1-1"}, F::kDuplicate, {}},
                   {1, "SRC", {"WIDE1-1"}, F::kDuplicate, {}}}},
        RouteCase{"a directional path carries no call to replace",
                  {{kRoutes, kCrossBand},
                   {kCalls, kUhfCall},
                   {kUiNorth, "DIGIN,WIDE2-2"}},
                  {{0,
                    "SRC",
                    {"WIDE-8"},
                    F::kSent,
                    {"A/0 SRC>APRS,DIGIN,WIDE2-2/0:>same",
                     "A/1 SRC>APRS,DIGIN,WIDE2-2/1:>same"}}}}));

TEST(OwnFramesTest, TheIdentificationOnEachChannelIsFromItsCall) {
  Station station;
  // With this rule alone A/1 has no route of its own and only receives for repeating. The
  // identification must go out on it all the same.
  ConfigureCrossBand(station, {{kRoutes, "A/0>A/1"},
                               {kCalls, kUhfCall},
                               {kBeaconText, "ID"},
                               {kBeaconPath, "WIDE1-1"},
                               {kBeaconInterval, "600"}});
  // At 600 seconds the interval of 600 has come round. The text form, 00:10:00, is set to match
  // because the beacon ends in its hours and minutes, "/00:10".
  station.state.clock_seconds = 600;
  station.state.clock_text = "00:10:00";
  // The tick stage is run by hand here, so the flag that announces a tick has to be raised by hand
  // as well.
  station.state.tick_flag = true;
  RunTickStage(station.state);
  // Not routed: on every sending channel, A/1 receive-only or not. Every
  // sub-port beyond the mask reports its activity.
  std::string figures;
  for (int i = 0; i < kSubPorts; ++i) figures += "/ 0";
  EXPECT_EQ(TakeSent(station.port_a),
            (std::vector<std::string>{
                "A/0 N0CALL-10>APRS,WIDE1-1/0:ID" + figures + "/00:10",
                "A/1 N0CALL-12>APRS,WIDE1-1/1:ID" + figures + "/00:10"}));
  // Each channel counts its own copy, once.
  for (int sub_port : {0, 1}) {
    EXPECT_EQ(station.state.statistics.Get(kPortA, sub_port,
                                           Counter::kIdentification),
              1u);
  }
}

TEST(OwnFramesTest, AHeldFrameGoesOutWithTheCallOfEachChannel) {
  Station station;
  ConfigureCrossBand(
      station, {{kRoutes, kCrossBand}, {kCalls, kUhfCall}, {kViscous, "5"}});
  // The frame is held from this time, so with VISCOUS 5 it falls due at 105.
  station.state.now = 100;
  EXPECT_EQ(station.Receive(UiFrame("SRC", "APRS", {"WIDE2-2"}, ">held")),
            FrameFate::kHeld);
  // Nothing may leave while the frame is held. Reading the port here also proves that the copies
  // checked below come from the release.
  EXPECT_TRUE(TakeSent(station.port_a).empty());
  station.state.now = 105;
  // The result counts frames, not copies: one held frame is released, and it goes out on two
  // channels, each copy with the call of its channel.
  EXPECT_EQ(station.frame_path.ReleaseDue(station.state), 1);
  EXPECT_EQ(
      TakeSent(station.port_a),
      (std::vector<std::string>{"A/0 SRC>APRS,N0CALL-10*,WIDE2-1/0:>held",
                                "A/1 SRC>APRS,N0CALL-12*,WIDE2-1/1:>held"}));
}

// The reason is a part of the expected message, looked for with find, so a row may give just its
// beginning or a piece from the middle. Several settings can be given where a refusal needs a
// certain setup, such as port B in TNC mode.
struct RefusalCase {
  Settings settings;
  std::string reason;
};

TEST(ReadRoutingTest, RefusesEveryBadValueNamingTheKey) {
  // ROUTES and CALLS have their own hints, but the two rate limit keys share this range text, so
  // it is written once.
  const std::string kLimits =
      "N frames a minute from 1 to 600 in bursts of B from 1 to 100";
  // The rows sit just outside the limits: sub-port 16, a rate of 0 or 601, a burst of 0 or 101.
  // A/2 is refused as a target because the mask "22" has no third character. Where a channel or
  // call is given twice, the second entry is the one named in the message.
  const std::vector<RefusalCase> cases = {
      {{{kRoutes, "A/0"}},
       "ROUTES rule \"A/0\" is not allowed: give FROM>TO[,TO...], channels "
       "A/0 to B/15"},
      {{{kRoutes, "A/0>"}}, "ROUTES rule \"A/0>\" is not allowed: give"},
      {{{kRoutes, "A/0>A/1,"}}, "ROUTES rule \"A/0>A/1,\" is not allowed"},
      {{{kRoutes, "A/0>A/16"}}, "ROUTES rule \"A/0>A/16\" is not allowed"},
      {{{kRoutes, "C/0>A/0"}}, "ROUTES rule \"C/0>A/0\" is not allowed"},
      {{{kRoutes, "A/0>B/0"}},
       "ROUTES rule \"A/0>B/0\" is not allowed: B/0 does not exist: port B "
       "is not defined"},
      {{{kRoutes, "B/0>A/0"}}, "B/0 does not exist: port B is not defined"},
      {{{kRoutes, "A/0>A/2"}},
       "ROUTES rule \"A/0>A/2\" is not allowed: A/2 does not send: its "
       "character of PORTA is not above 1"},
      {{{kRoutes, "A/0>A/1 A/0>A/0"}},
       "ROUTES rule \"A/0>A/0\" is not allowed: A/0 has a rule already"},
      {{{kRoutes, "A/0>B/0"}, {kComPortB, "2"}, {kPortBMask, "TNC"}},
       "B/0 takes no route: port B is in TNC mode"},
      {{{kCalls, "A/1"}},
       "CALLS \"A/1\" is not allowed: give CHANNEL:CALL, channels A/0 to "
       "B/15"},
      {{{kCalls, "A/1:"}}, "CALLS \"A/1:\" is not allowed: give CHANNEL:CALL"},
      {{{kCalls, "X/1:N0CALL-12"}}, "CALLS \"X/1:N0CALL-12\" is not allowed"},
      {{{kCalls, "A/1:N0CALL-200"}},
       "CALLS \"A/1:N0CALL-200\" is not allowed: the call does not convert "
       "(SSID out of range)"},
      {{{kCalls, "A/1:N0CALL-99999"}},
       "CALLS \"A/1:N0CALL-99999\" is not allowed: the call does not convert"},
      {{{kCalls, "A/0:N0CALL-11 A/1:N0CALL-11"}},
       "CALLS \"A/1:N0CALL-11\" is not allowed: N0CALL-11 is the call of A/0 "
       "already"},
      {{{kCalls, "A/1:N0CALL-11 A/1:N0CALL-12"}},
       "CALLS \"A/1:N0CALL-12\" is not allowed: A/1 has a call already"},
      {{{kRateLimit, "A/0:0/10"}},
       "RATELIMIT \"A/0:0/10\" is not allowed: give CHANNEL:N/B, " + kLimits +
           ", channels A/0 to B/15"},
      {{{kRateLimit, "A/0:601/10"}}, "RATELIMIT \"A/0:601/10\""},
      {{{kRateLimit, "A/0:30/101"}}, "RATELIMIT \"A/0:30/101\""},
      {{{kRateLimit, "A/0:30/0"}}, "RATELIMIT \"A/0:30/0\""},
      {{{kRateLimit, "A/0:30"}}, "RATELIMIT \"A/0:30\""},
      {{{kRateLimit, "30/10"}}, "RATELIMIT \"30/10\""},
      {{{kRateLimit, "A/0:3.5/10"}}, "RATELIMIT \"A/0:3.5/10\""},
      {{{kRateLimit, "A/0:30/10 A/0:20/5"}},
       "RATELIMIT \"A/0:20/5\" is not allowed: A/0 has a limit already"},
      {{{kSrcRateLimit, "0/5"}},
       "SRCRATELIMIT \"0/5\" is not allowed: give N/B, " + kLimits},
      {{{kSrcRateLimit, ""}}, "SRCRATELIMIT \"\" is not allowed"},
      {{{kSrcRateLimit, "10/5 20/5"}}, "SRCRATELIMIT \"10/5 20/5\""},
      {{{kSrcRateLimit, "10/-5"}}, "SRCRATELIMIT \"10/-5\""},
  };
  for (const RefusalCase& c : cases) {
    // A new station for each row, since a refusal leaves the configuration half applied.
    Station station;
    try {
      // Inside the try, because the refusal is thrown while the CALL stage runs over the settings.
      ConfigureCrossBand(station, c.settings);
      ADD_FAILURE() << "not refused: " << c.reason;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), kIllegalFunctionCall) << c.reason;
      EXPECT_NE(failure.message().find(c.reason), std::string::npos)
          << failure.message();
    }
  }
}

TEST(ReadRoutingTest, TakesGoodValuesBlanksAndAllAsGiven) {
  Station station;
  // Leading and trailing blanks are ignored and a tab separates rules as a blank does. The call is
  // given in lower case and read back below as N0CALL-12. The channel limits are the largest and
  // the smallest allowed, 600/100 and 1/1.
  ConfigureCrossBand(station, {{kRoutes, "  A/0>A/1,A/0\tA/1>A/1 "},
                               {kCalls, "A/1:n0call-12"},
                               {kRateLimit, "A/0:600/100 A/1:1/1"},
                               {kSrcRateLimit, " 10/5 "}});
  const Routing& routing = station.state.routing;
  EXPECT_TRUE(routing.routed);
  // Routes are indexed by channel, with A/0 at 0; in the same way channel_limits[1] below belongs
  // to A/1.
  const ChannelList& a0 = routing.routes[0];
  ASSERT_EQ(a0.size(), 2u);
  EXPECT_EQ(a0[0], (Channel{kPortA, 0}));
  EXPECT_EQ(a0[1], (Channel{kPortA, 1}));
  EXPECT_EQ(AddressToMonitorText(ChannelCall(station.state, {kPortA, 1})),
            "N0CALL-12");
  EXPECT_EQ(AddressToMonitorText(ChannelCall(station.state, {kPortA, 0})),
            "N0CALL-10");
  EXPECT_EQ(routing.channel_limits[1]->per_minute, 1);
  EXPECT_EQ(routing.source_limit->burst, 5);
  EXPECT_TRUE(routing.Limited());
  // Given empty, every channel only receives.
  Station silent;
  // An empty value is not the same as a missing key. Without ROUTES a frame goes to every channel;
  // with an empty one routing is on but has no rules, so the frame is only received.
  ConfigureCrossBand(silent, {{kRoutes, ""}});
  EXPECT_TRUE(silent.state.routing.routed);
  EXPECT_EQ(silent.Receive(UiFrame("SRC", "APRS", {"WIDE1-1"}, "x")),
            FrameFate::kReceiveOnly);
}

// One request for a token at a time in seconds, and whether the bucket grants it.
struct BucketStep {
  double at;
  bool taken;
};

TEST(TokenBucketTest, StartsFullAndRefillsSteadily) {
  // 30 a minute in bursts of 3: one token every 2 seconds.
  TokenBucket bucket({30, 3}, 100);
  // Fractions add up across refused requests: 101 and 101.9 get nothing, 102 gets the token. From
  // 104 to 200 there would be time for 48 tokens, but the bucket holds 3, so the fourth request at
  // 200 fails. Going back to 150 starts the count anew from there, which is why 152, two seconds
  // on, succeeds.
  const std::vector<BucketStep> steps = {
      {100, true},
      {100, true},
      {100, true},
      {100, false},
      {101, false},
      {101.9, false},
      {102, true},
      {102, false},
      {104, true},
      {200, true},
      {200, true},
      {200, true},
      {200, false},
      // A time before the last one seen refills nothing, nor does it
      // spoil the count afterwards.
      {150, false},
      {151, false},
      {152, true}};
  for (const BucketStep& step : steps) {
    EXPECT_EQ(bucket.Take(step.at), step.taken) << step.at;
  }
}

TEST(SourceBucketsTest, KeepsTheSourcesHeardMostRecently) {
  // One frame a minute in bursts of one, so a source that has just sent needs 60 seconds for its
  // next token. A token granted sooner means a fresh bucket.
  SourceBuckets buckets({1, 1});
  EXPECT_TRUE(buckets.Take("N0CALL-9", 0));
  EXPECT_FALSE(buckets.Take("N0CALL-9", 0));
  EXPECT_TRUE(buckets.Take("N0CALL", 0));  // another SSID, another source
  // Together with the two sources above this makes 1001 names, enough to push out the one heard
  // longest ago. The time of 1 puts these sources after the first two.
  for (int i = 0; i < 999; ++i) {
    EXPECT_TRUE(buckets.Take("S" + std::to_string(i), 1));
  }
  EXPECT_EQ(buckets.size(), SourceBuckets::kCapacity);
  // N0CALL-9 was heard least recently: it is forgotten and starts full.
  EXPECT_TRUE(buckets.Take("N0CALL-9", 2));
  EXPECT_EQ(buckets.size(), SourceBuckets::kCapacity);
  // S998 was among the last heard and is still remembered. One second has given it back only a
  // sixtieth of a token, so it is refused.
  EXPECT_FALSE(buckets.Take("S998", 2));
}

// A text that starts with "}" wraps another station's packet, and the limit goes by the name
// before the inner ">", not by the gateway that sent the frame. A bare "}" gives an empty source.
// An overlong name is cut to nine characters, the length of a full call with a two-digit SSID such
// as N0CALL-10.
TEST(LimitedSourceTest, IsTheInnerSourceOfAThirdPartyFrame) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {UiFrame("N0CALL-9", "APRS", {"WIDE1-1"}, "!pos"), "N0CALL-9"},
      {UiFrame("GATE", "APRS", {}, "}INNER-7>APRS,TCPIP,GATE*:>hi"), "INNER-7"},
      {UiFrame("GATE", "APRS", {}, "}INNER>APRS:>hi"), "INNER"},
      {UiFrame("GATE", "APRS", {}, "}"), ""},
      {UiFrame("GATE", "APRS", {}, "}" + std::string(300, 'X') + ">APRS:"),
       "XXXXXXXXX"},
  };
  for (const auto& [frame, source] : cases) {
    // A new string for each case, because the function appends to what is there.
    std::string out;
    AppendLimitedSource(frame, out);
    EXPECT_EQ(out, source) << RenderMonitorLine(frame);
  }
}

// The frames of the rate-limit tests: each a packet of its own.
std::string Numbered(int serial, std::string_view source = "SRC",
                     int sub_port = 0) {
  // The byte before the closing FEND is no part of a packet's signature.
  return UiFrame(source, "APRS", {"WIDE1-1"},
                 ">" + std::to_string(serial) + "\r",
                 KissCommandByte(sub_port));
}

// Gives the rate limit tests one cross-band station with its clock at a known time. Without ROUTES
// each frame goes to both channels, so a pair of counts tells what a limit held back on either.
class RateLimitTest : public testing::Test {
 protected:
  void Configure(const Settings& settings) {
    ConfigureCrossBand(station_, settings);
    // The limits are measured against this clock and not the time of day. It stands still unless a
    // test moves it, so no token comes back by itself.
    station_.state.monotonic = 1000;
  }
  bool Shown(std::string_view line) const {
    const std::vector<std::string>& lines = station_.console.lines;
    // Looks for the whole line, not a part of it, anywhere in the console output so far.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Frames that went out on each channel since the last call.
  std::pair<int, int> Sent() {
    int a0 = 0;
    int a1 = 0;
    for (const std::string& line : TakeSent(station_.port_a)) {
      // Whatever is not A/0 counts as A/1, which holds while the mask opens just two channels.
      // Calling Sent also empties the port, so each check covers only the frames since the one
      // before.
      ++(line.rfind("A/0", 0) == 0 ? a0 : a1);
    }
    return {a0, a1};
  }

  Station station_;
};

TEST_F(RateLimitTest, ABurstGivesTheBurstThenOneFrameEveryTwoSeconds) {
  // Thirty frames a minute are one token every two seconds, and a full bucket holds ten. The clock
  // stands still for the first hundred frames, so A/1 sends 10 and drops 90 while A/0, without a
  // limit, sends 100.
  Configure({{kRateLimit, "A/1:30/10"}});
  for (int i = 0; i < 100; ++i) station_.Receive(Numbered(i));
  // The other channel takes every frame; A/1 its burst.
  EXPECT_EQ(Sent(), std::make_pair(100, 10));
  const Statistics& statistics = station_.state.statistics;
  EXPECT_EQ(statistics.Get(kPortA, 1, Counter::kRateLimited), 90u);
  EXPECT_EQ(statistics.Get(kPortA, 0, Counter::kRateLimited), 0u);
  EXPECT_EQ(statistics.Get(kPortA, 0, Counter::kRepeated), 100u);
  EXPECT_TRUE(Shown("RATE LIMITED ON A/1 SRC>APRS,N0CALL-10*,WIDE1/1:>99"));
  // Numbering goes on from the burst, so that none of the frames below is a duplicate of an
  // earlier one.
  int serial = 100;
  for (double second = 0.5; second <= 10; second += 0.5) {
    station_.state.monotonic = 1000 + second;
    station_.Receive(Numbered(serial++));
    // The step count is a multiple of 4 at each even second: 1.5 gives 3 and no frame, 2.0 gives 4
    // and one frame. Half seconds are exact in a double, so the cast loses nothing.
    EXPECT_EQ(Sent().second, static_cast<int>(second * 2) % 4 == 0 ? 1 : 0)
        << second;
  }
}

TEST_F(RateLimitTest, ADuplicateOrARefusedFrameCostsNoToken) {
  // Two tokens for each channel, and the clock does not move, so the count of frames sent shows
  // exactly which ones paid.
  Configure({{kRateLimit, "A/0:1/2 A/1:1/2"}});
  station_.Receive(Numbered(1));
  station_.Receive(Numbered(1));  // a duplicate
  // Asks for a digipeater that is not this station, so it is not repeated. It costs no token, and
  // the check at the end shows that it does not count as refused either.
  station_.Receive(UiFrame("SRC", "APRS", {"NOBODY"}, ">2"));
  station_.Receive(Numbered(3));
  // Frames 1 and 3 took the two tokens of each channel; the duplicate and the frame for NOBODY
  // took none. Frame 4 then finds both buckets empty.
  EXPECT_EQ(Sent(), std::make_pair(2, 2));
  station_.Receive(Numbered(4));
  EXPECT_EQ(Sent(), std::make_pair(0, 0));
  // Every copy dropped: the frame counts as refused where it was heard.
  EXPECT_EQ(station_.state.statistics.Get(kPortA, 0, Counter::kRefused), 1u);
}

TEST_F(RateLimitTest, TheIdentificationIsNeverDroppedButTakesAToken) {
  Configure(
      {{kRateLimit, "A/0:1/2"}, {kBeaconText, "ID"}, {kBeaconInterval, "600"}});
  // Moves only the time of day and raises the tick flag again for each run. The monotonic clock
  // stays at 1000, so the 600 seconds between identifications do not refill the bucket.
  auto identify = [&](double seconds) {
    station_.state.clock_seconds = seconds;
    station_.state.clock_text = ClockTextOf(seconds);
    station_.state.tick_flag = true;
    RunTickStage(station_.state);
  };
  identify(600);
  identify(1200);
  identify(1800);
  // Three went out on A/0 although its bucket holds two, so the third was sent with no token left.
  EXPECT_EQ(Sent(), std::make_pair(3, 3));
  // Its tokens are gone: the next repeated frame is dropped on A/0.
  station_.Receive(Numbered(1));
  EXPECT_EQ(Sent(), std::make_pair(0, 1));
}

TEST_F(RateLimitTest, ASteppedTimeOfDayNeitherRefillsNorFreezes) {
  // One token a second in bursts of one: a single second of the right clock decides whether a
  // frame passes.
  Configure({{kRateLimit, "A/0:60/1"}});
  station_.Receive(Numbered(1));
  station_.state.now += 3600;  // the time of day set an hour on
  station_.Receive(Numbered(2));
  // Covers frames 1 and 2. The second was dropped, because an hour more on the time of day adds no
  // token while the monotonic clock stands still.
  EXPECT_EQ(Sent().first, 1);
  station_.state.now -= 7200;  // and back
  // One second on the monotonic clock is one token, so frame 3 passes even though the time of day
  // has just gone back two hours.
  station_.state.monotonic += 1;
  station_.Receive(Numbered(3));
  EXPECT_EQ(Sent().first, 1);
}

TEST_F(RateLimitTest, ASourceOverItsLimitIsRepeatedNowhere) {
  // The limit belongs to the source and not to a channel: two frames from A use it up on sub-port
  // 0, and the third is dropped although it is heard on sub-port 1.
  Configure({{kSrcRateLimit, "1/2"}});
  station_.Receive(Numbered(1, "A"));
  station_.Receive(Numbered(2, "A"));
  EXPECT_EQ(station_.Receive(Numbered(3, "A", 1)), FrameFate::kRateLimited);
  // Another source has a bucket of its own, so B is repeated while A is held back.
  EXPECT_EQ(station_.Receive(Numbered(4, "B")), FrameFate::kSent);
  // Two frames from A and one from B, each on both channels.
  EXPECT_EQ(Sent(), std::make_pair(3, 3));
  EXPECT_TRUE(Shown("RATE LIMITED FROM A"));
  // Counted where it was heard.
  const Statistics& statistics = station_.state.statistics;
  // The dropped frame shows up in two counters of the channel it was heard on, as rate limited and
  // as refused.
  EXPECT_EQ(statistics.Get(kPortA, 1, Counter::kRateLimited), 1u);
  EXPECT_EQ(statistics.Get(kPortA, 1, Counter::kRefused), 1u);
  // A duplicate costs the source nothing either.
  station_.Receive(Numbered(4, "B"));
  // B started with two tokens. Frame 4 took one and its duplicate none, so one is left for frame
  // 5.
  EXPECT_EQ(station_.Receive(Numbered(5, "B")), FrameFate::kSent);
}

}  // namespace
}  // namespace hopstone
