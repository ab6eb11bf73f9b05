// SPDX-License-Identifier: GPL-2.0-or-later
// The fill-in station of hopstone.ini(5) on the simulated TNC: what it hears
// directly through WIDE1-1 goes out after the viscous delay, what another
// station repeats meanwhile is dropped, what others have repeated or what
// asks for more hops is not repeated, and its own call goes at once.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "doc_block.h"
#include "e2e_harness.h"
#include "simulation.h"

namespace hopstone {
namespace {

TEST(FillInSimulationTest, HoldsDropsAndRepeatsAsThePageSays) {
  std::string configuration =
      DocBlockAfter(kConfigPage, "## A fill-in station");
  ASSERT_NE(configuration.find("VISCOUS 5\n"), std::string::npos);
  e2e::Hopstone program(configuration);
  Simulation simulation(program,
                        "pause 0.3\n"
                        "DIRECT>APRS,WIDE1-1,WIDE2-1:>direct\n"
                        "pause 0.3\n"
                        "CANCEL>APRS,WIDE1-1:>cancel me\n"
                        "pause 0.5\n"
                        "CANCEL>APRS,DIGIB*:>cancel me\n"
                        "pause 0.3\n"
                        "FAR>APRS,DIGIA*,WIDE2-1:>far\n"
                        "pause 0.3\n"
                        "LONG>APRS,WIDE3-3:>long\n"
                        "pause 0.3\n"
                        "OWN>APRS,DIGIA*,N0DIG-1:>own\n"
                        "pause 0.3\n");
  ASSERT_TRUE(simulation.started());
  std::string log = program.dir() + "/traffic.log";
  program.Start("--com1 " + simulation.link() + " --log " + log);
  ASSERT_TRUE(e2e::WaitFor([&] {
    return simulation.Sent().find(">direct") != std::string::npos;
  })) << simulation.Sent();
  ASSERT_TRUE(e2e::WaitFor([&] {
    return ReadFile(log).find(" IN:OWN>APRS") != std::string::npos;
  })) << ReadFile(log);
  std::string sent = simulation.Sent();
  EXPECT_EQ(e2e::Count(sent, "DIRECT>APRS,N0DIG-1*,WIDE2-1/0:>direct"), 1u)
      << sent;
  EXPECT_EQ(e2e::Count(sent, "OWN>APRS,DIGIA,N0DIG-1*/0:>own"), 1u) << sent;
  // The frame for the own call went at once, the held one after it.
  EXPECT_LT(sent.find(">own"), sent.find(">direct")) << sent;
  EXPECT_EQ(e2e::Count(sent, ">cancel me"), 0u) << sent;
  EXPECT_EQ(e2e::Count(sent, ">far"), 0u) << sent;
  EXPECT_EQ(e2e::Count(sent, ">long"), 0u) << sent;
  std::string monitor = ReadFile(log);
  EXPECT_EQ(e2e::Count(monitor, "HELD FRAME DROPPED, REPEATED BY DIGIB"), 1u)
      << monitor;
  program.SendKeys("F10");
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(simulation.Finish(), 0);
}

}  // namespace
}  // namespace hopstone
