// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration from another file, the check and the explainer, run as
// an operator runs them: the real program, its exit status, stdout and
// stderr.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/e2e_station.h"
#include "e2e_harness.h"

namespace hopstone {
namespace {

using e2e::HeadlessRun;
using e2e::Hopstone;
using e2e::PtyPort;

constexpr char kStation[] =
    "MYCALL RIGHT-1\r\nMYALIAS RELAY\r\nHOLD 30\r\nCOMPORTA 1\r\nPORTA 2\r\n";

TEST(ConfigOptionTest, TheStationRunsOnAFileElsewhere) {
  // The working directory's own file is not the one read.
  Hopstone program("MYCALL WRONG\r\nCOMPORTA 1\r\nPORTA 2\r\n");
  ::mkdir((program.dir() + "/etc").c_str(), 0755);
  std::ofstream(program.dir() + "/etc/station.ini") << kStation;
  PtyPort tnc;
  HeadlessRun run(program,
                  "--headless --config etc/station.ini --com1 " + tnc.path());
  ASSERT_TRUE(run.WaitForStdout("initalized")) << run.Stdout();
  EXPECT_NE(run.Stdout().find("     MYCALL RIGHT-1\n"), std::string::npos);
  EXPECT_EQ(run.Stdout().find("WRONG"), std::string::npos);
  EXPECT_EQ(run.SignalAndWait(SIGTERM), 0);
}

// Headless, a fault of the configuration ends with status 78, which the
// unit does not restart on; a device that is not there is no such fault, and
// ends with 1, to be tried again.
TEST(ConfigOptionTest, EveryFaultNamesTheFile) {
  Hopstone program("");
  std::ofstream(program.dir() + "/bad.ini") << kStation << "MAXHOPS 0\r\n";
  std::ofstream(program.dir() + "/baud.ini") << kStation << "BAUDA 9601\r\n";
  std::ofstream(program.dir() + "/noport.ini") << "MYCALL RIGHT-1\r\n";
  std::ofstream(program.dir() + "/good.ini") << kStation;
  // The wrong file (a log, a disk image) is refused before it is read.
  std::ofstream(program.dir() + "/huge.ini") << kStation;
  ASSERT_EQ(::truncate((program.dir() + "/huge.ini").c_str(), 1 << 30), 0);
  struct Case {
    std::string arguments;
    int exit_status;
    std::string told;
  };
  const std::vector<Case> cases = {
      {"--com1 /dev/null --config none/station.ini", 78,
       "Error Number: 53 (File NOT found)\ncannot open none/station.ini: No "
       "such file or directory\n"},
      {"--com1 /dev/null --config bad.ini", 78,
       "Module Id: CALL\nError Number: 5 (Illegal function call)\nbad.ini: "
       "MAXHOPS \"0\" is not allowed"},
      {"--com1 /dev/null --config baud.ini", 78,
       "Error Number: 64 (Bad file name)\n"},
      {"--com1 /dev/null --config noport.ini", 78,
       "Port A not defined... aborting program.\n"},
      {"--com1 /dev/null --config huge.ini", 78,
       "Error Number: 75 (Path/File access error)\ncannot read huge.ini: "
       "larger than 1048576 bytes\n"},
      {"--com1 /dev/none --config good.ini", 1,
       "Module Id: COMM\nError Number: 68 (Device unavailable)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    HeadlessRun run(program, "--headless " + c.arguments);
    EXPECT_EQ(run.WaitForExit(), c.exit_status);
    EXPECT_NE(run.Stderr().find(c.told), std::string::npos) << run.Stderr();
  }
}

// Headless, the start-up echoes the lines that set a key and leaves out the
// comments, so that a start that fails again and again does not fill the
// journal with them; on a console and for --check every line is echoed.
TEST(ConfigOptionTest, HeadlessTheEchoLeavesOutTheComments) {
  Hopstone program(
      "# the station\r\nMYCALL RIGHT-1\r\n; more words\r\n"
      "\r\n comment\r\nNOKEY here\r\nCOMPORTA 1\r\n");
  HeadlessRun run(program, "--headless --com1 /dev/none");
  EXPECT_EQ(run.WaitForExit(), 1);
  EXPECT_EQ(run.Stdout(),
            "READING HOPSTONE.INI FILE\n"
            "     MYCALL RIGHT-1\n"
            "     COMPORTA 1\n"
            "SETTING CALLSIGN\n"
            "     MYCALL RIGHT-1\n"
            "SETTING PATH\n"
            "     BP\n");
  HeadlessRun check(program, "--com1 /dev/none --check");
  EXPECT_EQ(check.WaitForExit(), 0);
  EXPECT_NE(check.Stdout().find("     # the station\n"), std::string::npos);
}

// The configuration by another name, given as the metrics file, is refused
// before anything is written over it.
TEST(ConfigOptionTest, NothingIsWrittenOverTheConfiguration) {
  Hopstone program(kStation);
  HeadlessRun run(program,
                  "--headless --com1 /dev/null --metrics ./HOPSTONE.INI");
  EXPECT_EQ(run.WaitForExit(), 78);
  EXPECT_EQ(run.Stderr(),
            "hopstone: --metrics names the configuration file "
            "'./HOPSTONE.INI'\nTry 'hopstone --help'.\n");
  EXPECT_EQ(e2e::FileText(program.dir() + "/HOPSTONE.INI"), kStation);
}

// A file name with a line end in it stays on its line of the report: the
// line end is written as \x0A like any other byte a terminal would obey.
TEST(ConfigOptionTest, AFileNameWithALineEndStaysOnItsLine) {
  Hopstone program("");
  const std::string name = "new\nline.ini";
  const std::string shown = "new\\x0Aline.ini";
  struct Case {
    std::string arguments;
    int exit_status;
    std::string err;
  };
  // Headless, a fault of the configuration is status 78.
  const std::vector<Case> cases = {
      {"--headless --com1 /dev/null --config '" + name + "'", 78,
       "Error Number: 53 (File NOT found)\ncannot open " + shown +
           ": No such file or directory\n"},
      {"--check --config '" + name + "'", 1,
       "Module Id: INIF\nError Number: 53 (File NOT found)\ncannot open " +
           shown + ": No such file or directory\n"},
      {"--headless --com1 /dev/null --log 'none/" + name + "'", 1,
       "hopstone: cannot open log none/" + shown +
           ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    HeadlessRun run(program, c.arguments);
    EXPECT_EQ(run.WaitForExit(), c.exit_status);
    std::string err = run.Stderr();
    EXPECT_GE(err.size(), c.err.size());
    EXPECT_EQ(err.substr(err.size() - std::min(err.size(), c.err.size())),
              c.err);
  }
}

TEST(CheckOptionTest, ChecksWithoutOpeningADeviceOrATerminal) {
  Hopstone program("");
  std::ofstream(program.dir() + "/good.ini") << kStation;
  std::ofstream(program.dir() + "/same.ini") << kStation << "COMPORTB 1\r\n";
  std::ofstream(program.dir() + "/none.ini") << "MYCALL RIGHT-1\r\n";
  // A FIFO without a writer blocks whoever opens it to read, and the other
  // device does not exist: a check that opened either would hang or fail.
  ASSERT_EQ(::mkfifo((program.dir() + "/fifo").c_str(), 0600), 0);
  struct Case {
    std::string config;
    int exit_status;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"good.ini", 0,
       "  port A           serial port 1 (fifo, 300 baud), KISS mode, sends "
       "on KISS sub-port 0\n",
       ""},
      {"same.ini", 1, "READING HOPSTONE.INI FILE\n",
       "Module Id: COMM\nError Number: 55 (File already open)\nsame.ini: "
       "COMPORTB names the port of COMPORTA\n"},
      {"none.ini", 1, "Port A not defined... aborting program.\n",
       "Port A not defined... aborting program.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    HeadlessRun run(program, "--config " + c.config +
                                 " --com1 fifo --com2 /dev/none --check");
    EXPECT_EQ(run.WaitForExit(), c.exit_status) << run.Stderr();
    EXPECT_NE(run.Stdout().find(c.out), std::string::npos) << run.Stdout();
    EXPECT_EQ(run.Stderr(), c.err);
  }
}

// The check as a lint: warnings on stdout with their lines, the devices
// looked at, the count last; warnings fail only with --strict.
TEST(CheckOptionTest, WarnsAndCountsAndFailsOnlyWhenStrict) {
  Hopstone program("");
  std::ofstream(program.dir() + "/lint.ini")
      << "MYCALL RIGHT-1\r\nHOLDX 30\r\nB 600\r\nHOLD 30\r\nCOMPORTA 1\r\n"
         "PORTA 2\r\n";
  std::ofstream(program.dir() + "/bad.ini") << "HOLDX 30\r\nMAXHOPS 9\r\n";
  std::ofstream(program.dir() + "/new\nlint.ini")
      << "HOLDX 30\r\nMYCALL RIGHT-1\r\nB 600\r\nHOLD 30\r\nCOMPORTA 1\r\n";
  PtyPort tnc;
  struct Case {
    std::string arguments;
    int exit_status;
    std::vector<std::string> out;
  };
  const std::vector<Case> cases = {
      {"--config lint.ini --com1 " + tnc.path() + " --check",
       0,
       {"\nwarning: lint.ini:2: \"HOLDX\" is no key: the line sets nothing "
        "(HOLD?)\n\nWHAT THE STATION",
        "\n1 warning, 0 errors\n"}},
      {"--config lint.ini --com1 " + tnc.path() + " --check --strict",
       1,
       {"\n1 warning, 0 errors\n"}},
      {"--config lint.ini --com1 /dev/null --check",
       0,
       {"warning: --com1 /dev/null: is not a terminal (a serial device or a "
        "pty)\n",
        "\n2 warnings, 0 errors\n"}},
      {"--config lint.ini --com1 /dev/none --com2 /dev/null --check",
       0,
       {"warning: --com1 /dev/none: does not exist\n",
        "\n2 warnings, 0 errors\n"}},
      {"--config bad.ini --check",
       1,
       {"warning: bad.ini:1: \"HOLDX\" is no key", "\n1 warning, 1 error\n"}},
      // A line end in the file's name stays in its warning's line, and in
      // the summary's.
      {"--config 'new\nlint.ini' --com1 " + tnc.path() + " --check",
       0,
       {"\nwarning: new\\x0Alint.ini:1: \"HOLDX\" is no key",
        "\nWHAT THE STATION OF new\\x0Alint.ini WILL DO\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    HeadlessRun run(program, c.arguments);
    EXPECT_EQ(run.WaitForExit(), c.exit_status) << run.Stderr();
    for (const std::string& text : c.out) {
      EXPECT_NE(run.Stdout().find(text), std::string::npos) << run.Stdout();
    }
  }
}

// A device given as the configuration or the frames is refused before it
// is opened: opening the TNC's serial port would raise its modem lines.
TEST(CheckOptionTest, NeverOpensADeviceGivenAsAFile) {
  Hopstone program(kStation);
  PtyPort tnc;
  for (const std::string& arguments :
       {"--config " + tnc.path() + " --check", "--explain " + tnc.path()}) {
    SCOPED_TRACE(arguments);
    std::string out = e2e::RunCommand(
        "cd '" + program.dir() +
        "' && strace -f -o trace.txt -e trace=open,openat '" +
        program.program() + "' " + arguments + " 2>&1 >/dev/null");
    EXPECT_NE(out.find("cannot read " + tnc.path() + ": not a file"),
              std::string::npos)
        << out;
    std::string trace = e2e::FileText(program.dir() + "/trace.txt");
    EXPECT_EQ(e2e::Count(trace, tnc.path()), 0u) << trace;
  }
}

TEST(ExplainOptionTest, ExplainsFramesFromStdinAsTheyCome) {
  Hopstone program(kStation);
  std::string out =
      e2e::RunCommand("cd '" + program.dir() +
                      "' && printf 'A>APRS,RELAY:>x\\nB>APRS,WIDE2-2:y' "
                      "| '" +
                      program.program() + "' --explain -; echo \"status $?\"");
  EXPECT_EQ(out,
            "line 1: A>APRS,RELAY/0:>x\n"
            "  OUTA A>APRS,RIGHT-1*/0:>x\n"
            "  by the own alias RELAY, replaced by the own call\n"
            "line 2: B>APRS,WIDE2-2/0:y\n"
            "  nothing: not for this station (WIDE2-2 is none of its calls or "
            "aliases)\n"
            "status 0\n");
  std::string usage = e2e::RunCommand(
      "'" + program.program() + "' --check --explain 2>&1; echo \"status $?\"");
  EXPECT_NE(usage.find("--check and --explain go one at a time"),
            std::string::npos);
  EXPECT_NE(usage.find("status 2"), std::string::npos);
}

// Standard output is looked at once, however many blocks the input comes in,
// and a line without end is kept no further than the longest frame line.
TEST(ExplainOptionTest, ReadsAStreamWithoutReopeningStdoutOrGrowing) {
  Hopstone program(kStation);
  std::string out = e2e::RunCommand(
      "cd '" + program.dir() +
      "' && { yes 'A>APRS,RELAY:>x' | head -n 20000; head -c 3000000 "
      "/dev/zero; printf '\\nB>APRS,RELAY:>y\\n'; } | strace -f -o "
      "trace.txt -e trace=openat '" +
      program.program() + "' --explain - | tail -n 4");
  EXPECT_EQ(out,
            "line 20001: longer than 8192 bytes, skipped\n"
            "line 20002: B>APRS,RELAY/0:>y\n"
            "  OUTA B>APRS,RIGHT-1*/0:>y\n"
            "  by the own alias RELAY, replaced by the own call\n");
  std::string trace = e2e::FileText(program.dir() + "/trace.txt");
  EXPECT_EQ(e2e::Count(trace, "/proc/self/fd/1"), 1u) << trace.substr(0, 2000);
}

}  // namespace
}  // namespace hopstone
