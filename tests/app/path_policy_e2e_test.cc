// SPDX-License-Identifier: GPL-2.0-or-later
// A path policy setting with a value it does not allow stops the real
// program at the end of the CALL stage, before any port is opened.
#include <gtest/gtest.h>

#include <string>

#include "app/e2e_station.h"
#include "app/program.h"
#include "e2e_harness.h"

namespace hopstone {
namespace {

using e2e::HeadlessRun;
using e2e::Hopstone;
using e2e::PtyPort;

struct BadValueRun {
  const char* line;
  const char* reason;
};

TEST(PathPolicyStartTest, BadValueGivesTheFatalReportNamingKeyAndValues) {
  const BadValueRun runs[] = {
      {"MAXHOPS 8",
       "MAXHOPS \"8\" is not allowed: give a whole number from 1 to 7"},
      {"viscous ",
       "VISCOUS \"\" is not allowed: give a whole number from 1 "
       "to 30"},
      {"DIRECTONLY yes", "DIRECTONLY \"YES\" is not allowed: give ON or OFF"},
      // Bytes a terminal would obey reach stderr escaped, once.
      {"MAXHOPS \x1B[2J9\\",
       "MAXHOPS \"\\x1B[2J9\\x5C\" is not allowed: give a whole number from "
       "1 to 7"},
  };
  for (const BadValueRun& bad : runs) {
    SCOPED_TRACE(bad.line);
    PtyPort tnc;
    Hopstone program("COMPORTA 1\r\nPORTA 2\r\nMARKUSED on\r\n" +
                     std::string(bad.line) + "\r\n");
    HeadlessRun run(program, "--com1 " + tnc.path());
    EXPECT_EQ(run.WaitForExit(), kConfigErrorStatus);
    EXPECT_EQ(run.Stderr(),
              "An ERROR has occured in this program! Make a note of the "
              "Module Id and\n"
              "the Error Number, then notify the author as soon as possible.\n"
              "Module Id: CALL\n"
              "Error Number: 5 (Illegal function call)\nHOPSTONE.INI: " +
                  std::string(bad.reason) + "\n");
    // The stage listed its settings to the end before it refused.
    EXPECT_NE(run.Stdout().find("SETTING PATH\n     BP\n"), std::string::npos)
        << run.Stdout();
    tnc.Drain();
    EXPECT_EQ(tnc.received(), "") << "no port was opened";
  }
}

TEST(PathPolicyStartTest, BadValueOnTheTerminalWaitsForAKey) {
  PtyPort tnc;
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\nMAXHOPS 0\r\n");
  program.Start("--com1 " + tnc.path());
  ASSERT_TRUE(program.WaitForScreen("Press any key to terminate the program."));
  std::string screen = program.Screen();
  EXPECT_NE(screen.find("Module Id: CALL"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Error Number: 5 (Illegal function call)"),
            std::string::npos)
      << screen;
  program.SendKeys("x");
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_NE(program.Stderr().find(
                "Module Id: CALL\nError Number: 5 (Illegal function call)\n"
                "HOPSTONE.INI: MAXHOPS \"0\" is not allowed: give a whole "
                "number from 1 to 7"),
            std::string::npos)
      << program.Stderr();
}

// A key alone on its line, without a blank, is no setting: the program
// starts as without it, and the command line shows the keys.
TEST(PathPolicyStartTest, KeyWithoutValueIsIgnoredAndKeysAreShown) {
  PtyPort tnc;
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\nMAXHOPS\r\nVISCOUS 5\r\n");
  program.Start("--com1 " + tnc.path());
  ASSERT_TRUE(program.WaitForScreen("initalized"));
  program.Type("viscous");
  program.SendKeys("Enter");
  ASSERT_TRUE(program.WaitForScreen("VISCOUS 5"));
  program.Type("help");
  program.SendKeys("Enter");
  ASSERT_TRUE(program.WaitForScreen("GTX, IGTXVIA, IGTXLIMIT, HOLD, B"));
  program.SendKeys("F10");
  EXPECT_EQ(program.WaitForExit(), 0);
}

}  // namespace
}  // namespace hopstone
