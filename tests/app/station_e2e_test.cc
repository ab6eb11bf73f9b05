// SPDX-License-Identifier: GPL-2.0-or-later
// The station as it runs today: a software TNC on a TCP port, the program
// headless under a supervisor, and the traffic log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/e2e_station.h"
#include "app/program.h"
#include "e2e_harness.h"
#include "fake_aprs_server.h"

namespace hopstone {
namespace {

using e2e::Count;
using e2e::FileText;
using e2e::Frame;
using e2e::HeadlessRun;
using e2e::Hopstone;
using e2e::kParameters;
using e2e::kTcpParameters;
using e2e::kTwoKissPorts;
using e2e::OnTcp;
using e2e::OnWire;
using e2e::PtyPort;
using e2e::RepeatedThroughAlias;
using e2e::TcpTnc;
using e2e::WaitFor;

bool FileHas(const std::string& path, const std::string& text) {
  return FileText(path).find(text) != std::string::npos;
}

TEST(StationTest, TcpTncIsConnectedAgainAfterItWentAway) {
  TcpTnc tnc;
  PtyPort radio;
  Hopstone program(kTwoKissPorts);
  program.Start("--com1 " + tnc.Address() + " --com2 " + radio.path() +
                " --log traffic.log");
  ASSERT_TRUE(tnc.Accept());
  ASSERT_TRUE(tnc.WaitForBytes(kTcpParameters));
  EXPECT_EQ(tnc.received().rfind(kTcpParameters, 0), 0u);
  // C0 and DB in the information travel escaped both ways.
  std::string heard =
      Frame(0, "APRS", "SRC", {"RELAY"}, std::string("a\xC0z\xDB", 4));
  tnc.Write(OnWire(heard));
  std::string wire = OnTcp(RepeatedThroughAlias(heard));
  ASSERT_NE(wire.find("\xDB\xDC"), std::string::npos);
  ASSERT_TRUE(tnc.WaitForBytes(wire)) << ToHex(tnc.received());

  const std::string peer = "127.0.0.1:" + std::to_string(tnc.port());
  tnc.Close();
  ASSERT_TRUE(program.WaitForScreen(
      "connection to " + peer + " lost (closed by peer), retrying every 5 s"))
      << program.Screen();
  // While it is down the program goes on; what it sends to the TNC is
  // dropped and counted.
  std::string other = Frame(0, "APRS", "SRC", {"RELAY"}, "while down");
  radio.Write(OnWire(other));
  ASSERT_TRUE(radio.WaitForBytes(OnWire(RepeatedThroughAlias(other))));

  tnc.received().clear();
  ASSERT_TRUE(tnc.Accept());
  ASSERT_TRUE(tnc.WaitForBytes(kTcpParameters));
  EXPECT_EQ(tnc.received(), kTcpParameters) << "nothing before the parameters";
  ASSERT_TRUE(program.WaitForScreen("connection to " + peer +
                                    " back, 1 frame dropped meanwhile"))
      << program.Screen();
  std::string again = Frame(0, "APRS", "SRC", {"RELAY"}, "again");
  tnc.Write(OnWire(again));
  ASSERT_TRUE(tnc.WaitForBytes(OnTcp(RepeatedThroughAlias(again))));
  ASSERT_TRUE(program.WaitForScreen("OUTA:SRC>APRS,NOCLUE-10*/0:again"));
  // The counters: port A heard two frames and had four to send (the
  // start-up frame and three repeats), one of which it dropped while down;
  // port B heard one.
  program.Type("stats");
  program.SendKeys("Enter");
  ASSERT_TRUE(
      program.WaitForScreen("A/0       2      2      0      0      0      0    "
                            "  0      4      0      "
                            "1"))
      << program.Screen();
  ASSERT_TRUE(
      program.WaitForScreen("B/0       1      1      0      0      0      0    "
                            "  0      4      0      "
                            "0"))
      << program.Screen();
  program.SendKeys("F10");
  EXPECT_EQ(program.WaitForExit(), 0);

  // The log holds the console's monitor lines behind their UTC time, the
  // bytes outside printable ASCII escaped.
  std::string log = FileText(program.dir() + "/traffic.log");
  const std::string stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ )";
  for (const std::string& line :
       {std::string(R"(READING HOPSTONE\.INI FILE)"),
        std::string(R"( IN:SRC>APRS,RELAY/0:a\\xC0z\\xDB)"),
        std::string(R"(\d\d:\d\d:\d\d connection to [0-9.:]+ lost .*)"),
        std::string(R"(\d\d:\d\d:\d\d EXITING HOPSTONE)")}) {
    EXPECT_TRUE(
        std::regex_search(log, std::regex("(^|\n)" + stamp + line + "\n")))
        << line << "\n"
        << log;
  }
  EXPECT_EQ(log.find("\n\n"), std::string::npos) << "no empty lines";
}

TEST(StationTest, TcpTncThatDoesNotReadNeverHoldsUpTheCycle) {
  TcpTnc tnc(/*receive_buffer=*/4096);
  PtyPort radio;
  Hopstone program(kTwoKissPorts);
  program.Start("--com1 " + tnc.Address() + " --com2 " + radio.path() +
                " --log traffic.log");
  ASSERT_TRUE(tnc.Accept());
  ASSERT_TRUE(program.WaitForScreen("initalized"));
  const std::string log = program.dir() + "/traffic.log";
  int pid = program.Pid();
  [[maybe_unused]] long before = e2e::RssKilobytes(pid);
  // Frames heard on the radio port go to both ports; the TNC reads none.
  int sent = 0;
  while (!FileHas(log, "does not read: frames to it are dropped")) {
    ASSERT_LT(sent, 100000) << "the queue never filled";
    std::string batch;
    std::string last;
    for (int i = 0; i < 200; ++i, ++sent) {
      last =
          Frame(0, "APRS", "SRC", {"RELAY"}, "frame " + std::to_string(sent));
      batch += OnWire(last);
    }
    radio.Write(batch);
    // The radio port is answered all along.
    ASSERT_TRUE(radio.WaitForBytes(OnWire(RepeatedThroughAlias(last))));
    radio.received().clear();
  }
  // So is the console.
  program.Type("MYALIAS");
  program.SendKeys("Enter");
  ASSERT_TRUE(program.WaitForScreen("MYALIAS RELAY"));
#ifndef __SANITIZE_ADDRESS__
  // (The address sanitizer's quarantine keeps freed memory, so its build
  // says nothing about memory here.)
  EXPECT_LT(e2e::RssKilobytes(pid) - before, 1024)
      << "RSS grew from " << before;
#endif

  // Once the TNC reads again, it gets whole frames and the count is told.
  ASSERT_TRUE(WaitFor([&] {
    tnc.Drain();
    return FileHas(log, " reads again, ");
  }));
  std::string last_frame = Frame(0, "APRS", "SRC", {"RELAY"}, "after");
  radio.Write(OnWire(last_frame));
  ASSERT_TRUE(tnc.WaitForBytes(OnTcp(RepeatedThroughAlias(last_frame))));
  std::smatch dropped;
  std::string text = FileText(log);
  ASSERT_TRUE(std::regex_search(text, dropped,
                                std::regex(" reads again, (\\d+) frames")));
  EXPECT_GT(std::stoi(dropped[1]), 0);
  // Every frame that reached the TNC is whole: the stream decodes to frames
  // that each are a repeated one.
  KissDecoder decoder;
  size_t frames = 0;
  for (char c : tnc.received()) {
    // Past the parameters and the start-up frame.
    if (!decoder.Feed(c) || decoder.frame().size() < 23 ||
        decoder.frame().rfind(e2e::kOwnHeader, 0) == 0) {
      continue;
    }
    ++frames;
    EXPECT_EQ(decoder.frame().substr(16, 7), e2e::kOwnRepeated)
        << ToHex(decoder.frame());
  }
  EXPECT_GT(frames, 0u);
  // STATS counts the frames the notice told of as dropped on port A.
  program.Type("STATS");
  program.SendKeys("Enter");
  std::string screen;
  std::smatch row;
  ASSERT_TRUE(WaitFor([&] {
    screen = program.Screen();
    return std::regex_search(screen, row,
                             std::regex(R"(\nA/0 [ 0-9]+ (\d+)\s*\n)"));
  })) << program.Screen();
  EXPECT_EQ(row[1], dropped[1].str());
  program.SendKeys("F10");
  EXPECT_EQ(program.WaitForExit(), 0);
}

TEST(StationTest, UnreachableTcpTncEndsAtOnceHeadless) {
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\n");
  HeadlessRun run(program, "--headless --com1 tcp:127.0.0.1:1");
  EXPECT_EQ(run.WaitForExit(), 1);
  std::string stderr_text = run.Stderr();
  EXPECT_NE(stderr_text.find("Module Id: COMM\nError Number: 68 (Device "
                             "unavailable)\ncannot connect to the TNC at host "
                             "127.0.0.1 port 1: Connection refused\n"),
            std::string::npos)
      << stderr_text;
}

// Whether the process runs the program and holds a socket: the program's
// first is its connect (before the exec, the process holds the test's).
bool HoldsASocket(int pid, const std::string& program) {
  std::string dir = "/proc/" + std::to_string(pid);
  std::error_code error;
  if (std::filesystem::read_symlink(dir + "/exe", error) !=
      std::filesystem::path(program)) {
    return false;
  }
  for (const auto& entry :
       std::filesystem::directory_iterator(dir + "/fd", error)) {
    std::filesystem::path target =
        std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string().rfind("socket:", 0) == 0) return true;
  }
  return false;
}

