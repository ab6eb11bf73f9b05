// SPDX-License-Identifier: GPL-2.0-or-later
// The explainer and the running station over the same frames: what the
// explainer says goes out is, frame for frame, what the station sends the
// simulated TNC.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "simulation.h"

namespace hopstone {
namespace {

constexpr char kConfiguration[] =
    "MYCALL DEMO-1\n"
    "MYALIAS RELAY\n"
    "UIFLOOD WIDE\n"
    "UITRACE TRACE\n"
    "UINORTH DIGIN,WIDE2-2\n"
    "MAXHOPS 2\n"
    "MARKUSED ON\n"
    "HOLD 30\n"
    "COMPORTA 1\n"
    "BAUDA 9600\n"
    "PORTA 2\n";

// One frame for each rule and each refusal, the last one for the own call.
constexpr char kFrames[] =
    "A1>APRS,RELAY:>alias\n"
    "A2>APRS,WIDE2-2:>flood\n"
    "A2>APRS,DIGIA*,WIDE2-1:>flood\n"
    "A3>APRS,TRACE2-2:>trace\n"
    "A4>APRS,WIDE-8:>north\n"
    "A5>APRS,WIDE3-3:>beyond the limit\n"
    "A6>APRS,DIGIA,DIGIB*:>done\n"
    "A7>APRS,OTHER,WIDE2-2:>other\n"
    "A8>APRS,DIGIA*,WIDE2-1:>last hop\n"
    "A9>APRS:>no path\n"
    "A1>APRS,TRACE1-1:>alias\n"
    "END>APRS,DEMO-1:>end\n";

std::string WithPauses(const std::string& frames) {
  std::istringstream lines(frames);
  std::string sample;
  for (std::string line; std::getline(lines, line);) {
    sample += "pause 0.3\n" + line + "\n";
  }
  return sample;
}

// The frame lines of a capture or an explanation: a line that begins with
// `prefix`, the prefix taken off.
std::vector<std::string> LinesAfter(const std::string& text,
                                    const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
  }
  return found;
}

// Runs the station on the simulated TNC until it has sent the frame of the
// sample's last line (the information ">end"), then ends both.
void PlayToTheEnd(e2e::Hopstone& program, Simulation& simulation) {
  ASSERT_TRUE(simulation.started());
  program.Start("--com1 " + simulation.link());
  ASSERT_TRUE(e2e::WaitFor([&] {
    return simulation.Sent().find(">end") != std::string::npos;
  })) << simulation.Sent();
  program.SendKeys("F10");
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(simulation.Finish(), 0);
}

TEST(ExplainSimulationTest, ExplainsWhatTheRunningStationSends) {
  e2e::Hopstone program(kConfiguration);
  Simulation simulation(program, WithPauses(kFrames));
  ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(program, simulation));
  // The start-up frame is the station's own, no answer to a frame heard.
  std::vector<std::string> sent;
  for (const std::string& line : LinesAfter(simulation.Sent(), "")) {
    if (line.empty() || line[0] == '#' || line.rfind("DEMO-1>", 0) == 0) {
      continue;
    }
    sent.push_back(line);
  }

  // The same frames, the clock stepping by the same pauses.
  std::string explained =
      e2e::RunCommand("cd '" + program.dir() + "' && '" + program.program() +
                      "' --step 0 --explain sample.txt");
  EXPECT_EQ(LinesAfter(explained, "  OUTA "), sent) << explained;
  // Every rule and refusal had its say.
  for (const char* reason :
       {"by the own alias RELAY", "by the flood alias WIDE2-2",
        "a duplicate of line 4", "by the trace alias TRACE2-2",
        "by the directional alias WIDE-8", "more hops than MAXHOPS 2",
        "already repeated", "not for this station (OTHER",
        "not for this station (no digipeater path)",
        "by the own call DEMO-1"}) {
    EXPECT_NE(explained.find(reason), std::string::npos) << reason;
  }
  EXPECT_EQ(sent.size(), 7u) << explained;
}

