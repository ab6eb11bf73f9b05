// SPDX-License-Identifier: GPL-2.0-or-later
// The README's capture of the demo is the real program's screen: HOPSTONE
// with demo/HOPSTONE.INI on an 80x25 terminal is fed the frames of
// demo/traffic.txt in their order, identifies itself after the weather
// station's frame, answers HOLD and MYCALL and has "help" typed, and the
// whole screen is compared with the capture, the clock and the activity
// figures masked. The time does not run on its own here: the program's
// clock is set by the test (libfaketime, reading its time from a file each
// time it is asked), and every step waits for what the screen shows, so
// nothing depends on speed.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ax25/monitor_line.h"
#include "ax25/traffic.h"
#include "doc_block.h"
#include "e2e_harness.h"
#include "simulation.h"
#include "support/frames.h"

namespace hopstone {
namespace {

// The rows of a screen with the times of day and the activity figures of an
// identification masked, trailing blanks dropped.
std::vector<std::string> Masked(const std::string& screen) {
  static const std::regex kTime("[0-9]{2}:[0-9]{2}(:[0-9]{2})?");
  static const std::regex kFigure("/ ?[0-9]*\\.?[0-9]+/");
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) {
    line = std::regex_replace(line, kFigure, "/#/");
    line = std::regex_replace(line, kTime, "##:##");
    while (!line.empty() && line.back() == ' ') line.pop_back();
    rows.push_back(line);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

TEST(DemoScreenTest, TheReadmesCaptureIsTheDemosScreen) {
  std::string library = e2e::RunCommand(
      "ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1");
  while (!library.empty() && library.back() == '\n') library.pop_back();
  if (library.empty()) {
    GTEST_SKIP() << "libfaketime is not installed (Debian package faketime)";
  }
  std::string capture = DocBlockAfter(kReadme, "# HOPSTONE");
  ASSERT_NE(capture.find("F10 to Exit"), std::string::npos) << capture;
  Traffic traffic = ParseTraffic(
      ReadFile(std::string(HOPSTONE_SOURCE_DIR) + "/demo/traffic.txt"));
  ASSERT_TRUE(traffic.errors.empty());
  ASSERT_GE(traffic.frames.size(), 9u);

  e2e::Hopstone program(
      ReadFile(std::string(HOPSTONE_SOURCE_DIR) + "/demo/HOPSTONE.INI"));
  // The clock stands where the file says, until the test moves it.
  const std::string clock = program.dir() + "/clock";
  auto set_clock = [&](const char* time) {
    std::ofstream(clock + ".tmp") << "2026-12-30 " << time << "\n";
    ::rename((clock + ".tmp").c_str(), clock.c_str());
  };
  set_clock("03:48:50");
  e2e::PtyPort tnc;
  program.Start("--com1 " + tnc.path(),
                "env LD_PRELOAD=" + library +
                    " FAKETIME_TIMESTAMP_FILE=" + clock +
                    " FAKETIME_NO_CACHE=1 "
                    "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0");
  ASSERT_TRUE(program.WaitForScreen("initalized")) << program.Screen();

  // The frames up to the directly heard beacon, the identification after
  // the sixth, the weather station's.
  for (size_t i = 0; i < 9; ++i) {
    const std::string& frame = traffic.frames[i].frame;
    tnc.Write(OnWire(frame));
    std::string shown = " IN:" + RenderMonitorLine(frame);
    ASSERT_TRUE(program.WaitForScreen(shown.substr(0, 60))) << shown << "\n"
                                                            << program.Screen();
    if (i == 5) {
      set_clock("03:49:00");
      ASSERT_TRUE(program.WaitForScreen("OUTA:DEMO-1>APRS,WIDE1-1/0:>HOPSTONE"))
          << program.Screen();
    }
  }
  set_clock("03:49:09");
  for (const char* command : {"hold", "mycall"}) {
    program.SendKeys(std::string(command) + " Enter");
  }
  ASSERT_TRUE(program.WaitForScreen("MYCALL DEMO  -1")) << program.Screen();
  program.SendKeys("help");
  ASSERT_TRUE(program.WaitForScreen("Command: help")) << program.Screen();
  ASSERT_TRUE(program.WaitForScreen("03:49:09")) << program.Screen();

  EXPECT_EQ(Masked(program.Screen()), Masked(capture)) << "the screen:\n"
                                                       << program.Screen();
  program.SendKeys("F10");
  EXPECT_EQ(program.WaitForExit(), 0);
}

}  // namespace
}  // namespace hopstone
