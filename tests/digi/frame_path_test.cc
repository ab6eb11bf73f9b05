#include "digi/frame_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace hopstone