// The sources of the frame lines that follow `prefix` ("L3>APRS,..."
// gives "L3").
std::set<std::string> SourcesAfter(const std::string& text,
                                   const std::string& prefix) {
  std::set<std::string> sources;
  for (const std::string& line : LinesAfter(text, prefix)) {
    sources.insert(line.substr(0, line.find('>')));
  }
  return sources;
}

// Frames at the limits of a frame's length, through each rule that makes a
// frame longer: the explainer tells of each what the running station does
// with it, heard or not, sent or refused, with the configuration and `more`.
void ExplainsFramesAtTheLimitsOfLength(const char* more) {
  struct Case {
    const char* source;
    const char* path;
    size_t digipeaters;
    // Bytes between the FENDs, as heard.
    size_t bytes;
    bool sent;
  };
  const std::vector<Case> cases = {
      {"L1", "RELAY", 1, 1023, true},
      {"L2", "RELAY", 1, 1024, false},  // not heard
      {"L3", "TRACE2-2", 1, 1016, true},
      {"L4", "TRACE2-2", 1, 1017, false},  // 1024 repeated
      {"L5", "WIDE2-2", 1, 1016, true},
      {"L6", "WIDE2-2", 1, 1023, false},
      {"L7", "DIGIA*,WIDE2-1", 2, 1023, true},
      {"L8", "WIDE-8", 1, 1016, true},  // DIGIN,WIDE2-2 for WIDE-8
      {"L9", "WIDE-8", 1, 1017, false},
      {"LA", "RELAY,B,C,D,E,F,G,H", 8, 1023, true},
  };
  std::string frames;
  std::set<std::string> expected;
  for (const Case& c : cases) {
    size_t info = c.bytes - 1 - 14 - 7 * c.digipeaters - 2;
    frames += std::string(c.source) + ">APRS," + c.path + ":" +
              std::string(info, 'x') + "\n";
    if (c.sent) expected.insert(c.source);
  }
  // Held frames leave before the end.
  frames += "pause 1.5\nEND>APRS,DEMO-1:>end\n";
  e2e::Hopstone program(std::string(kConfiguration) + more);
  Simulation simulation(program, WithPauses(frames));
  ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(program, simulation));
  std::string explained =
      e2e::RunCommand("cd '" + program.dir() + "' && '" + program.program() +
                      "' --step 0 --explain sample.txt");
  // The frames heard from the sources L1 to LA, as they left.
  EXPECT_EQ(LinesAfter(explained, "  OUTA L"),
            LinesAfter(simulation.Sent(), "L"));
  std::set<std::string> station_sent;
  for (const std::string& source : SourcesAfter(simulation.Sent(), "L")) {
    station_sent.insert("L" + source);
  }
  EXPECT_EQ(station_sent, expected);
  // Every frame the explainer says a rule takes (at once or after the
  // viscous delay) is one that went out.
  std::set<std::string> taken;
  std::string source;
  const std::regex heard(R"(^line \d+: ([^>]+)>)");
  for (const std::string& line : LinesAfter(explained, "")) {
    std::smatch match;
    if (std::regex_search(line, match, heard)) {
      source = match[1];
    } else if ((line.rfind("  by ", 0) == 0 ||
                line.rfind("  held for VISCOUS", 0) == 0) &&
               source != "END") {
      taken.insert(source);
    }
  }
  EXPECT_EQ(taken, expected);
}

TEST(ExplainSimulationTest,
     FramesAtTheLimitsOfLengthAsTheRunningStationHasThem) {
  ExplainsFramesAtTheLimitsOfLength("");
}

TEST(ExplainSimulationTest, FramesAtTheLimitsOfLengthUnderTheViscousDelay) {
  ExplainsFramesAtTheLimitsOfLength("VISCOUS 1\n");
}

}  // namespace
}  // namespace hopstone
