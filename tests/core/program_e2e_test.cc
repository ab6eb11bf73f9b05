// The real program end to end: pty pairs as its serial ports, tmux as its
// terminal, bytes checked on the wire and text on the screen.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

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

// Each of the three commands stands between two C0 bytes with a carriage return after it, the same
// form OnWire gives to frames. Tests wait for these bytes to know that the port is open and set
// up.
const std::string kParameters =
    Hex("C0 01 32 C0 0D C0 02 3F C0 0D C0 03 0A C0 0D");
// The station's own call as the default configuration gives it.
const std::string kOwnRepeated = Hex("9C 9E 86 98 AA 8A F5");

// The head of the frames the default station sends itself (empty BP).
const std::string kOwnHeader =
    Hex("C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 74 40 40 40 40 40 40 61 "
        "03 F0");

// A held KISS frame: sub-port, destination, source, digipeaters ("*" for
// repeated), information.
std::string Frame(int sub_port, const std::string& destination,
                  const std::string& source,
                  const std::vector<std::string>& path,
                  const std::string& info) {
  // The frame is built without escapes; OnWire adds them. Its fixed layout lets tests patch it by
  // position: FEND at 0, type byte at 1, destination at 2, source at 9, first digipeater at 16.
  std::string frame;
  frame.push_back(kFend);
  // The sub-port goes into the upper four bits and the lower four stay 0, the KISS command for
  // data. Sub-port 3 gives 30 hex.
  frame.push_back(static_cast<char>(sub_port << 4));
  frame += EncodeCallsign(destination);
  frame += EncodeCallsign(source);
  // Taken by value, because the star is removed from the name before it is encoded.
  for (std::string digi : path) {
    bool repeated = !digi.empty() && digi.back() == '*';
    if (repeated) digi.pop_back();
    frame += EncodeCallsign(digi);
    // The top bit of an address's last byte marks a digipeater that has already repeated the
    // frame.
    if (repeated) frame.back() = static_cast<char>(frame.back() | 0x80);
  }
  // In AX.25 the low bit of an address's last byte ends the address field. It is set after the
  // loop, so it falls on the last digipeater, or on the source if the path is empty.
  frame.back() = static_cast<char>(frame.back() | 0x01);
  frame += "\x03\xF0" + info;
  frame.push_back(kFend);
  return frame;
}

std::string OnWire(const std::string& frame) {
  // The carriage return follows the closing FEND and so lies outside the KISS frame, but the
  // program sends it after each one and exact comparisons must include it.
  return KissEncode(frame) + "\r";
}

TEST(ProgramTest, KissPortGetsParametersAndStartupFrameAndF10EndsWithZero) {
  PtyPort tnc;
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\nBAUDA 9600\r\n");
  program.Start("--com1 " + tnc.path());
  // The information ends with its own carriage return before the closing C0, and OnWire adds
  // another one after it.
  std::string startup = kOwnHeader + std::string(kStartupText) + "\r" + "\xC0";
  ASSERT_TRUE(tnc.WaitForBytes(kParameters + OnWire(startup)))
      << ToHex(tnc.received());
  // Searching backwards from position 0 can match only at the very start, so this shows that
  // nothing was sent before the parameters.
  EXPECT_EQ(tnc.received().rfind(kParameters, 0), 0u);
  ASSERT_TRUE(program.WaitForScreen("F10 to Exit"));
  ASSERT_TRUE(program.WaitForScreen("Hopstone(BETA v11.5) initalized"));
  // Indexes count from 0 while screen rows count from 1: rows[1] is the upper rule in row 2, and
  // rows[2] is the first row of the monitor region.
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
  // Makes sure that the test frame really contains an escape, without which the rest would prove
  // nothing about escaping.
  ASSERT_NE(wire.find("\xDB\xDC"), std::string::npos);
  // The frame arrives in pieces and is handed on once, complete.
  tnc.Write(wire.substr(0, 5));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  tnc.Write(wire.substr(5, 12));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  tnc.Write(wire.substr(17));
  std::string repeated = received;
  // One FEND, one type byte and two addresses of seven bytes come before the first digipeater, so
  // its address is at 16. The station puts its own call, marked as repeated, in place of the
  // alias.
  repeated.replace(16, 7, kOwnRepeated);
  std::string second = repeated;
  // The copy for sub-port 1 differs only in the type byte, 10 hex instead of 00.
  second[1] = '\x10';
  ASSERT_TRUE(tnc.WaitForBytes(OnWire(repeated) + OnWire(second)))
      << ToHex(tnc.received());
  // This line belongs to the last transmission, so the input line and the one for sub-port 0 are
  // already on the screen when it is read below.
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
  // Collects what was still under way after the program has ended. Counting earlier could miss a
  // late second copy. The count covers sub-port 0 only, so the expected number is one.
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
  // Drops the start-up text, so the exact comparison below covers only the answer to the typed
  // line: the echo, a line break and the monitor line.
  terminal.received().clear();
  terminal.Write("hi\r");
  ASSERT_TRUE(terminal.WaitForBytes("NOCLUE-10>APRS,/0:hi\n\r"));
  EXPECT_EQ(terminal.received(), "hi\r\n\rNOCLUE-10>APRS,/0:hi\n\r");
  ASSERT_TRUE(tnc.WaitForBytes(OnWire(kOwnHeader + "hi\r\xC0")));
  // A typed C0 goes out escaped.
  terminal.Write("x\xC0y\r");
  // Waits for the encoded form without the final carriage return; the next check then looks for
  // the escape pair itself.
  ASSERT_TRUE(tnc.WaitForBytes(KissEncode(kOwnHeader + "x\xC0y\r\xC0")));
  EXPECT_NE(tnc.received().find("x\xDB\xDCy"), std::string::npos);
  // A frame received on the KISS port reaches the terminal as its monitor line.
  tnc.Write(OnWire(Frame(0, "APRS", "SRC", {}, "status")));
  ASSERT_TRUE(terminal.WaitForBytes("SRC>APRS/0:status\n\r"));
  ASSERT_TRUE(program.WaitForScreen("SERA:NOCLUE-10>APRS,/0:hi"));
  EXPECT_NE(program.Screen().find("OUTB:NOCLUE-10>APRS,/0:hi"),
            std::string::npos);
  // The second way to end the program: a typed command, here in small letters, gives the same exit
  // status 0 as F10.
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
  // The report must stay readable until a key is pressed, so the program may not have ended yet.
  EXPECT_FALSE(program.Ended());
  program.SendKeys("x");
  EXPECT_EQ(program.WaitForExit(), 1);
  // The same report also goes to standard error, where it can still be read once the full-screen
  // display is gone.
  EXPECT_NE(program.Stderr().find(
                "Module Id: INIF\nError Number: 53 (File NOT found)"),
            std::string::npos)
      << program.Stderr();
}

