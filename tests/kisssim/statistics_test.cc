// SPDX-License-Identifier: GPL-2.0-or-later
// The counters after a known traffic file: the simulated TNC plays it into
// build/hopstone run headless with --metrics; SIGUSR1 shows the counters
// and the heard list on stdout, and the metrics file holds the same counts
// at the end, whole, with FILE.tmp gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "app/e2e_station.h"
#include "e2e_harness.h"
#include "prometheus_text.h"
#include "simulation.h"

namespace hopstone {
namespace {

constexpr char kStation[] =
    "MYCALL N0DIG-1\r\nMYALIAS RELAY\r\nUIFLOOD WIDE\r\nMAXHOPS 2\r\n"
    "HOLD 30\r\nCOMPORTA 1\r\nPORTA 2\r\n";

// What each frame is, as port A's sub-port 0 (sub-port 1 for HIKER) counts
// it.
constexpr char kTraffic[] =
    "pause 0.3\n"
    "HOME>APRS,WIDE2-2:>hello\n"                   // repeated
    "HOME>APRS,DIGIA*,WIDE2-1:>hello\n"            // a duplicate
    "HIKER>APRS,RELAY/1:>relay me\n"               // repeated, sub-port 1
    "OTHER>APRS,DIGIX:>not for us\n"               // not for us
    "FAR>APRS,WIDE5-5:>far\n"                      // repeated, trapped
    "WX>APRS,DIGIA,DIGIB*:>done\n"                 // not for us
    "LONG>APRS,WIDE2-2,B,C,D,E,F,G,H:>too long\n"  // refused: nine hops
    "pause 0.3\n";

TEST(StatisticsSimulationTest, CountsAKnownTrafficFile) {
  e2e::Hopstone program(kStation);
  Simulation simulation(program, kTraffic);
  ASSERT_TRUE(simulation.started());
  const std::string metrics = program.dir() + "/hopstone.prom";
  e2e::HeadlessRun run(program, "--headless --com1 " + simulation.link() +
                                    " --metrics " + metrics);
  ASSERT_TRUE(run.WaitForStdout(" IN:LONG>APRS")) << run.Stdout();
  // Written at the start: whole, before the traffic.
  PrometheusText first = ParsePrometheusText(e2e::FileText(metrics));
  EXPECT_EQ(first.error, "");
  EXPECT_NE(first.Value("hopstone_start_time_seconds"), -1);

  run.Signal(SIGUSR1);
  ASSERT_TRUE(run.WaitForStdout("HEARD 5 stations")) << run.Stdout();
  std::string out = run.Stdout();
  for (const char* row : {
           // PORT HEARD REPEAT DUPE NOTUS BAD REFUSE TRAP SENT IDENT DROP
           "\nA/0       6      2      1      2      0      1      1      4  "
           "    0      0\n",
           "\nA/1       1      1      0      0      0      0      0      0  "
           "    0      0\n",
           "\nALL       7      3      1      2      0      1      1      4  "
           "    0      0\n",
       }) {
    EXPECT_NE(out.find(row), std::string::npos) << row << out;
  }
  // Heard directly, the latest first.
  size_t heard = out.find("HEARD 5 stations");
  for (const char* station :
       {"\nLONG ", "\nFAR ", "\nOTHER ", "\nHIKER ", "\nHOME "}) {
    size_t at = out.find(station, heard);
    EXPECT_NE(at, std::string::npos) << station << out;
    heard = at;
  }

  EXPECT_EQ(run.SignalAndWait(SIGTERM), 0);
  // Written at the orderly end.
  PrometheusText last = ParsePrometheusText(e2e::FileText(metrics));
  ASSERT_EQ(last.error, "");
  const std::string a0 = "{port=\"A\",subport=\"0\"}";
  EXPECT_EQ(last.Value("hopstone_frames_heard_total" + a0), 6);
  EXPECT_EQ(last.Value("hopstone_frames_repeated_total" + a0), 2);
  EXPECT_EQ(last.Value("hopstone_frames_trapped_total" + a0), 1);
  EXPECT_EQ(last.Value("hopstone_frames_refused_total" + a0), 1);
  EXPECT_EQ(last.Value("hopstone_frames_heard_total{port=\"A\",subport=\"1\"}"),
            1);
  EXPECT_EQ(last.Value("hopstone_heard_stations"), 5);
  EXPECT_EQ(last.Value("hopstone_start_time_seconds"),
            first.Value("hopstone_start_time_seconds"));
  EXPECT_NE(::access((metrics + ".tmp").c_str(), F_OK), 0);
  EXPECT_EQ(simulation.Finish(), 0);
}

}  // namespace
}  // namespace hopstone
