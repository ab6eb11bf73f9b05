// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "ax25/address.h"
#include "doc_block.h"
#include "prometheus_text.h"
#include "station/metrics_text.h"
#include "station/state.h"
#include "support/frames.h"

namespace hopstone {
namespace {

// The calls of the heard list, the most recent first.
std::vector<std::string> Calls(const HeardList& heard) {
  std::vector<std::string> calls;
  heard.ForEachRecentFirst([&](const HeardStation& station) {
    calls.push_back(AddressToMonitorText(station.Address()));
  });
  return calls;
}

TEST(HeardListTest, FindsEachStationByCallAndSsidAndKeepsTheLatestFirst) {
  HeardList heard;
  heard.Heard(Address("N0CALL-9"), Path({"WIDE1-1", "WIDE2-1"}), kPortA, 0,
              100);
  heard.Heard(Address("N0CALL-7"), "", kPortA, 0, 101);
  // The repeated and extension bits do not tell stations apart.
  heard.Heard(Address("N0CALL-9*", true), Path({"RELAY"}), kPortB, 3, 102.5);
  EXPECT_EQ(Calls(heard), (std::vector<std::string>{"N0CALL-9", "N0CALL-7"}));
  std::vector<HeardStation> stations;
  heard.ForEachRecentFirst(
      [&](const HeardStation& station) { stations.push_back(station); });
  EXPECT_EQ(stations[0].frames, 2u);
  EXPECT_EQ(stations[0].first, 100);
  EXPECT_EQ(stations[0].last, 102.5);
  EXPECT_EQ(stations[0].port, kPortB);
  EXPECT_EQ(stations[0].sub_port, 3);
  EXPECT_EQ(stations[0].Path(), Path({"RELAY"}));
  EXPECT_EQ(stations[1].frames, 1u);
  EXPECT_EQ(stations[1].Path(), "");
}

TEST(HeardListTest, HoldsTheStationsHeardLatestAndDropsTheOneHeardLongestAgo) {
  HeardList heard;
  const int capacity = static_cast<int>(HeardList::kCapacity);
  auto hear = [&](int n) {
    heard.Heard(Address("S" + std::to_string(n)), "", kPortA, 0, n);
  };
  for (int n = 0; n < capacity; ++n) hear(n);
  hear(0);  // heard again: now the latest
  for (int n = capacity; n < capacity + 100; ++n) hear(n);
  ASSERT_EQ(heard.size(), HeardList::kCapacity);
  std::vector<std::string> expected;
  for (int n = capacity + 99; n >= capacity; --n) {
    expected.push_back("S" + std::to_string(n));
  }
  expected.push_back("S0");
  for (int n = capacity - 1; n > 100; --n) {
    expected.push_back("S" + std::to_string(n));
  }
  EXPECT_EQ(Calls(heard), expected);
  // A station that left comes back as a new one.
  heard.Heard(Address("S1"), "", kPortA, 0, capacity + 200);
  heard.ForEachRecentFirst([&](const HeardStation& station) {
    if (AddressToMonitorText(station.Address()) == "S1") {
      EXPECT_EQ(station.frames, 1u);
      EXPECT_EQ(station.first, capacity + 200);
    }
  });
  EXPECT_EQ(Calls(heard).back(), "S102");
}

// Many more stations than the list holds, heard again at random: the list
// holds exactly the ones heard most recently, each found by its call, as a
// plain list of the latest calls says; 100,000 distinct sources keep it at
// its capacity.
TEST(HeardListTest, FindsExactlyTheLatestStationsAmongManyMore) {
  HeardList heard;
  // The calls, the most recent first, and where each stands in the list.
  std::list<std::string> latest;
  std::unordered_map<std::string, std::list<std::string>::iterator> places;
  std::vector<std::string> calls_heard;
  uint32_t seed = 99;
  auto check = [&] {
    ASSERT_EQ(heard.stations(), latest.size());
    ASSERT_EQ(Calls(heard),
              std::vector<std::string>(latest.begin(), latest.end()));
    for (const std::string& call : latest) {
      const HeardStation* station = heard.Find(Address(call));
      ASSERT_NE(station, nullptr) << call;
      EXPECT_EQ(AddressToMonitorText(station->Address()), call);
    }
  };
  for (int n = 0; n < 100000; ++n) {
    seed = seed * 1103515245 + 12345;
    // Now a station heard before again, now a new one.
    std::string call =
        (seed >> 16) % 3 == 0 && !calls_heard.empty()
            ? calls_heard[calls_heard.size() - 1 -
                          (seed >> 4) %
                              std::min<size_t>(calls_heard.size(), 5000)]
            : "S" + std::to_string(n) + "-" +
                  std::to_string((seed >> 12) % 15 + 1);
    calls_heard.push_back(call);
    heard.Heard(Address(call), "", kPortA, 0, n);
    if (auto place = places.find(call); place != places.end()) {
      latest.erase(place->second);
    }
    latest.push_front(call);
    places[call] = latest.begin();
    if (latest.size() > HeardList::kCapacity) {
      EXPECT_EQ(heard.Find(Address(latest.back())), nullptr);
      places.erase(latest.back());
      latest.pop_back();
    }
    if (n % 9973 == 0 || n == 99999) check();
  }
  EXPECT_EQ(heard.stations(), HeardList::kCapacity);
}

// A station heard through digipeaters is kept with the time it was, and is
// listed only once heard directly; either hearing keeps it in the list,
// and the one heard least recently either way gives way.
TEST(HeardListTest, KeepsWhenHeardDirectlyAndThroughDigipeaters) {
  struct Hearing {
    const char* call;
    bool direct;
    double at;
  };
  struct Case {
    const char* name;
    std::vector<Hearing> hearings;
    std::vector<std::string> listed;  // heard directly, the latest first
    const char* call;                 // then looked at
    double last;                      // 0: never heard directly
    double last_via;                  // 0: never through digipeaters
  };
  const std::vector<Case> cases = {
      {"OnlyVia", {{"V1", false, 5}}, {}, "V1", 0, 5},
      {"DirectThenVia",
       {{"D1", true, 1}, {"D2", true, 2}, {"D1", false, 3}},
       {"D2", "D1"},
       "D1",
       1,
       3},
      {"ViaThenDirect",
       {{"D1", false, 1}, {"D2", true, 2}, {"D1", true, 3}},
       {"D1", "D2"},
       "D1",
       3,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeardList heard;
    for (const Hearing& h : c.hearings) {
      if (h.direct) {
        heard.Heard(Address(h.call), "", kPortA, 0, h.at);
      } else {
        heard.HeardVia(Address(h.call), h.at);
      }
    }
    EXPECT_EQ(Calls(heard), c.listed);
    EXPECT_EQ(heard.size(), c.listed.size());
    const HeardStation* station = heard.Find(Address(c.call));
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->HeardDirectly(), c.last != 0);
    if (c.last != 0) {
      EXPECT_EQ(station->last, c.last);
    }
    EXPECT_EQ(station->heard_via, c.last_via != 0);
    if (c.last_via != 0) {
      EXPECT_EQ(station->last_via, c.last_via);
    }
    EXPECT_EQ(station->igate_heard, HeardStation::kNeverHeard);
  }
  // Full: a station heard directly long ago gives way to those heard
  // through digipeaters since; one heard through them since stays.
  HeardList heard;
  heard.Heard(Address("OLD"), "", kPortA, 0, 0);
  heard.Heard(Address("KEPT"), "", kPortA, 0, 0);
  heard.HeardVia(Address("KEPT"), 1);
  for (size_t n = 0; n + 1 < HeardList::kCapacity; ++n) {
    heard.HeardVia(Address("V" + std::to_string(n)), 2);
  }
  EXPECT_EQ(heard.stations(), HeardList::kCapacity);
  EXPECT_EQ(heard.Find(Address("OLD")), nullptr);
  EXPECT_EQ(Calls(heard), std::vector<std::string>{"KEPT"});
  heard.HeardVia(Address("VNEW"), 3);
  EXPECT_EQ(heard.Find(Address("KEPT")), nullptr);
  EXPECT_EQ(heard.size(), 0u);
  EXPECT_TRUE(Calls(heard).empty());
}

TEST(MetricsTextTest, EveryLineIsPrometheusTextWithTheCountersAndGauges) {
  State state;
  state.statistics.Count(kPortA, 0, Counter::kHeard, 12);
  state.statistics.Count(kPortA, 0, Counter::kRepeated, 5);
  state.statistics.Count(kPortB, 3, Counter::kDropped, 2);
  state.statistics.heard().Heard(Address("N0CALL"), "", kPortA, 0, 1);
  state.dupe_table.entries.resize(4);
  // Port A in use and its link lost twice, back once; port B in use and up.
  state.port_mode = {kKissMode, kTncMode};
  state.statistics.LinkLost(kPortA);
  state.statistics.LinkBack(kPortA);
  state.statistics.LinkLost(kPortA);
  std::string text;
  FormatMetricsText(state, {7, 1767225600.75, "11.5.0"}, text);
  const std::string head =
      "# HELP hopstone_frames_heard_total Frames heard on a port and KISS "
      "sub-port.\n"
      "# TYPE hopstone_frames_heard_total counter\n"
      "hopstone_frames_heard_total{port=\"A\",subport=\"0\"} 12\n"
      "hopstone_frames_heard_total{port=\"B\",subport=\"3\"} 0\n"
      "# HELP ";
  EXPECT_EQ(text.substr(0, head.size()), head);
  PrometheusText parsed = ParsePrometheusText(text);
  ASSERT_EQ(parsed.error, "") << text;
  for (const CounterDefinition& definition : kCounterTable) {
    std::string name = "hopstone_" + std::string(definition.metric) + "_total";
    EXPECT_EQ(parsed.types[name], "counter") << name;
    // Every counter of each port and sub-port that counted anything.
    struct Row {
      const char* labels;
      int port;
      int sub_port;
    };
    for (const Row& row : {Row{"{port=\"A\",subport=\"0\"}", kPortA, 0},
                           Row{"{port=\"B\",subport=\"3\"}", kPortB, 3}}) {
      EXPECT_EQ(
          parsed.Value(name + row.labels),
          state.statistics.Get(row.port, row.sub_port, definition.counter))
          << name << row.labels;
    }
  }
  EXPECT_EQ(parsed.samples.size(), 2 * kCounters + 2 + 2 + 5);
  EXPECT_EQ(parsed.Value("hopstone_port_up{port=\"A\"}"), 0);
  EXPECT_EQ(parsed.Value("hopstone_port_up{port=\"B\"}"), 1);
  EXPECT_EQ(parsed.types["hopstone_port_up"], "gauge");
  EXPECT_EQ(parsed.Value("hopstone_port_reconnects_total{port=\"A\"}"), 1);
  EXPECT_EQ(parsed.Value("hopstone_port_reconnects_total{port=\"B\"}"), 0);
  EXPECT_EQ(parsed.types["hopstone_port_reconnects_total"], "counter");
  EXPECT_EQ(parsed.Value("hopstone_build_info{version=\"11.5.0\"}"), 1);
  EXPECT_EQ(parsed.Value("hopstone_heard_stations"), 1);
  EXPECT_EQ(parsed.Value("hopstone_held_frames"), 7);
  EXPECT_EQ(parsed.Value("hopstone_duplicate_table_entries"), 4);
  EXPECT_EQ(parsed.Value("hopstone_start_time_seconds"), 1767225600);
  EXPECT_EQ(parsed.types["hopstone_start_time_seconds"], "gauge");

  // A station that has counted nothing yet, and has no port, has its
  // counters without samples; a version with a quote is escaped.
  FormatMetricsText(State(), {0, 0, "1\"2"}, text);
  parsed = ParsePrometheusText(text);
  ASSERT_EQ(parsed.error, "") << text;
  EXPECT_EQ(parsed.samples.size(), 5u);
  EXPECT_EQ(parsed.Value("hopstone_build_info{version=\"1\\\"2\"}"), 1);
}

// The example of hopstone(1) is what the program writes, but for its counts.
TEST(MetricsTextTest, TheManPagesExampleIsTheProgramsText) {
  std::string example = DocBlockAfter(
      kProgramPage, "the state of each port's link, and five gauges:");
  ASSERT_NE(example, "");
  std::string text;
  FormatMetricsText(State(), {}, text);
  std::string without_gap;
  size_t start = 0;
  for (size_t end; (end = example.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string line = example.substr(start, end - start + 1);
    if (line == "...\n") continue;
    without_gap += line;
    if (line[0] == '#') {
      EXPECT_NE(text.find(line), std::string::npos) << line;
    }
  }
  EXPECT_EQ(ParsePrometheusText(without_gap).error, "");
}

// The reader of the tests refuses what the collector would not take.
TEST(MetricsTextTest, TheTestsReaderRefusesWhatIsNotPrometheusText) {
  const std::string typed = "# TYPE x_total counter\n";
  for (const std::string& text : {
           typed + "x_total 1",                 // no line end
           typed + "x_total{port=A} 1\n",       // value not quoted
           typed + "x_total{port=\"A\"}  1\n",  // two blanks
           typed + "x_total one\n",             // no number
           typed + "y_total 1\n",               // of no TYPE
           std::string("# TYPE x counter\n"),   // no _total
           typed + typed,                       // typed twice
           std::string("x 1\n"),                // no TYPE at all
           std::string("# comment\n"),
       }) {
    EXPECT_NE(ParsePrometheusText(text).error, "") << text;
  }
  EXPECT_EQ(
      ParsePrometheusText(typed + "x_total{a=\"\\\"\",b=\"\"} 1e3\n").error,
      "");
}

}  // namespace
}  // namespace hopstone
