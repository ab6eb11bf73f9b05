// SPDX-License-Identifier: GPL-2.0-or-later
// The explainer and the running station over the same frames: what the
// explainer says goes out is, frame for frame, what the station sends the
// simulated TNC.
#include <gtest/gtest.h>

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

TEST(ExplainSimulationTest, ExplainsWhatTheRunningStationSends) {
  e2e::Hopstone program(kConfiguration);
  std::string sample = WithPauses(kFrames);
  Simulation simulation(program, sample);
  ASSERT_TRUE(simulation.started());
  program.Start("--com1 " + simulation.link());
  ASSERT_TRUE(e2e::WaitFor([&] {
    return simulation.Sent().find(">end") != std::string::npos;
  })) << simulation.Sent();
  program.SendKeys("F10");
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(simulation.Finish(), 0);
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

}  // namespace
}  // namespace hopstone
