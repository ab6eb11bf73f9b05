// SPDX-License-Identifier: GPL-2.0-or-later
// The demo as a newcomer runs it: the simulated TNC plays a short sample into
// build/hopstone with the demo configuration, and what HOPSTONE sends back is
// checked: the frames it repeats come out once, the duplicate does not.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include "e2e_harness.h"
#include "simulation.h"

namespace hopstone {
namespace {

TEST(DemoTest, RepeatsTheSampleAndHoldsBackTheDuplicate) {
  e2e::Hopstone program(
      ReadFile(std::string(HOPSTONE_SOURCE_DIR) + "/demo/HOPSTONE.INI"));
  Simulation simulation(program,
                        "pause 0.3\n"
                        "HOME>APRS,WIDE3-3:>hello\n"
                        "pause 0.3\n"
                        "HOME>APRS,DIGIA*,WIDE3-2:>hello\n"
                        "pause 0.3\n"
                        "HIKER>APRS,RELAY:>relay me\n"
                        "pause 0.3\n"
                        "OTHER>APRS,DIGIX,WIDE2-2:>not for us\n"
                        "pause 0.3\n"
                        "CAMPER>APRS,TRACE2-2:>trace me\n"
                        "pause 0.3\n"
                        "MOBILE>APRS,WIDE-8:>north\n"
                        "pause 0.3\n");
  ASSERT_TRUE(simulation.started());
  program.Start("--com1 " + simulation.link());
  ASSERT_TRUE(e2e::WaitFor([&] {
    return simulation.Sent().find(">north") != std::string::npos;
  })) << simulation.Sent();
  ASSERT_TRUE(program.WaitForScreen(" IN:MOBILE>APRS,WIDE-8/0:>north"));
  std::string sent = simulation.Sent();
  EXPECT_EQ(e2e::Count(sent, "HOME>APRS,DEMO-1*,WIDE3-2"), 1u) << sent;
  EXPECT_EQ(e2e::Count(sent, ">hello"), 1u) << sent;
  EXPECT_EQ(e2e::Count(sent, "HIKER>APRS,DEMO-1*"), 1u) << sent;
  EXPECT_EQ(e2e::Count(sent, "CAMPER>APRS,DEMO-1*,TRACE2-1"), 1u) << sent;
  EXPECT_EQ(e2e::Count(sent, "MOBILE>APRS,DIGIN,WIDE2-2"), 1u) << sent;
  EXPECT_EQ(e2e::Count(sent, "not for us"), 0u) << sent;
  program.SendKeys("F10");
  EXPECT_EQ(program.WaitForExit(), 0);
  // The simulator ends when HOPSTONE has closed the pty.
  EXPECT_EQ(simulation.Finish(), 0);
}

}  // namespace
}  // namespace hopstone