// A headless station whose TCP TNC takes no connection: the start-up waits
// for the connect.
class TcpStartUpWaitTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        WaitFor([&] { return HoldsASocket(run.pid(), program.program()); }));
  }
  UnansweringListener tnc;
  Hopstone program{"COMPORTA 1\r\nPORTA 2\r\n"};
  HeadlessRun run{
      program, "--headless --com1 tcp:127.0.0.1:" + std::to_string(tnc.port())};
};

TEST_F(TcpStartUpWaitTest, StopRequestEndsIt) {
  // The connect is not answered: SIGTERM ends the wait, as it ends the
  // program, rather than the connect failing seconds later.
  EXPECT_EQ(run.SignalAndWait(SIGTERM), 0) << run.Stderr();
  EXPECT_EQ(run.Stderr(), "");
}

// The processor time the process has used so far, in seconds; -1 once it
// has ended.
double CpuSeconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)),
                   std::istreambuf_iterator<char>());
  size_t end_of_name = text.rfind(')');
  if (end_of_name == std::string::npos) return -1;
  std::istringstream fields(text.substr(end_of_name + 2));
  std::string field;
  // The state, then utime and stime as the 12th and 13th after it.
  long ticks = 0;
  for (int i = 0; i < 13 && fields >> field; ++i) {
    if (i >= 11) ticks += std::stol(field);
  }
  return static_cast<double>(ticks) /
         static_cast<double>(::sysconf(_SC_CLK_TCK));
}

