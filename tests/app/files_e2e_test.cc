// SPDX-License-Identifier: GPL-2.0-or-later
// The files the station writes, as a hostile user or a broken disk leaves
// them: a FIFO or a device where the log or the metrics file should be, the
// log's folder removed while the station runs, and a start-up echo larger
// than any output queue on regular files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/e2e_station.h"
#include "e2e_harness.h"

namespace hopstone {
namespace {

using e2e::Count;
using e2e::FileText;
using e2e::Frame;
using e2e::HeadlessRun;
using e2e::Hopstone;
using e2e::OnWire;
using e2e::PtyPort;
using e2e::RepeatedThroughAlias;
using e2e::WaitFor;

constexpr char kStation[] = "COMPORTA 1\r\nPORTA 2\r\nMYALIAS RELAY\r\n";

// A frame through the alias, and what the station sends for it.
struct Relay {
  explicit Relay(const std::string& text)
      : heard(OnWire(Frame(0, "APRS", "SRC", {"RELAY"}, text))),
        sent(OnWire(
            RepeatedThroughAlias(Frame(0, "APRS", "SRC", {"RELAY"}, text)))) {}
  std::string heard;
  std::string sent;
};

TEST(WrittenFilesTest, WhatCannotBeWrittenStopsTheStartAndFailsTheCheck) {
  Hopstone program(kStation);
  const std::string dir = program.dir();
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("elsewhere.prom", (dir + "/link.prom").c_str()), 0);
  struct Case {
    std::string option;
    std::string told;
  };
  const std::vector<Case> cases = {
      // A FIFO without a reader held open() until one came.
      {"--log fifo", "hopstone: cannot open log fifo: not a regular file\n"},
      {"--log folder",
       "hopstone: cannot open log folder: not a regular file\n"},
      {"--log none/traffic.log",
       "hopstone: cannot open log none/traffic.log: No such file or "
       "directory\n"},
      {"--metrics fifo",
       "hopstone: cannot write metrics fifo: not a regular file\n"},
      {"--metrics folder",
       "hopstone: cannot write metrics folder: it is a folder\n"},
      {"--metrics link.prom",
       "hopstone: cannot write metrics link.prom: it is a link\n"},
      {"--metrics none/hopstone.prom",
       "hopstone: cannot write metrics none/hopstone.prom.tmp: No such file "
       "or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    PtyPort tnc;
    {
      HeadlessRun run(program, "--com1 " + tnc.path() + " " + c.option);
      EXPECT_EQ(run.WaitForExit(), 1);
      EXPECT_EQ(run.Stderr(), c.told);
    }
    tnc.Drain();
    EXPECT_EQ(tnc.received(), "") << "nothing is sent";
    HeadlessRun check(program, "--com1 " + tnc.path() + " --check " + c.option);
    EXPECT_EQ(check.WaitForExit(), 1);
    EXPECT_EQ(check.Stderr(), c.told);
  }
  struct stat info {};
  ASSERT_EQ(::lstat((dir + "/fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(::lstat((dir + "/link.prom").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  // The check makes no log, and leaves alone the temporary file of the
  // metrics that a station running beside it may be writing.
  std::ofstream(dir + "/running.prom.tmp") << "a 1\n";
  HeadlessRun check(program,
                    "--com1 fifo --check --log new.log --metrics running.prom");
  EXPECT_EQ(check.WaitForExit(), 0) << check.Stderr();
  EXPECT_NE(::stat((dir + "/new.log").c_str(), &info), 0);
  EXPECT_EQ(FileText(dir + "/running.prom.tmp"), "a 1\n");
}

TEST(WrittenFilesTest, ALogThatCannotBeOpenedAgainIsToldCountedAndTriedAgain) {
  PtyPort tnc;
  Hopstone program(kStation);
  const std::string folder = program.dir() + "/logs";
  const std::string log = folder + "/traffic.log";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  HeadlessRun run(
      program, "--headless --com1 " + tnc.path() + " --log logs/traffic.log");
  ASSERT_TRUE(run.WaitForStdout("initalized"));
  // The folder removed: the reopen fails, which stdout tells.
  ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
  run.Signal(SIGHUP);
  ASSERT_TRUE(run.WaitForStdout(
      "cannot open log logs/traffic.log: No such file or directory; its lines "
      "are lost until it opens\n"))
      << run.Stdout();
  for (const char* text : {"one", "two"}) {
    Relay relay(text);
    tnc.Write(relay.heard);
    ASSERT_TRUE(tnc.WaitForBytes(relay.sent));
  }
  ASSERT_TRUE(run.WaitForStdout("OUTA:SRC>APRS,NOCLUE-10*/0:two\n"));
  run.Signal(SIGUSR1);
  ASSERT_TRUE(run.WaitForStdout(
      " lines lost since the start (could not be opened: No such file or "
      "directory)\n"))
      << run.Stdout();
  // A FIFO at the name, as a hostile user leaves it: refused, never waited
  // for; the station goes on relaying.
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  run.Signal(SIGHUP);
  ASSERT_TRUE(run.WaitForStdout(
      "cannot open log logs/traffic.log: not a regular file; its lines are "
      "lost until it opens\n"))
      << run.Stdout();
  Relay three("three");
  tnc.Write(three.heard);
  ASSERT_TRUE(tnc.WaitForBytes(three.sent));
  ASSERT_EQ(::unlink(log.c_str()), 0);
  run.Signal(SIGHUP);
  ASSERT_TRUE(run.WaitForStdout("log logs/traffic.log opened again\n"))
      << run.Stdout();
  ASSERT_TRUE(WaitFor(
      [&] { return FileText(log).find("opened again") != std::string::npos; }));
  std::string text = FileText(log);
  // Its first line tells how many went nowhere.
  EXPECT_NE(text.find(" lines lost: logs/traffic.log could not be opened: not "
                      "a regular file\n"),
            std::string::npos)
      << text;
  EXPECT_LT(text.find("lines lost"), text.find("opened again"));
  EXPECT_EQ(run.SignalAndWait(SIGTERM), 0);
}

TEST(WrittenFilesTest, RegularFilesTakeALargeStartUpEchoWhole) {
  std::string ini = kStation;
  // Lines that set a key, which the echo shows headless too (the last of
  // them wins).
  constexpr int kComments = 3000;
  for (int i = 0; i < kComments; ++i) {
    ini += "BT comment" + std::to_string(i) + " with some words of text\r\n";
  }
  Hopstone program(ini);
  PtyPort tnc;
  HeadlessRun run(program,
                  "--headless --com1 " + tnc.path() + " --log traffic.log");
  ASSERT_TRUE(run.WaitForStdout("initalized"));
  EXPECT_EQ(run.SignalAndWait(SIGTERM), 0);
  std::string log = FileText(program.dir() + "/traffic.log");
  for (const std::string& text : {run.Stdout(), log}) {
    EXPECT_EQ(Count(text, " with some words of text\n"),
              static_cast<size_t>(kComments));
    EXPECT_EQ(text.find("lost"), std::string::npos);
    EXPECT_NE(text.find("EXITING HOPSTONE"), std::string::npos);
  }
}

}  // namespace
}  // namespace hopstone