TEST(ProgramTest, MissingPortAEndsWithItsMessage) {
  Hopstone program("PORTA 2\r\nBAUDA 9600\r\n");  // no COMPORTA
  program.Start("");
  // No key is sent here: this message ends the program at once, unlike the error reports that wait
  // for one.
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_NE(program.Stderr().find("Port A not defined... aborting program."),
            std::string::npos);
}

TEST(ProgramTest, DeviceHeldByAnotherProgramIsAlreadyOpen) {
  PtyPort tnc;
  Hopstone first("COMPORTA 1\r\nPORTA 2\r\n");
  first.Start("--com1 " + tnc.path());
  // The second program may start only when the first has surely opened the device; otherwise
  // either of them could be the one refused.
  ASSERT_TRUE(first.WaitForScreen("initalized"));
  Hopstone second("COMPORTA 1\r\nPORTA 2\r\n");
  second.Start("--com1 " + tnc.path());
  ASSERT_TRUE(second.WaitForScreen("Press any key to terminate the program."));
  EXPECT_NE(second.Screen().find("Module Id: COMM"), std::string::npos);
  EXPECT_NE(second.Screen().find("Error Number: 55 (File already open)"),
            std::string::npos);
  second.SendKeys("x");
  EXPECT_EQ(second.WaitForExit(), 1);
  // The refused attempt must not disturb the first program, which still ends normally.
  first.SendKeys("F10");
  EXPECT_EQ(first.WaitForExit(), 0);
}

TEST(ProgramTest, CommandLineOptions) {
  std::string binary = std::string(HOPSTONE_BINARY_DIR) + "/hopstone";
  EXPECT_EQ(e2e::RunCommand(binary + " --version"), "Hopstone(BETA v11.5)\n");
  EXPECT_NE(e2e::RunCommand(binary + " --help").find("--com1 DEVICE"),
            std::string::npos);
  // std::system returns a wait status, so the exit code has to be taken out of it. An unknown
  // option, an option without its value and an extra argument all end with 2.
  EXPECT_EQ(WEXITSTATUS(std::system((binary + " --bogus 2>/dev/null").c_str())),
            2);
  EXPECT_EQ(WEXITSTATUS(std::system((binary + " --com1 2>/dev/null").c_str())),
            2);
  EXPECT_EQ(WEXITSTATUS(std::system((binary + " extra 2>/dev/null").c_str())),
            2);
}

