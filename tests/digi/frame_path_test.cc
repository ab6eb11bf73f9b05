// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/frame_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ax25/address.h"
#include "ax25/monitor_line.h"
#include "support/station.h"

namespace hopstone {
namespace {

// What the frame path tells of a frame, and by which rule a frame it took
// went: one row a case, over the example station with a hop limit of 3,
// direct-only repeating and a hold time.
struct FateCase {
  const char* what;
  std::string frame;
  FrameFate fate;
  std::optional<RelayRule> rule;
};

std::string SrcFrame(const std::vector<std::string>& path) {
  return UiFrame("SRC", "APRS", path, ">hi");
}

TEST(FramePathTest, TellsTheFateOfEachFrameAndTheRuleThatTookIt) {
  const std::vector<FateCase> cases = {
      {"own call", SrcFrame({"NOCLUE-10"}), FrameFate::kSent,
       RelayRule::kOwnCall},
      {"own alias", SrcFrame({"RELAY"}), FrameFate::kSent, RelayRule::kAlias},
      {"flood", SrcFrame({"WIDE2-2"}), FrameFate::kSent, RelayRule::kFlood},
      {"trace", SrcFrame({"TRACE2-2"}), FrameFate::kSent, RelayRule::kTrace},
      {"directional", SrcFrame({"WIDE-8"}), FrameFate::kSent,
       RelayRule::kDirectional},
      {"beyond the hop limit", SrcFrame({"WIDE7-7"}), FrameFate::kSent,
       RelayRule::kTrapped},
      {"same packet again", SrcFrame({"WIDE2-2"}), FrameFate::kDuplicate,
       std::nullopt},
      {"another station's alias", SrcFrame({"OTHER"}), FrameFate::kNotForUs,
       std::nullopt},
      {"no path", SrcFrame({}), FrameFate::kNotForUs, std::nullopt},
      {"all repeated", SrcFrame({"DIGIA*"}), FrameFate::kAlreadyRepeated,
       std::nullopt},
      {"repeated elsewhere", SrcFrame({"DIGIA*", "WIDE2-1"}),
       FrameFate::kDirectOnly, std::nullopt},
      {"no 03 F0",
       HeldFrame('\x00', Address("APRS") + Address("SRC", true), "x",
                 "\x03\xF1"),
       FrameFate::kMalformed, std::nullopt},
  };
  Station station;
  station.ConfigureExampleStation(
      {{kMaxHops, "3"}, {kDirectOnly, "ON"}, {kHold, "30"}});
  for (const FateCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each frame its own packet, but for the one meant as a duplicate.
    std::string frame = c.frame;
    if (c.fate != FrameFate::kDuplicate && c.fate != FrameFate::kMalformed) {
      frame.insert(frame.size() - 1, c.what);
    } else if (c.fate == FrameFate::kDuplicate) {
      frame.insert(frame.size() - 1, "flood");
    }
    EXPECT_EQ(station.Receive(frame), c.fate);
    if (c.rule) {
      EXPECT_EQ(station.frame_path.relay().rule, *c.rule);
    }
  }
}

// What each frame adds to the counters of the port and sub-port it was heard
// on (besides frames heard), and whether its source goes into the heard
// list as heard directly (else, but for a malformed frame, as heard through
// digipeaters). Port A sends on sub-port 0, so every repeat counts as sent
// there.
struct CountCase {
  const char* what;
  std::string frame;
  int port;
  std::vector<Counter> counted;
  bool heard_directly;
};

std::string FrameOn(int sub_port, std::string_view source,
                    const std::vector<std::string>& path) {
  return UiFrame(source, "APRS", path, ">hi", static_cast<char>(sub_port << 4));
}

TEST(FramePathTest, CountsEachFrameWhereItWasHeard) {
  using C = Counter;
  const std::vector<CountCase> cases = {
      {"own call",
       FrameOn(0, "OWN", {"NOCLUE-10"}),
       kPortA,
       {C::kRepeated},
       true},
      {"flood", FrameOn(3, "FLOOD", {"WIDE2-2"}), kPortB, {C::kRepeated}, true},
      {"trapped",
       FrameOn(3, "TRAP", {"WIDE7-7"}),
       kPortB,
       {C::kRepeated, C::kTrapped},
       true},
      {"duplicate",
       FrameOn(0, "FLOOD", {"WIDE2-2"}),
       kPortA,
       {C::kDuplicate},
       true},
      {"not for us",
       FrameOn(15, "OTHER", {"OTHER"}),
       kPortB,
       {C::kNotForUs},
       true},
      {"no path", FrameOn(0, "NOPATH", {}), kPortA, {C::kNotForUs}, true},
      {"all repeated",
       FrameOn(0, "FAR", {"DIGIA*"}),
       kPortA,
       {C::kNotForUs},
       false},
      {"direct only",
       FrameOn(0, "ELSE", {"DIGIA*", "WIDE2-1"}),
       kPortA,
       {C::kRefused},
       false},
      {"nine digipeaters",
       FrameOn(0, "LONG", {"WIDE2-2", "B", "C", "D", "E", "F", "G", "H"}),
       kPortA,
       {C::kRefused},
       true},
      // 1023 bytes between the FENDs heard; repeated 1030.
      {"a repeat too long",
       UiFrame("LONG", "APRS", {"WIDE2-2"}, std::string(1023 - 24, 'x')),
       kPortA,
       {C::kRefused},
       true},
      {"malformed",
       HeldFrame('\x10', Address("APRS") + Address("BAD", true), "x",
                 "\x03\xF1"),
       kPortB,
       {C::kMalformed},
       false},
  };
  Station station;
  station.ConfigureExampleStation(
      {{kMaxHops, "3"}, {kDirectOnly, "ON"}, {kHold, "30"}, {kPortAMask, "2"}});
  station.state.port_mode = {kKissMode, kNotOpen};
  const Statistics& statistics = station.state.statistics;
  uint64_t repeats = 0;
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    int sub_port = static_cast<unsigned char>(c.frame[1]) >> 4;
    Statistics before = statistics;
    station.Receive(c.frame, c.port);
    std::vector<Counter> counted;
    for (const CounterDefinition& definition : kCounterTable) {
      C counter = definition.counter;
      uint64_t added = statistics.Get(c.port, sub_port, counter) -
                       before.Get(c.port, sub_port, counter);
      EXPECT_LE(added, 1u);
      if (added > 0 && counter != C::kHeard && counter != C::kSent) {
        counted.push_back(counter);
      }
    }
    EXPECT_EQ(statistics.Total(C::kHeard), before.Total(C::kHeard) + 1);
    EXPECT_EQ(counted, c.counted);
    repeats += c.counted[0] == C::kRepeated;
    std::string line = RenderMonitorLine(c.frame);
    std::string source = line.substr(0, line.find('>'));
    bool listed = false;
    statistics.heard().ForEachRecentFirst([&](const HeardStation& heard) {
      listed |= AddressToMonitorText(heard.Address()) == source;
    });
    EXPECT_EQ(listed, c.heard_directly);
    // A frame that came through digipeaters is kept as heard through them;
    // a malformed one names no station.
    const HeardStation* kept = statistics.heard().Find(Address(source));
    EXPECT_EQ(kept != nullptr && kept->heard_via,
              !c.heard_directly && c.counted[0] != C::kMalformed);
  }
  // Each repeat left on port A's sub-port 0, whatever port it came from.
  EXPECT_EQ(statistics.Get(kPortA, 0, C::kSent), repeats);
  EXPECT_EQ(statistics.Total(C::kSent), repeats);
}

}  // namespace
}  // namespace hopstone