TEST_F(TcpStartUpWaitTest, ReportRequestMakesNoBusyLoop) {
  run.Signal(SIGUSR1);
  // The connect gives up after its seconds, as without the signal; until
  // then the program sleeps.
  double cpu = 0;
  int status = -1;
  ASSERT_TRUE(WaitFor([&] {
    double now = CpuSeconds(run.pid());
    if (now >= 0) cpu = now;
    status = run.WaitForExit(std::chrono::milliseconds(0));
    return status >= 0;
  }));
  EXPECT_EQ(status, 1);
  EXPECT_NE(run.Stderr().find("Connection timed out"), std::string::npos)
      << run.Stderr();
  EXPECT_LT(cpu, 2.0);
}

TEST(StationTest, HeadlessWritesMonitorLinesAndTheLogIsReopenedOnSighup) {
  PtyPort tnc;
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\nMYALIAS RELAY\r\n");
  HeadlessRun run(program,
                  "--headless --com1 " + tnc.path() + " --log traffic.log");
  ASSERT_TRUE(run.WaitForStdout("initalized"));
  // ESC and 00 in the information are written as \xNN.
  std::string heard =
      Frame(0, "APRS", "SRC", {"RELAY"}, std::string("esc\x1B nul\0.", 10));
  tnc.Write(OnWire(heard));
  const std::string line = R"( IN:SRC>APRS,RELAY/0:esc\x1B nul\x00.)";
  ASSERT_TRUE(run.WaitForStdout(line + "\n")) << run.Stdout();
  std::string out = run.Stdout();
  for (const char* expected :
       {"READING HOPSTONE.INI FILE\n", "COMPORT 1 OPENED FOR KISS MODE\n",
        "Port B not defined... Single Port Mode active.\n"}) {
    EXPECT_NE(out.find(expected), std::string::npos) << expected << out;
  }
  for (char c : out) {
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7E)) << static_cast<int>(c);
  }

  // logrotate moves the log away and sends SIGHUP: the program goes on and
  // writes into a new file of the old name.
  const std::string log = program.dir() + "/traffic.log";
  ASSERT_TRUE(WaitFor([&] { return FileHas(log, line); }));
  ASSERT_EQ(::rename(log.c_str(), (log + ".1").c_str()), 0);
  run.Signal(SIGHUP);
  struct stat info {};
  ASSERT_TRUE(WaitFor([&] { return ::stat(log.c_str(), &info) == 0; }));
  std::string next = Frame(0, "APRS", "SRC", {"RELAY"}, "rotated");
  tnc.Write(OnWire(next));
  ASSERT_TRUE(
      WaitFor([&] { return FileHas(log, " IN:SRC>APRS,RELAY/0:rotated"); }));
  EXPECT_FALSE(FileHas(log + ".1", "rotated"));
  EXPECT_TRUE(std::regex_search(
      FileText(log + ".1"),
      std::regex(
          R"(\n\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ  IN:SRC>APRS,RELAY/0:esc\\x1B nul\\x00\.\n)")));

  run.Signal(SIGTERM);
  EXPECT_EQ(run.WaitForExit(), 0);
  EXPECT_TRUE(run.WaitForStdout("EXITING HOPSTONE\n"));
  EXPECT_EQ(run.Stderr(), "");
}