// A KISS TNC that listens on a loopback TCP port, as software TNCs do.
class TcpTnc {
 public:
  // The port is left at 0, so the kernel picks a free one and getsockname reads it back. Listening
  // starts here, so the program can connect before the test calls Accept.
  TcpTnc() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~TcpTnc() {
    Close();
    ::close(listener_);
  }
  int port() const { return port_; }
  // Waits up to 20 seconds, so a program that never connects fails the test instead of hanging it.
  // The connection is non-blocking because WaitForBytes reads until nothing is left.
  bool Accept() {
    pollfd wait{listener_, POLLIN, 0};
    if (::poll(&wait, 1, 20000) != 1) return false;
    connection_ =
        ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return connection_ >= 0;
  }
  void Write(const std::string& bytes) {
    ::send(connection_, bytes.data(), bytes.size(), 0);
  }
  // Each attempt takes all bytes that have arrived and adds them to received_. Nothing is removed,
  // so text that came in several pieces, or before the call, is found too.
  bool WaitForBytes(const std::string& bytes) {
    return e2e::WaitFor([&] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::recv(connection_, buffer, sizeof buffer, 0)) > 0) {
        received_.append(buffer, static_cast<size_t>(n));
      }
      return received_.find(bytes) != std::string::npos;
    });
  }
  // Resetting the descriptor to -1 lets a test hang up early without the destructor closing the
  // same number again.
  void Close() {
    if (connection_ >= 0) ::close(connection_);
    connection_ = -1;
  }

 private:
  int listener_ = -1;
  int connection_ = -1;
  int port_ = 0;
  std::string received_;
};

TEST(ProgramTest, KissTncOverTcp) {
  TcpTnc tnc;
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\nMYALIAS RELAY\r\n");
  program.Start("--com1 tcp:127.0.0.1:" + std::to_string(tnc.port()));
  ASSERT_TRUE(tnc.Accept());
  ASSERT_TRUE(tnc.WaitForBytes(kParameters));
  std::string received = Frame(3, "APRS", "SRC", {"RELAY"}, "over tcp");
  tnc.Write(OnWire(received));
  std::string repeated = received;
  repeated.replace(16, 7, kOwnRepeated);
  // The frame came in on sub-port 3, but with PORTA 2 it goes out on sub-port 0, so the expected
  // type byte is 0.
  repeated[1] = '\0';
  ASSERT_TRUE(tnc.WaitForBytes(OnWire(repeated)));
  // The TNC going away ends the program as a device that went away.
  tnc.Close();
  ASSERT_TRUE(program.WaitForScreen("Error Number: 57 (Device I/O error)"));
  EXPECT_NE(program.Screen().find("Module Id: AINT"), std::string::npos);
  program.SendKeys("x");
  EXPECT_EQ(program.WaitForExit(), 1);
}

TEST(ProgramTest, UnreachableTcpTncIsUnavailable) {
  // Nothing listens on port 1 of the loopback address.
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\n");
  program.Start("--com1 tcp:127.0.0.1:1");
  ASSERT_TRUE(program.WaitForScreen("Error Number: 68 (Device unavailable)"));
  EXPECT_NE(program.Screen().find("Module Id: COMM"), std::string::npos);
}

// Under a supervisor there is no terminal: the program repeats frames all
// the same, ends at once after a fatal error and ends with 0 on SIGTERM.
TEST(ProgramTest, RunsWithoutTerminal) {
  PtyPort tnc;
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\nMYALIAS RELAY\r\n");
  // The shell is replaced through exec, so the pid from fork is the program's own: SIGTERM reaches
  // it directly and waitpid returns its status, not a shell's.
  std::string command = "cd '" + program.dir() + "' && exec '" +
                        std::string(HOPSTONE_BINARY_DIR) +
                        "/hopstone' --com1 " + tnc.path() +
                        " </dev/null >/dev/null 2>stderr";
  pid_t pid = ::fork();
  // If the shell cannot be started, _exit ends the child at once, without running the test
  // program's exit handlers a second time.
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The end of the start-up frame shows that the port is in use. Only then is a frame sent.
  ASSERT_TRUE(tnc.WaitForBytes(std::string("HOPSTONE project\r\xC0\r")));
  std::string received = Frame(0, "APRS", "SRC", {"RELAY"}, "headless");
  tnc.Write(OnWire(received));
  std::string repeated = received;
  repeated.replace(16, 7, kOwnRepeated);
  ASSERT_TRUE(tnc.WaitForBytes(OnWire(repeated)));
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A normal exit is required: a program killed by the signal's default action would also be gone,
  // but WIFEXITED would be false.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // A fatal error does not wait for a key that cannot come.
  std::string missing = "cd '" + program.dir() + "' && rm HOPSTONE.INI && '" +
                        std::string(HOPSTONE_BINARY_DIR) +
                        "/hopstone' </dev/null 2>&1 >/dev/null";
  // The command sends standard error to the pipe before it discards standard output, so only the
  // report is captured. It has a third line here with the file name and the system's reason.
  EXPECT_EQ(e2e::RunCommand(missing),
            "Module Id: INIF\nError Number: 53 (File NOT found)\n"
            "cannot open HOPSTONE.INI: No such file or directory\n");
}

