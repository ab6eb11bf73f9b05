// SPDX-License-Identifier: GPL-2.0-or-later
// Signals that come while the program starts: a log rotation or a report
// asked for while the station is restarted must not end it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "app/e2e_station.h"
#include "e2e_harness.h"

namespace hopstone {
namespace {

using e2e::HeadlessRun;
using e2e::Hopstone;

// The log is made before the signal handlers are set, so a signal sent as
// soon as it is there comes while the program starts, every time.
TEST(StartSignalsTest, SighupAndSigusr1AtTheStartNeverEndTheProgram) {
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\n");
  const std::string log = program.dir() + "/traffic.log";
  for (int start = 0; start < 20; ++start) {
    SCOPED_TRACE(start);
    ::unlink(log.c_str());
    // A device that is no serial port ends the start with the fatal
    // report, after the handlers are set: exit status 1.
    HeadlessRun run(program, "--headless --com1 /dev/null --log traffic.log");
    // Looked for without a pause: the signals must come at once.
    struct stat info {};
    auto end = std::chrono::steady_clock::now() + e2e::kDeadline;
    while (::stat(log.c_str(), &info) != 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), end);
    }
    run.Signal(SIGUSR1);
    run.Signal(SIGHUP);
    ASSERT_EQ(run.WaitForExit(), 1) << "ended by a signal";
  }
}

}  // namespace
}  // namespace hopstone
