// SPDX-License-Identifier: GPL-2.0-or-later
// The metrics file that the real program writes passes the lint of
// Prometheus' own tool (promtool check metrics), when it is installed.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "app/e2e_station.h"
#include "e2e_harness.h"

namespace hopstone {
namespace {

using e2e::FileText;
using e2e::Frame;
using e2e::HeadlessRun;
using e2e::Hopstone;
using e2e::OnWire;
using e2e::PtyPort;
using e2e::WaitFor;

TEST(MetricsFileTest, PromtoolFindsNothingToLint) {
  if (e2e::RunCommand("command -v promtool").empty()) {
    GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
  }
  PtyPort tnc;
  PtyPort tnc_b;
  Hopstone program(
      "MYCALL N0CALL-10\r\nMYALIAS RELAY\r\nHOLD 30\r\nCOMPORTA 1\r\nPORTA "
      "2\r\nCOMPORTB 2\r\nPORTB 2\r\n");
  const std::string file = program.dir() + "/hopstone.prom";
  HeadlessRun run(program, "--headless --com1 " + tnc.path() + " --com2 " +
                               tnc_b.path() + " --metrics " + file);
  ASSERT_TRUE(run.WaitForStdout("initalized")) << run.Stderr();
  tnc.Write(OnWire(Frame(0, "APRS", "SRC", {"RELAY"}, "counted")));
  tnc.Write(OnWire(Frame(0, "APRS", "OTHER", {"DIGIX"}, "not for it")));
  ASSERT_TRUE(run.WaitForStdout("OTHER"));
  // The orderly end writes the file once more, with what was counted.
  EXPECT_EQ(run.SignalAndWait(SIGTERM), 0);
  std::string text = FileText(file);
  ASSERT_NE(text.find("hopstone_frames_not_for_station_total{port=\"A\""),
            std::string::npos)
      << text;
  ASSERT_NE(text.find("hopstone_port_up{port=\"B\"} 1"), std::string::npos);
  EXPECT_EQ(e2e::RunCommand("promtool check metrics <'" + file +
                            "' 2>&1; echo \"status $?\""),
            "status 0\n");
}

}  // namespace
}  // namespace hopstone