// Gives "1" while a full-screen program uses the terminal's alternate screen and "0" once the
// normal screen is back. Tests use it to see whether the terminal was restored.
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
    // Must hold before kill is called: a pid of 0 or below addresses whole groups of processes,
    // the test's own among them.
    ASSERT_GT(pid, 0);
    ::kill(pid, signal_number);
    EXPECT_EQ(program.WaitForExit(), 0) << signal_number;
    EXPECT_EQ(TmuxAlternateScreen(program), "0") << "terminal not restored";
  }
}

TEST(ProgramTest, DeviceGoneEndsInTheReportUnderTheReceiveStage) {
  PtyPort tnc;
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\n");
  program.Start("--com1 " + tnc.path());
  ASSERT_TRUE(program.WaitForScreen("initalized"));
  tnc.CloseSlave();
  // Closing the master side hangs up the terminal the program has open, much as pulling out a
  // serial adapter would. The program reports this as error 57.
  tnc.CloseMaster();
  ASSERT_TRUE(program.WaitForScreen("Press any key to terminate the program."))
      << program.Screen();
  std::vector<std::string> rows = program.ScreenRows();
  EXPECT_EQ(rows[1],
            std::string(80, '-'));  // the frame stays around the report
  EXPECT_NE(program.Screen().find("Module Id: AINT"), std::string::npos);
  EXPECT_NE(program.Screen().find("Error Number: 57 (Device I/O error)"),
            std::string::npos);
  program.SendKeys("Enter");
  EXPECT_EQ(program.WaitForExit(), 1);
  // After a fatal error, too, the terminal must be back on its normal screen.
  EXPECT_EQ(TmuxAlternateScreen(program), "0");
  EXPECT_NE(program.Stderr().find(
                "Module Id: AINT\nError Number: 57 (Device I/O error)"),
            std::string::npos);
}

// Reads the resident memory from the kernel's status file. The label "VmRSS:" has six characters,
// and atol skips the blanks after it and stops at the unit. Without such a line the result is -1.
long RssKilobytes(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

TEST(ProgramTest, GarbageWithoutFendDoesNotGrowMemory) {
  PtyPort tnc;
  Hopstone program("COMPORTA 1\r\nPORTA 2\r\nMYALIAS RELAY\r\n");
  program.Start("--com1 " + tnc.path());
  ASSERT_TRUE(program.WaitForScreen("initalized"));
  int pid = program.Pid();
  // Measured only after start-up, so that memory taken while starting does not count as growth.
  long before = RssKilobytes(pid);
  std::string garbage(64 * 1024, '\x55');
  for (int i = 0; i < 160; ++i) tnc.Write(garbage);  // 10 MiB without a FEND
  std::string frame = Frame(0, "APRS", "SRC", {"RELAY"}, "after");
  tnc.Write(OnWire(frame));
  // Bytes arrive in order, so once this frame is shown all the garbage before it has been read and
  // the memory can be measured.
  ASSERT_TRUE(program.WaitForScreen("OUTA:SRC>APRS,NOCLUE-10*/0:after"));
  // The limit of 1024 kB is a tenth of what was sent, so a buffer that kept all the input would go
  // far beyond it.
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
  // Removes the start-up bytes, so the last comparison can demand the exact stream.
  tnc.received().clear();
  std::string typed;
  // The alphabet repeats every 26 bytes, and 256 is no multiple of 26. The frames therefore begin
  // with different letters, and a swapped or repeated one would show.
  for (int i = 0; i < 1000; ++i)
    typed.push_back(static_cast<char>('a' + i % 26));
  terminal.Write(typed);
  // 1000 bytes give three frames of 256; the rest waits for its line end.
  ASSERT_TRUE(
      tnc.WaitForBytes(OnWire(kOwnHeader + typed.substr(512, 256) + "\xC0")));
  // After three frames of 256 bytes, 232 of the 1000 are still waiting. The carriage return sends
  // them and becomes part of the information, while the frames cut at the limit have none.
  terminal.Write("\r");
  ASSERT_TRUE(
      tnc.WaitForBytes(OnWire(kOwnHeader + typed.substr(768) + "\r\xC0")));
  // Compares everything sent since the clear, so a lost, doubled or additional frame fails here
  // even if the waits above succeeded.
  EXPECT_EQ(tnc.received(),
            OnWire(kOwnHeader + typed.substr(0, 256) + "\xC0") +
                OnWire(kOwnHeader + typed.substr(256, 256) + "\xC0") +
                OnWire(kOwnHeader + typed.substr(512, 256) + "\xC0") +
                OnWire(kOwnHeader + typed.substr(768) + "\r\xC0"));
}

}  // namespace
}  // namespace hopstone
