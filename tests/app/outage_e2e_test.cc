// SPDX-License-Identifier: GPL-2.0-or-later
// The station against readers and writers that misbehave: a peer that stops
// reading, a pipe nobody reads, a frozen terminal, a peer that floods, closed
// standard descriptors, a log that cannot be written, escapes in a fatal
// report's reason. The station must go on relaying and must end within a
// moment of SIGTERM whatever the others do. Every wait has a deadline; the
// deadlines for ending are generous, but far below the minute that a write
// waiting on a reader used to cost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "app/e2e_station.h"
#include "app/program.h"
#include "digi/identity.h"
#include "e2e_harness.h"
#include "platform/pty.h"

namespace hopstone {
namespace {

using e2e::FileText;
using e2e::Frame;
using e2e::Hopstone;
using e2e::kOwnHeader;
using e2e::kParameters;
using e2e::kTcpParameters;
using e2e::kTwoKissPorts;
using e2e::OnTcp;
using e2e::OnWire;
using e2e::PtyPort;
using e2e::RepeatedThroughAlias;
using e2e::ShellRun;
using e2e::TcpTnc;
using e2e::WaitFor;

// Far below the old stall of 45 s and more, far above a loaded machine's
// slowest exit.
constexpr auto kEndDeadline = std::chrono::seconds(8);

// A pty that the program takes as its terminal and that the test never
// reads: a frozen SSH session.
class FrozenTerminal {
 public:
  FrozenTerminal() {
    pty_ = OpenRawPty();
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(pty_.master, TIOCSWINSZ, &size);
  }
  ~FrozenTerminal() {
    ::close(pty_.master);
    ::close(pty_.slave);
  }
  std::string Redirections() const {
    return "<" + pty_.slave_path + " >" + pty_.slave_path + " 2>stderr";
  }
  // How many painted bytes wait in the pty for a reader.
  int Pending() const {
    int bytes = 0;
    ::ioctl(pty_.master, FIONREAD, &bytes);
    return bytes;
  }
  // Reads what the program painted (to let it go on, or to look at it).
  std::string Drain() {
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(pty_.master, buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<size_t>(n));
    return text;
  }

