// SPDX-License-Identifier: GPL-2.0-or-later
// The real program end to end: pty pairs as its serial ports, tmux as its
// terminal, bytes checked on the wire and text on the screen.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "app/e2e_station.h"
#include "ax25/address.h"
#include "digi/identity.h"
#include "e2e_harness.h"
#include "fakes.h"
#include "serial/kiss.h"

namespace hopstone {
namespace {

using e2e::Count;
using e2e::Hopstone;
using e2e::PtyPort;

using e2e::Frame;
using e2e::kOwnHeader;
using e2e::kOwnRepeated;
using e2e::kParameters;
using e2e::OnWire;
using e2e::RssKilobytes;

TEST(ProgramTest, KissPortGetsParametersAndStartupFrameAndF10EndsWithZero) {
  PtyPort tnc;
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\nBAUDA 9600\r\n");
  program.Start("--com1 " + tnc.path());
  std::string startup = kOwnHeader + std::string(kStartupText) + "\r" + "\xC0";
  ASSERT_TRUE(tnc.WaitForBytes(kParameters + OnWire(startup)))
      << ToHex(tnc.received());
  EXPECT_EQ(tnc.received().rfind(kParameters, 0), 0u);
  ASSERT_TRUE(program.WaitForScreen("F10 to Exit"));
  ASSERT_TRUE(program.WaitForScreen("Hopstone(BETA v11.5) initalized"));
  std::vector<std::string> rows = program.ScreenRows();
  EXPECT_EQ(rows[1], std::string(80, '-'));
  EXPECT_EQ(rows[23], std::string(80, '-'));
  EXPECT_EQ(rows[24].substr(0, 8), "Command:");
  EXPECT_NE(rows[2].find("initalized"), std::string::npos);
  EXPECT_NE(rows[3].find("OUTA:NOCLUE-10>APRS,/0:HOPSTONE Beta Startup."),
            std::string::npos);
  program.SendKeys("F10");
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(program.Stderr(), "");
}

TEST(ProgramTest, RepeatsReceivedFrameOnEverySubPortWithEscapes) {
  PtyPort tnc;
  Hopstone program("COMPORTA 1\r\nPORTA 22\r\nMYALIAS RELAY\r\nHOLD 30\r\n");
  program.Start("--com1 " + tnc.path());
  ASSERT_TRUE(tnc.WaitForBytes(kParameters));
  ASSERT_TRUE(program.WaitForScreen("initalized"));
  // The information holds C0 and DB, which travel escaped.
  std::string received =
      Frame(0, "APRS", "SRC", {"RELAY"}, std::string("a\xC0z\xDB", 4));
  std::string wire = OnWire(received);
  ASSERT_NE(wire.find("\xDB\xDC"), std::string::npos);
  // The frame arrives in pieces and is handed on once, complete.
  tnc.Write(wire.substr(0, 5));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  tnc.Write(wire.substr(5, 12));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  tnc.Write(wire.substr(17));
  std::string repeated = received;
  repeated.replace(16, 7, kOwnRepeated);
  std::string second = repeated;
  second[1] = '\x10';
  ASSERT_TRUE(tnc.WaitForBytes(OnWire(repeated) + OnWire(second)))
      << ToHex(tnc.received());
  ASSERT_TRUE(program.WaitForScreen("OUTA:SRC>APRS,NOCLUE-10*/1:a"));
  std::string screen = program.Screen();
  EXPECT_NE(screen.find(" IN:SRC>APRS,RELAY/0:a"), std::string::npos) << screen;
  EXPECT_NE(screen.find("OUTA:SRC>APRS,NOCLUE-10*/0:a"), std::string::npos)
      << screen;
  // The same packet again within the hold time is held back.
  tnc.Write(wire);
  ASSERT_TRUE(
      e2e::WaitFor([&] { return Count(program.Screen(), " IN:SRC") == 2; }));
  program.SendKeys("F10");
  EXPECT_EQ(program.WaitForExit(), 0);
  tnc.Drain();
  EXPECT_EQ(Count(tnc.received(), KissEncode(repeated)), 1u);
}

TEST(ProgramTest, TncModeTerminalIsEchoedAndItsLinesGoOutAsFrames) {
  PtyPort terminal;
  PtyPort tnc;
  Hopstone program("COMPORTA 1\r\nPORTA tnc\r\nCOMPORTB 2\r\nPORTB 2\r\n");
  program.Start("--com1 " + terminal.path() + " --com2 " + tnc.path());
  ASSERT_TRUE(tnc.WaitForBytes(kParameters));
  ASSERT_TRUE(terminal.WaitForBytes("HOPSTONE project\n\r"));
  terminal.received().clear();
  terminal.Write("hi\r");
  ASSERT_TRUE(terminal.WaitForBytes("NOCLUE-10>APRS,/0:hi\n\r"));
  EXPECT_EQ(terminal.received(), "hi\r\n\rNOCLUE-10>APRS,/0:hi\n\r");
  ASSERT_TRUE(tnc.WaitForBytes(OnWire(kOwnHeader + "hi\r\xC0")));
  // A typed C0 goes out escaped.
  terminal.Write("x\xC0y\r");
  ASSERT_TRUE(tnc.WaitForBytes(KissEncode(kOwnHeader + "x\xC0y\r\xC0")));
  EXPECT_NE(tnc.received().find("x\xDB\xDCy"), std::string::npos);
  // A frame received on the KISS port reaches the terminal as its monitor line.
  tnc.Write(OnWire(Frame(0, "APRS", "SRC", {}, "status")));
  ASSERT_TRUE(terminal.WaitForBytes("SRC>APRS/0:status\n\r"));
  ASSERT_TRUE(program.WaitForScreen("SERA:NOCLUE-10>APRS,/0:hi"));
  EXPECT_NE(program.Screen().find("OUTB:NOCLUE-10>APRS,/0:hi"),
            std::string::npos);
  program.Type("end");
  program.SendKeys("Enter");
  EXPECT_EQ(program.WaitForExit(), 0);
}

TEST(ProgramTest, MissingConfigurationFileIsReportedUnderInif) {
  Hopstone program("");
  program.Start("");
  ASSERT_TRUE(program.WaitForScreen("Press any key to terminate the program."));
  std::string screen = program.Screen();
  EXPECT_NE(screen.find("Module Id: INIF"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Error Number: 53 (File NOT found)"), std::string::npos)
      << screen;
  EXPECT_FALSE(program.Ended());
  program.SendKeys("x");
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_NE(program.Stderr().find(
                "Module Id: INIF\nError Number: 53 (File NOT found)"),
            std::string::npos)
      << program.Stderr();
}

TEST(ProgramTest, MissingPortAEndsWithItsMessage) {
  Hopstone program("PORTA 2\r\nBAUDA 9600\r\n");  // no COMPORTA
  program.Start("");
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_NE(program.Stderr().find("Port A not defined... aborting program."),
            std::string::npos);
}

TEST(ProgramTest, DeviceHeldByAnotherProgramIsAlreadyOpen) {
  PtyPort tnc;
  Hopstone first("COMPORTA 1\r\nPORTA 2\r\n");
  first.Start("--com1 " + tnc.path());
  ASSERT_TRUE(first.WaitForScreen("initalized"));
  Hopstone second("COMPORTA 1\r\nPORTA 2\r\n");
  second.Start("--com1 " + tnc.path());
  ASSERT_TRUE(second.WaitForScreen("Press any key to terminate the program."));
  EXPECT_NE(second.Screen().find("Module Id: COMM"), std::string::npos);
  EXPECT_NE(second.Screen().find("Error Number: 55 (File already open)"),
            std::string::npos);
  second.SendKeys("x");
  EXPECT_EQ(second.WaitForExit(), 1);
  first.SendKeys("F10");
  EXPECT_EQ(first.WaitForExit(), 0);
}

// The same device as both serial ports is no other program's: the report
// says it is this program's other port, under its own path or a link to it.
TEST(ProgramTest, SameDeviceForBothPortsIsNamedAsSuch) {
  PtyPort tnc;
  Hopstone program(std::string(e2e::kTwoKissPorts));
  ASSERT_EQ(::symlink(tnc.path().c_str(), (program.dir() + "/tnc").c_str()), 0);
  for (const std::string& second : {tnc.path(), std::string("tnc")}) {
    SCOPED_TRACE(second);
    e2e::HeadlessRun run(
        program, "--headless --com1 " + tnc.path() + " --com2 " + second);
    EXPECT_EQ(run.WaitForExit(), 1);
    EXPECT_NE(run.Stderr().find("Error Number: 55 (File already open)\n"
                                "cannot open " +
                                second +
                                " as serial port 2: it is serial port 1 "
                                "already (--com1)\n"),
              std::string::npos)
        << run.Stderr();
    EXPECT_EQ(run.Stderr().find("another program"), std::string::npos);
  }
}

TEST(ProgramTest, SameTcpTncForBothPortsIsRefused) {
  e2e::TcpTnc tnc;
  Hopstone program(std::string(e2e::kTwoKissPorts));
  e2e::HeadlessRun run(program, "--headless --com1 " + tnc.Address() +
                                    " --com2 " + tnc.Address());
  EXPECT_EQ(run.WaitForExit(), 1);
  EXPECT_NE(run.Stderr().find("Error Number: 55 (File already open)\n"
                              "cannot open " +
                              tnc.Address() +
                              " as serial port 2: it is serial port 1 "
                              "already (--com1)\n"),
            std::string::npos)
      << run.Stderr();
}

TEST(ProgramTest, CommandLineOptions) {
  std::string binary = std::string(HOPSTONE_BINARY_DIR) + "/hopstone";
  std::string version = e2e::RunCommand(binary + " --version");
  EXPECT_EQ(version.substr(0, version.find('\n') + 1), "hopstone 11.5.0\n");
  EXPECT_NE(version.find("\nHopstone(BETA v11.5)\n"), std::string::npos);
  EXPECT_NE(version.find("GPL-2.0-or-later"), std::string::npos);
  std::string help = e2e::RunCommand(binary + " --help");
  for (const char* option :
       {"--com1 DEVICE", "--com2 DEVICE", "--headless", "--log FILE",
        "--metrics FILE", "SIGUSR1", "tcp:HOST:PORT"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // Help and version that cannot be written are no success.
  for (const char* option : {"--help", "--version"}) {
    EXPECT_EQ(e2e::RunCommand(binary + " " + option +
                              " >/dev/full 2>/dev/null; echo $?"),
              "1\n")
        << option;
  }
}

// A wrong command line is one line that says what is wrong and where to
// look, exit status 2; headless, as the service runs it, 78, which the unit
// does not restart on.
TEST(ProgramTest, AWrongCommandLineSaysWhatInOneLine) {
  std::string binary = std::string(HOPSTONE_BINARY_DIR) + "/hopstone";
  struct Case {
    const char* arguments;
    const char* told;
  };
  for (const Case& c : {
           Case{"--bogus", "unknown option '--bogus'"},
           Case{"extra", "unknown option 'extra'"},
           Case{"--com1", "missing value after '--com1'"},
           Case{"--log", "missing value after '--log'"},
           Case{"--metrics", "missing value after '--metrics'"},
           Case{"--com1 ''", "missing value after '--com1'"},
           Case{"--step 2", "--step goes only with --explain"},
           Case{"--check --step 2", "--step goes only with --explain"},
           Case{"--strict", "--strict goes only with --check"},
           Case{"--explain --strict", "--strict goes only with --check"},
           Case{"--explain --step x",
                "not a number of seconds from 0 to 3600 after '--step'"},
           // Decimal only: not hex, not an exponent.
           Case{"--explain --step 0x10",
                "not a number of seconds from 0 to 3600 after '--step'"},
           Case{"--explain --step 1e3",
                "not a number of seconds from 0 to 3600 after '--step'"},
           Case{"--explain --step ' 5'",
                "not a number of seconds from 0 to 3600 after '--step'"},
           // The file of frames before an option is not the option.
           Case{"--explain frames.txt --step x",
                "not a number of seconds from 0 to 3600 after '--step'"},
           Case{"--explain - --bogus", "unknown option '--bogus'"},
           Case{"--explain frames.txt --com1 ''",
                "missing value after '--com1'"},
           Case{"--explain - --log", "missing value after '--log'"},
           Case{"--check --explain", "--check and --explain go one at a time"},
           // A file written over another that the station uses.
           Case{"--metrics HOPSTONE.INI",
                "--metrics names the configuration file 'HOPSTONE.INI'"},
           Case{"--config a.ini --log a.ini",
                "--log names the configuration file 'a.ini'"},
           Case{"--log x --metrics x", "--log and --metrics name one file 'x'"},
           Case{"--com1 tcp:localhost:0",
                "not a TCP port from 1 to 65535 in 'tcp:localhost:0'"},
           // The port is fine: the host is missing.
           Case{"--com2 tcp::80", "no host in 'tcp::80'"},
           Case{"--com1 'tcp:[]:80'", "no host in 'tcp:[]:80'"},
       }) {
    SCOPED_TRACE(c.arguments);
    std::string expected = "hopstone: " + std::string(c.told) +
                           "\nTry 'hopstone --help'.\nstatus ";
    for (const auto& [headless, status] :
         {std::pair{"", "2"}, std::pair{"--headless ", "78"}}) {
      std::string command = binary + " " + headless + c.arguments +
                            " </dev/null 2>&1 >/dev/null; echo \"status $?\"";
      EXPECT_EQ(e2e::RunCommand(command), expected + status + "\n") << command;
    }
  }
}

TEST(ProgramTest, TcpPortOutsideItsRangeIsAUsageError) {
  std::string binary = std::string(HOPSTONE_BINARY_DIR) + "/hopstone";
  for (const char* device :
       {"tcp:localhost:0", "tcp:localhost:65536", "tcp:localhost:http",
        "tcp:localhost:", "tcp:localhost", "tcp:[::1]:99999", "tcp::8001",
        "tcp:[]:8001"}) {
    std::string command =
        binary + " --com1 '" + device + "' </dev/null 2>/dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2) << device;
  }
}

TEST(ProgramTest, ByteOrderMarkBeforeTheFirstLineIsSkipped) {
  PtyPort tnc;
  Hopstone program("\xEF\xBB\xBFMYCALL N0CALL-3\r\nCOMPORTA 1\r\nPORTA 2\r\n");
  program.Start("--com1 " + tnc.path());
  ASSERT_TRUE(program.WaitForScreen("initalized"));
  EXPECT_NE(program.Screen().find("OUTA:N0CALL-3>APRS"), std::string::npos)
      << program.Screen();
  program.SendKeys("F10");
  EXPECT_EQ(program.WaitForExit(), 0);
}

TEST(ProgramTest, OwnTerminalIsRefusedAsASerialPort) {
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\n");
  program.Start("--com1 \"$(tty)\"");
  ASSERT_TRUE(program.WaitForScreen("Error Number: 68 (Device unavailable)"))
      << program.Screen();
  program.SendKeys("x");
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_NE(program.Stderr().find("it is the program's own terminal"),
            std::string::npos)
      << program.Stderr();
}

TEST(ProgramTest, UnreachableTcpTncIsUnavailable) {
  // Nothing listens on port 1 of the loopback address.
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\n");
  program.Start("--com1 tcp:127.0.0.1:1");
  ASSERT_TRUE(program.WaitForScreen("Error Number: 68 (Device unavailable)"));
  EXPECT_NE(program.Screen().find("Module Id: COMM"), std::string::npos);
}

// The terminal goes away (its pty's master closes) while the fatal report
// waits for a key and while the station runs: the program ends at once, with
// the report's status or as SIGHUP ends it, tells the loss on stderr, and
// does not spin meanwhile.
TEST(ProgramTest, ATerminalThatGoesAwayEndsTheProgram) {
  struct Case {
    const char* shown;
    int status;
  };
  for (const Case& c : {Case{"Press any key", 1}, Case{"initalized", 0}}) {
    SCOPED_TRACE(c.shown);
    PtyPort tnc;
    Hopstone dir("COMPORTA 1\r\nPORTA 2\r\n");
    std::string com1 = c.status == 1 ? "tcp:127.0.0.1:1" : tnc.path();
    RawPty terminal = OpenRawPty();
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(::ioctl(terminal.master, TIOCSWINSZ, &size), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      // The pty is the program's controlling terminal, as a session's is.
      ::setsid();
      int slave = ::open(terminal.slave_path.c_str(), O_RDWR);
      ::ioctl(slave, TIOCSCTTY, 0);
      int err = ::open((dir.dir() + "/stderr").c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (::chdir(dir.dir().c_str()) != 0 || slave < 0 || err < 0) _exit(127);
      ::dup2(slave, 0);
      ::dup2(slave, 1);
      ::dup2(err, 2);
      ::setenv("TERM", "xterm", 1);
      ::execl(dir.program().c_str(), "hopstone", "--com1", com1.c_str(),
              static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    ::close(terminal.slave);
    std::string screen;
    EXPECT_TRUE(e2e::WaitFor([&] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(terminal.master, buffer, sizeof buffer)) > 0)
        screen.append(buffer, static_cast<size_t>(n));
      return screen.find(c.shown) != std::string::npos;
    }));
    ::close(terminal.master);
    int status = -1;
    rusage usage{};
    bool ended = e2e::WaitFor(
        [&] { return ::wait4(pid, &status, WNOHANG, &usage) == pid; });
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
    }
    EXPECT_TRUE(ended) << "still running after its terminal went away";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    // Far more than the start and the end take: a loop would take it all.
    double cpu =
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) /
            1e6;
    EXPECT_LT(cpu, 2.0);
    EXPECT_NE(dir.Stderr().find("hopstone: the terminal went away"),
              std::string::npos)
        << dir.Stderr();
  }
}

std::string TmuxAlternateScreen(Hopstone& program) {
  return program.PaneFormat("#{alternate_on}");
}

TEST(ProgramTest, StopSignalsEndLikeF10) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    PtyPort tnc;
    Hopstone program("COMPORTA 1\r\nPORTA 2\r\n");
    program.Start("--com1 " + tnc.path());
    ASSERT_TRUE(program.WaitForScreen("initalized"));
    ASSERT_EQ(TmuxAlternateScreen(program), "1");
    int pid = program.Pid();
    ASSERT_GT(pid, 0);
    ::kill(pid, signal_number);
    EXPECT_EQ(program.WaitForExit(), 0) << signal_number;
    EXPECT_EQ(TmuxAlternateScreen(program), "0") << "terminal not restored";
  }
}

// A USB adapter unplugged and plugged in again: the device behind its
// by-id link fails, and later a new one stands behind the same link.
TEST(ProgramTest, SerialDeviceThatFailsIsOpenedAgainByItsPath) {
  auto tnc = std::make_unique<PtyPort>();
  PtyPort radio;
  Hopstone program(
      "COMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB 2\r\nMYALIAS RELAY\r\n");
  const std::string link = program.dir() + "/ttyUSB0";
  ASSERT_EQ(::symlink(tnc->path().c_str(), link.c_str()), 0);
  program.Start("--com1 " + link + " --com2 " + radio.path());
  ASSERT_TRUE(tnc->WaitForBytes(kParameters));
  ASSERT_TRUE(program.WaitForScreen("initalized"));
  tnc.reset();
  ASSERT_TRUE(program.WaitForScreen(link + " lost (")) << program.Screen();
  EXPECT_NE(program.Screen().find("retrying every 5 s"), std::string::npos);

  // The other port goes on; what port A would get is dropped and counted.
  std::string heard = Frame(0, "APRS", "SRC", {"RELAY"}, "while away");
  radio.Write(OnWire(heard));
  ASSERT_TRUE(radio.WaitForBytes(OnWire(e2e::RepeatedThroughAlias(heard))));

  PtyPort replacement;
  ASSERT_EQ(::unlink(link.c_str()), 0);
  ASSERT_EQ(::symlink(replacement.path().c_str(), link.c_str()), 0);
  ASSERT_TRUE(replacement.WaitForBytes(kParameters));
  EXPECT_EQ(replacement.received().rfind(kParameters, 0), 0u);
  ASSERT_TRUE(program.WaitForScreen(" back, 1 frame dropped meanwhile"))
      << program.Screen();
  std::string again = Frame(0, "APRS", "SRC", {"RELAY"}, "back again");
  replacement.Write(OnWire(again));
  ASSERT_TRUE(
      replacement.WaitForBytes(OnWire(e2e::RepeatedThroughAlias(again))));
  EXPECT_EQ(program.Screen().find("Press any key"), std::string::npos);
  EXPECT_FALSE(program.Ended());
  program.SendKeys("F10");
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(program.Stderr(), "");
}

// A software TNC's pty that ended: its number must not pass to the next
// pty made (a login terminal, say), which opening the path again would take
// over, set to raw and fill with KISS frames.
TEST(ProgramTest, PtyThatEndedKeepsItsNumberFromOtherPtys) {
  auto tnc = std::make_unique<PtyPort>();
  const std::string path = tnc->path();
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\n");
  program.Start("--com1 " + path);
  ASSERT_TRUE(tnc->WaitForBytes(kParameters));
  tnc.reset();
  ASSERT_TRUE(program.WaitForScreen(path + " lost (")) << program.Screen();
  // The lowest free number goes to the next pty.
  std::vector<std::unique_ptr<PtyPort>> terminals;
  for (int i = 0; i < 8; ++i) {
    terminals.push_back(std::make_unique<PtyPort>());
    EXPECT_NE(terminals.back()->path(), path);
  }
  program.SendKeys("F10");
  EXPECT_EQ(program.WaitForExit(), 0);
}

TEST(ProgramTest, GarbageWithoutFendDoesNotGrowMemory) {
  PtyPort tnc;
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\nMYALIAS RELAY\r\n");
  program.Start("--com1 " + tnc.path());
  ASSERT_TRUE(program.WaitForScreen("initalized"));
  int pid = program.Pid();
  long before = RssKilobytes(pid);
  std::string garbage(64 * 1024, '\x55');
  for (int i = 0; i < 160; ++i) tnc.Write(garbage);  // 10 MiB without a FEND
  std::string frame = Frame(0, "APRS", "SRC", {"RELAY"}, "after");
  tnc.Write(OnWire(frame));
  ASSERT_TRUE(program.WaitForScreen("OUTA:SRC>APRS,NOCLUE-10*/0:after"));
  EXPECT_LT(RssKilobytes(pid) - before, 1024) << "RSS grew from " << before;
  // The garbage is dropped whole: the first FEND after it starts the frame.
  EXPECT_EQ(Count(program.Screen(), " IN:"), 1u);
}

TEST(ProgramTest, TerminalThatNeverSendsCrMakesFramesAtTheLineLimit) {
  PtyPort terminal;
  PtyPort tnc;
  Hopstone program("COMPORTA 1\r\nPORTA TNC\r\nCOMPORTB 2\r\nPORTB 2\r\n");
  program.Start("--com1 " + terminal.path() + " --com2 " + tnc.path());
  // Everything before the typed bytes: the parameters and the start-up frame.
  ASSERT_TRUE(tnc.WaitForBytes(std::string("HOPSTONE project\r\xC0\r")));
  tnc.received().clear();
  std::string typed;
  for (int i = 0; i < 1000; ++i)
    typed.push_back(static_cast<char>('a' + i % 26));
  terminal.Write(typed);
  // 1000 bytes give three frames of 256; the rest waits for its line end.
  ASSERT_TRUE(
      tnc.WaitForBytes(OnWire(kOwnHeader + typed.substr(512, 256) + "\xC0")));
  terminal.Write("\r");
  ASSERT_TRUE(
      tnc.WaitForBytes(OnWire(kOwnHeader + typed.substr(768) + "\r\xC0")));
  EXPECT_EQ(tnc.received(),
            OnWire(kOwnHeader + typed.substr(0, 256) + "\xC0") +
                OnWire(kOwnHeader + typed.substr(256, 256) + "\xC0") +
                OnWire(kOwnHeader + typed.substr(512, 256) + "\xC0") +
                OnWire(kOwnHeader + typed.substr(768) + "\r\xC0"));
}

}  // namespace
}  // namespace hopstone
