// SPDX-License-Identifier: GPL-2.0-or-later
// The example station that the package installs as HOPSTONE.INI
// (contrib/HOPSTONE.INI.in): a fill-in station with a made-up call, whose
// comment lines the reader ignores, that explains every key, and that
// repeats the usual paths as a fill-in station does.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ax25/monitor_line.h"
#include "config/config_reader.h"
#include "digi/decision.h"
#include "support/station.h"

namespace hopstone {
namespace {

using PathText = std::vector<std::string>;

std::string ReadExample() {
  std::ifstream file(std::string(HOPSTONE_SOURCE_DIR) +
                     "/contrib/HOPSTONE.INI.in");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool IsComment(const std::string& line) {
  return line.empty() || line[0] == '#';
}

TEST(ExampleStationTest, OnlyItsSettingLinesSetAnything) {
  std::string example = ReadExample();
  ASSERT_FALSE(example.empty());
  std::set<std::string> expected;
  for (const std::string& line : Lines(example)) {
    if (IsComment(line)) continue;
    std::string key = line.substr(0, line.find(' '));
    ASSERT_NE(line.find(' '), std::string::npos) << line;
    ASSERT_TRUE(ConfigTable::FindKey(key)) << "not a setting: " << line;
    expected.insert(key);
  }
  ConfigTable table;
  FakeConsole console;
  ReadConfigText(example, table, console);
  std::set<std::string> given;
  for (int slot = 0; slot < kConfigSlots; ++slot) {
    if (table.Given(slot)) given.insert(std::string(table.KeyName(slot)));
  }
  EXPECT_EQ(given, expected);
  EXPECT_EQ(table.Value(kMyCall), "N0CALL-10");
}

// A key is explained by a comment that starts with it: "# KEY: what it
// does", or "# KEY, KEY, KEY: ..." for keys explained together.
TEST(ExampleStationTest, ExplainsEveryKeyInItsComments) {
  std::set<std::string> explained;
  for (const std::string& line : Lines(ReadExample())) {
    if (line.rfind("# ", 0) != 0) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::set<std::string> keys;
    std::istringstream list(line.substr(2, colon - 2));
    bool all_keys = true;
    for (std::string key; std::getline(list, key, ',');) {
      if (!key.empty() && key[0] == ' ') key.erase(0, 1);
      all_keys = all_keys && ConfigTable::FindKey(key).has_value();
      keys.insert(key);
    }
    if (all_keys) explained.insert(keys.begin(), keys.end());
  }
  for (const SlotDefinition& slot : kConfigSlotTable) {
    if (slot.name.empty()) continue;
    EXPECT_TRUE(explained.count(std::string(slot.name)))
        << slot.name << " is not explained";
  }
}

struct ExampleCase {
  PathText received;
  std::optional<PathText> sent;  // none: not repeated
};

void PrintTo(const ExampleCase& c, std::ostream* out) {
  *out << JoinPath(c.received) << " -> "
       << (c.sent ? JoinPath(*c.sent) : "not repeated");
}

class ExampleStationPathTest : public testing::TestWithParam<ExampleCase> {};

// Through every start-up conversion, then the decision: WIDE1-1 heard
// directly, as a fill-in station takes it, and the own call.
TEST_P(ExampleStationPathTest, RepeatsAsAFillInStation) {
  Station station;
  ReadConfigText(ReadExample(), station.state.config, station.console);
  station.Configure({});
  EXPECT_TRUE(station.state.policy.direct_only);
  EXPECT_EQ(station.state.policy.viscous_seconds, 5);
  EXPECT_EQ(station.state.policy.max_hops, 0);
  Relay relay;
  std::string frame = UiFrame("N0CALL-9", "APRS", GetParam().received, ">hi");
  bool repeated = DecideDigipeat(station.state, frame, relay);
  if (!GetParam().sent) {
    EXPECT_FALSE(repeated) << RenderMonitorLine(relay.frame);
    return;
  }
  ASSERT_TRUE(repeated);
  EXPECT_EQ(
      RenderMonitorLine(relay.frame),
      RenderMonitorLine(UiFrame("N0CALL-9", "APRS", *GetParam().sent, ">hi")));
}

INSTANTIATE_TEST_SUITE_P(
    CommonPaths, ExampleStationPathTest,
    testing::Values(ExampleCase{{"WIDE1-1"}, PathText{"N0CALL-10*"}},
                    ExampleCase{{"WIDE1-1", "WIDE2-1"},
                                PathText{"N0CALL-10*", "WIDE2-1"}},
                    ExampleCase{{"WIDE2-2"}, std::nullopt},
                    ExampleCase{{"WIDE2-1"}, std::nullopt},
                    ExampleCase{{"DIGIA*", "WIDE1-1"}, std::nullopt},
                    ExampleCase{{"DIGIA*", "WIDE2-1"}, std::nullopt},
                    ExampleCase{{"DIGIA*", "N0CALL-10"},
                                PathText{"DIGIA*", "N0CALL-10*"}}));

}  // namespace
}  // namespace hopstone