 private:
  RawPty pty_;
};

// Distinct frames that the station relays through its alias.
std::string RelayedBatch(int first, int count, std::string* last) {
  std::string batch;
  for (int i = first; i < first + count; ++i) {
    *last = Frame(0, "APRS", "SRC", {"RELAY"}, "frame " + std::to_string(i));
    batch += OnWire(*last);
  }
  return batch;
}

TEST(OutageTest, PtyPeerThatNeverReadsCostsItsBoundAndNothingElse) {
  PtyPort stalled;  // never read until the end
  PtyPort radio;
  Hopstone program(kTwoKissPorts);
  program.Start("--com1 " + stalled.path() + " --com2 " + radio.path() +
                " --log traffic.log");
  ASSERT_TRUE(program.WaitForScreen("initalized"));
  int pid = program.Pid();
  [[maybe_unused]] long before = e2e::RssKilobytes(pid);
  // Every frame heard on the radio goes to both ports; the pty of port A
  // fills and then takes nothing. The notice is looked for in the log, which
  // has every monitor line: on the screen the next batch may scroll it away
  // before the paint that shows it is due.
  int sent = 0;
  while (FileText(program.dir() + "/traffic.log")
             .find(" does not read: frames to it are dropped") ==
         std::string::npos) {
    ASSERT_LT(sent, 20000) << "port A never filled";
    std::string last;
    radio.Write(RelayedBatch(sent, 200, &last));
    sent += 200;
    // Port B is served all along.
    ASSERT_TRUE(radio.WaitForBytes(OnWire(RepeatedThroughAlias(last))));
    radio.received().clear();
  }
  std::string last;
  radio.Write(RelayedBatch(sent, 500, &last));
  sent += 500;
  ASSERT_TRUE(radio.WaitForBytes(OnWire(RepeatedThroughAlias(last))));
#ifndef __SANITIZE_ADDRESS__
  EXPECT_LT(e2e::RssKilobytes(pid) - before, 1024)
      << "RSS grew from " << before;
#endif
  // Once port A reads again it gets whole frames, and the count is told.
  ASSERT_TRUE(WaitFor([&] {
    stalled.Drain();
    return program.Screen().find(" reads again, ") != std::string::npos;
  })) << program.Screen();
  std::smatch dropped;
  std::string screen = program.Screen();
  ASSERT_TRUE(std::regex_search(screen, dropped,
                                std::regex(" reads again, (\\d+) frames")));
  EXPECT_GT(std::stoi(dropped[1]), 0);
  KissDecoder decoder;
  for (char c : stalled.received()) {
    if (decoder.Feed(c) && decoder.frame().size() > 23 &&
        decoder.frame().rfind(kOwnHeader, 0) != 0) {
      ASSERT_EQ(decoder.frame().substr(16, 7), e2e::kOwnRepeated);
    }
  }
  // Stalled again, SIGTERM ends it at once, the terminal given back.
  radio.Write(RelayedBatch(sent, 2000, &last));
  ASSERT_TRUE(radio.WaitForBytes(OnWire(RepeatedThroughAlias(last))));
  ::kill(pid, SIGTERM);
  ASSERT_TRUE(WaitFor([&] { return program.Ended(); }, kEndDeadline));
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(program.PaneFormat("#{alternate_on}"), "0");
}

// stdout a pipe whose reader stopped, or a socket (as the journal's) that
// nobody reads.
TEST(OutageTest, HeadlessStdoutThatNobodyReadsStopsNothing) {
  for (bool socket : {false, true}) {
    PtyPort tnc;
    Hopstone program("COMPORTA 1\r\nPORTA 2\r\nMYALIAS RELAY\r\n");
    int ends[2];
    ASSERT_EQ(socket
                  ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends)
                  : ::pipe2(ends, O_CLOEXEC),
              0);
    ShellRun run(program, "--headless --com1 " + tnc.path(),
                 "</dev/null 2>stderr", 0, ends[1]);
    ::close(ends[1]);
    ASSERT_TRUE(tnc.WaitForBytes(std::string("HOPSTONE project\r\xC0\r")));
    // Far more lines than the pipe or the socket holds.
    std::string last;
    for (int i = 0; i < 3000; i += 500) {
      tnc.Write(RelayedBatch(i, 500, &last));
      ASSERT_TRUE(tnc.WaitForBytes(OnWire(RepeatedThroughAlias(last))))
          << socket;
    }
    EXPECT_EQ(run.SignalAndWait(SIGTERM, kEndDeadline), 0) << socket;
    // What it got is the lines in their order (the last may be cut, as
    // output still waiting at the end is dropped).
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    std::string out;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0)
      out.append(buffer, static_cast<size_t>(n));
    ::close(ends[0]);
    EXPECT_NE(out.find("READING HOPSTONE.INI FILE\n"), std::string::npos)
        << socket;
  }
}

TEST(OutageTest, ConsoleWhoseTerminalStopsReadingGoesOnRelaying) {
  PtyPort tnc;
  FrozenTerminal terminal;
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\nMYALIAS RELAY\r\n");
  ShellRun run(program, "--com1 " + tnc.path(), terminal.Redirections());
  ASSERT_TRUE(tnc.WaitForBytes(std::string("HOPSTONE project\r\xC0\r")));
  // Traffic until the paint waiting in the pty stops growing: the
  // terminal takes nothing more.
  std::string last;
  int sent = 0;
  int pending = -1;
  for (int unchanged = 0; unchanged < 5; sent += 50) {
    ASSERT_LT(sent, 50000) << "the terminal never filled";
    tnc.Write(RelayedBatch(sent, 50, &last));
    ASSERT_TRUE(tnc.WaitForBytes(OnWire(RepeatedThroughAlias(last))));
    tnc.received().clear();
    int now = terminal.Pending();
    unchanged = now == pending ? unchanged + 1 : 0;
    pending = now;
  }
  // The station goes on relaying.
  for (int i = 0; i < 10; ++i, sent += 50) {
    tnc.Write(RelayedBatch(sent, 50, &last));
    ASSERT_TRUE(tnc.WaitForBytes(OnWire(RepeatedThroughAlias(last))));
  }
  EXPECT_EQ(run.SignalAndWait(SIGTERM, kEndDeadline), 0);
}