// With --headless, and just as well without a terminal at all, a fatal error
// gives the report on stderr and ends at once; a missing configuration with
// the status of a fault of the configuration.
TEST(StationTest, HeadlessFatalErrorGoesToStderrWithoutWaiting) {
  for (const char* arguments : {"--headless", ""}) {
    Hopstone program("");
    HeadlessRun run(program, arguments);
    EXPECT_EQ(run.WaitForExit(), kConfigErrorStatus) << arguments;
    EXPECT_EQ(run.Stderr(),
              "An ERROR has occured in this program! Make a note of the "
              "Module Id and\n"
              "the Error Number, then notify the author as soon as possible.\n"
              "Module Id: INIF\n"
              "Error Number: 53 (File NOT found)\n"
              "cannot open HOPSTONE.INI: No such file or directory\n")
        << arguments;
    EXPECT_EQ(run.Stdout().find("Module Id"), std::string::npos);
  }
}

TEST(StationTest, LogOrMetricsThatCannotBeWrittenStopBeforeAnythingStarts) {
  struct Case {
    const char* option;
    const char* error;
  };
  for (const Case& c :
       {Case{"--log /nonexistent-dir/traffic.log",
             "hopstone: cannot open log /nonexistent-dir/traffic.log: No "
             "such file or directory\n"},
        Case{"--metrics /nonexistent-dir/hopstone.prom",
             "hopstone: cannot write metrics "
             "/nonexistent-dir/hopstone.prom.tmp: No such file or "
             "directory\n"}}) {
    PtyPort tnc;
    Hopstone program("COMPORTA 1\r\nPORTA 2\r\n");
    HeadlessRun run(program, "--com1 " + tnc.path() + " " + c.option);
    EXPECT_EQ(run.WaitForExit(), 1);
    EXPECT_EQ(run.Stderr(), c.error);
    EXPECT_EQ(run.Stdout(), "");
    tnc.Drain();
    EXPECT_EQ(tnc.received(), "") << "nothing is sent";
  }
}

}  // namespace
}  // namespace hopstone