// The terminal emulator itself stops (SIGSTOP to the tmux server): its pty
// fills up. Once it goes on, the screen shows the station as it is.
TEST(OutageTest, ConsoleWhoseTerminalTakesOutputAgainIsPaintedAgain) {
  PtyPort tnc;
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\nMYALIAS RELAY\r\n");
  program.Start("--com1 " + tnc.path());
  ASSERT_TRUE(program.WaitForScreen("initalized"));
  int server = std::stoi(program.PaneFormat("#{pid}"));
  ASSERT_GT(server, 0);
  ASSERT_EQ(::kill(server, SIGSTOP), 0);
  std::string last;
  for (int i = 0; i < 2000; i += 250) {
    tnc.Write(RelayedBatch(i, 250, &last));
    ASSERT_TRUE(tnc.WaitForBytes(OnWire(RepeatedThroughAlias(last))));
  }
  ASSERT_EQ(::kill(server, SIGCONT), 0);
  EXPECT_TRUE(program.WaitForScreen("OUTA:SRC>APRS,NOCLUE-10*/0:frame 1999"))
      << program.Screen();
  program.SendKeys("F10");
  EXPECT_EQ(program.WaitForExit(), 0);
}

TEST(OutageTest, TcpPeerThatFloodsLeavesTheOtherPortItsTurn) {
  TcpTnc flooder;
  PtyPort radio;
  Hopstone program(std::string(kTwoKissPorts) + "B 2\r\nBT flood id\r\n");
  ShellRun run(
      program,
      "--headless --com1 " + flooder.Address() + " --com2 " + radio.path(),
      "</dev/null >stdout 2>stderr");
  ASSERT_TRUE(flooder.Accept());
  ASSERT_TRUE(flooder.WaitForBytes(kTcpParameters));
  // Frames that are not for the station, as fast as the socket takes them.
  std::atomic<bool> flooding{true};
  std::string chunk;
  for (int i = 0; i < 200; ++i) {
    chunk += OnTcp(Frame(0, "APRS", "FLOOD", {"OTHER"}, std::to_string(i)));
  }
  chunk += std::string(2000, '\xC0');
  std::thread flood([&] {
    while (flooding) {
      if (flooder.WaitWritable()) flooder.Write(chunk);
    }
  });
  // The radio's frame is relayed, and the identification goes out, while
  // the flood goes on.
  std::string heard = Frame(0, "APRS", "SRC", {"RELAY"}, "through the flood");
  radio.Write(OnWire(heard));
  EXPECT_TRUE(radio.WaitForBytes(OnWire(RepeatedThroughAlias(heard))));
  EXPECT_TRUE(radio.WaitForBytes("FLOOD ID/"));
  EXPECT_EQ(run.SignalAndWait(SIGTERM, kEndDeadline), 0);
  flooding = false;
  flood.join();
  // The TNC over TCP got KISS frames and nothing between them.
  flooder.Drain();
  const std::string& got = flooder.received();
  EXPECT_EQ(got.rfind(kTcpParameters, 0), 0u);
  EXPECT_EQ(got.find("\xC0\r"), std::string::npos) << ToHex(got);
}

TEST(OutageTest, ClosedStdoutIsNeverTheSerialPort) {
  PtyPort tnc;
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\n");
  ShellRun run(program, "--headless --com1 " + tnc.path(),
               "</dev/null 2>stderr 1>&-");
  std::string startup = kOwnHeader + std::string(kStartupText) + "\r" + "\xC0";
  ASSERT_TRUE(tnc.WaitForBytes(OnWire(startup)));
  EXPECT_EQ(run.SignalAndWait(SIGTERM, kEndDeadline), 0);
  tnc.Drain();
  EXPECT_EQ(tnc.received().rfind(kParameters, 0), 0u);
  EXPECT_EQ(tnc.received().find("READING"), std::string::npos)
      << "monitor text went into the TNC link";
  EXPECT_EQ(tnc.received().find("EXITING"), std::string::npos);
}

TEST(OutageTest, FullLogLosesWholeLinesAndSaysHowManyOnceItIsWritten) {
  PtyPort tnc;
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\nMYALIAS RELAY\r\n");
  const std::string log = program.dir() + "/traffic.log";
  constexpr rlim_t kFull = 4000;  // not a whole number of lines
  ShellRun run(program,
               "--headless --com1 " + tnc.path() + " --log traffic.log",
               "</dev/null >stdout 2>stderr", kFull);
  ASSERT_TRUE(tnc.WaitForBytes(std::string("HOPSTONE project\r\xC0\r")));
  std::string last;
  tnc.Write(RelayedBatch(0, 100, &last));
  ASSERT_TRUE(tnc.WaitForBytes(OnWire(RepeatedThroughAlias(last))));
  ASSERT_TRUE(WaitFor([&] { return FileText(log).size() == kFull; }));
  // The disk has room again: the log goes on, from a fresh line.
  rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  ASSERT_EQ(::prlimit(run.pid(), RLIMIT_FSIZE, &unlimited, nullptr), 0);
  tnc.Write(RelayedBatch(100, 3, &last));
  ASSERT_TRUE(WaitFor([&] {
    return FileText(log).find("OUTA:SRC>APRS,NOCLUE-10*/0:frame 102") !=
           std::string::npos;
  }));
  EXPECT_EQ(run.SignalAndWait(SIGTERM, kEndDeadline), 0);
  std::string text = FileText(log);
  const std::string stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ )";
  std::smatch lost;
  ASSERT_TRUE(std::regex_search(
      text, lost,
      std::regex("\n" + stamp +
                 R"((\d+) lines lost: traffic\.log could not be written: )"
                 R"(File too large\n)")))
      << text.substr(kFull - 200);
  EXPECT_GT(std::stoi(lost[1]), 0);
  // No two lines glued: every line holds one stamp, at its start (the line
  // cut at the full disk is only cut).
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    EXPECT_TRUE(std::regex_search(line, std::regex("^" + stamp))) << line;
    EXPECT_FALSE(std::regex_search(line.substr(1), std::regex(stamp))) << line;
  }
}

TEST(OutageTest, ReportReasonIsEscapedOnStderr) {
  const std::string ini =
      "COMPORTA 1\r\nPORTA 2\r\nBAUDA \x1B]0;owned\x07\x1B[2J\r\n";
  PtyPort tnc;
  {
    Hopstone program(ini);
    ShellRun run(program, "--headless --com1 " + tnc.path(),
                 "</dev/null >stdout 2>stderr");
    // A speed that cannot be is a fault of the configuration.
    EXPECT_EQ(run.WaitForExit(kEndDeadline), kConfigErrorStatus);
    std::string text = FileText(program.dir() + "/stderr");
    EXPECT_EQ(text.find('\x1B'), std::string::npos) << text;
    EXPECT_NE(text.find(R"(speed \x1B]0;OWNED\x07\x1B[2J is not a number)"),
              std::string::npos)
        << text;
  }
  Hopstone program(ini);
  program.Start("--com1 " + tnc.path());
  ASSERT_TRUE(program.WaitForScreen("Press any key to terminate the program."));
  program.SendKeys("x");
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_EQ(program.Stderr().find('\x1B'), std::string::npos)
      << program.Stderr();
  EXPECT_NE(program.Stderr().find(R"(\x1B[2J is not a number)"),
            std::string::npos);
}

TEST(OutageTest, ConsoleWhoseKeyboardHangsUpEndsAsOnSighup) {
  PtyPort tnc;
  auto terminal = std::make_unique<FrozenTerminal>();
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\n");
  // The pty is not the program's controlling terminal, so no SIGHUP comes
  // when it goes away: only the keyboard's hang-up tells.
  ShellRun run(program, "--com1 " + tnc.path(), terminal->Redirections());
  ASSERT_TRUE(tnc.WaitForBytes(std::string("HOPSTONE project\r\xC0\r")));
  ASSERT_TRUE(WaitFor([&] {
    return terminal->Drain().find("initalized") != std::string::npos;
  }));
  terminal.reset();
  EXPECT_EQ(run.WaitForExit(kEndDeadline), 0);
}

}  // namespace
}  // namespace hopstone
