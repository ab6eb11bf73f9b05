// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "fakes.h"
#include "platform/descriptor.h"
#include "platform/metrics_file.h"
#include "platform/traffic_log.h"

namespace hopstone {
namespace {

// Each test gets a fixture object and a fresh directory of its own, so nothing is shared between
// tests. The fixtures built on this one must run its SetUp before they derive a path from dir_.
class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in place, so this has to be a writable array,
    // not a pointer to a literal.
    char pattern[] = "/tmp/hopstone-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  // access() follows links, so a link that points nowhere counts as absent here.
  bool Exists(const std::string& path) const {
    return ::access(path.c_str(), F_OK) == 0;
  }

  std::string dir_;
};

// Whether the descriptor is open.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

// IsOpen asks about a bare number, and the system hands a closed number out again. Nothing may be
// opened between a close and the check that follows it.
TEST(UniqueFdTest, ClosesOnceWhateverMovesIt) {
  int pair[2];
  ASSERT_EQ(::pipe(pair), 0);
  {
    UniqueFd first(pair[0]);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), pair[0]);
    UniqueFd third;
    third = std::move(second);
    EXPECT_TRUE(IsOpen(pair[0]));
    // Taking another closes the one held; the same one again stays open.
    third.Reset(pair[0]);
    EXPECT_TRUE(IsOpen(pair[0]));
    third.Reset(pair[1]);
    EXPECT_FALSE(IsOpen(pair[0]));
    EXPECT_EQ(third.Close(), 0);
    EXPECT_FALSE(IsOpen(pair[1]));
    // Nothing is held any more, and closing again reports 0 instead of an error.
    EXPECT_EQ(third.Close(), 0);
  }
  ASSERT_EQ(::pipe(pair), 0);
  {
    UniqueFd kept(pair[0]);
    // Release gives the descriptor up without closing it, so the test closes pair[0] itself at the
    // end. pair[1] is closed by the destructor when the block ends.
    EXPECT_EQ(kept.Release(), pair[0]);
    UniqueFd closed(pair[1]);
  }
  EXPECT_TRUE(IsOpen(pair[0]));
  EXPECT_FALSE(IsOpen(pair[1]));
  ::close(pair[0]);
}

TEST_F(FilesTest, ReadsEveryByte) {
  // The length is given because the text holds a NUL: 15 bytes up to the line end, then the NUL
  // and 0xFF make 17. Without it the string would stop at 15.
  std::string bytes("MYCALL N0CALL\r\n\0\xFF", 17);
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is read back.
  std::ofstream(dir_ + "/HOPSTONE.INI", std::ios::binary) << bytes;
  EXPECT_EQ(ReadFileBytes(dir_ + "/HOPSTONE.INI"), bytes);
}

TEST_F(FilesTest, ReadsNoMoreThanItsBound) {
  std::string path = dir_ + "/HOPSTONE.INI";
  std::ofstream(path) << std::string(5000, 'x');
  // The bound is inclusive: 5000 bytes pass a bound of 5000 and fail one of 4999.
  EXPECT_EQ(ReadFileBytes(path, 5000).size(), 5000u);
  EXPECT_FAILURE(ReadFileBytes(path, 4999), 75);
  // A file whose size tells nothing (/proc gives 0) or that grows while it is
  // read is held to the bound as it is read.
  EXPECT_FAILURE(ReadFileBytes("/proc/self/maps", 1), 75);
}

TEST_F(FilesTest, FailuresCarryTheirNumbers) {
  EXPECT_FAILURE(ReadFileBytes(dir_ + "/HOPSTONE.INI"), 53);
  EXPECT_FAILURE(ReadFileBytes(dir_), 75);
  // Root may read a file of mode 0, so the case would not fail there.
  if (geteuid() != 0) {
    std::string path = dir_ + "/locked";
    std::ofstream(path) << "x";
    chmod(path.c_str(), 0);
    EXPECT_FAILURE(ReadFileBytes(path), 70);
  }
}

// The metrics file (--metrics FILE) in the folder of the test.
class MetricsFileTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    path_ = dir_ + "/hopstone.prom";
  }
  std::string path_;
};

TEST_F(MetricsFileTest, AReaderFindsAWholeTextWhileItIsReplaced) {
  MetricsFile file(path_);
  EXPECT_FALSE(Exists(path_ + ".tmp")) << "the start-up check leaves nothing";
  const std::string short_text = "a 1\n";
  // The two texts share neither length nor content, so a cut or mixed read equals neither of them.
  // A failure prints only the size, not 200000 bytes.
  const std::string long_text(200000, 'b');
  ASSERT_EQ(file.Replace(short_text), "");
  // The writer goes on until the reader has read a hundred times, however
  // the two are scheduled.
  std::atomic<int> reads = 0;
  std::atomic<bool> done = false;
  std::thread writer([&] {
    // At least 300 replacements, then more until 100 reads are done; the limit of a million ends
    // the loop even if the reader hardly runs. Even passes write the long text, odd ones the
    // short.
    for (int i = 0; (i < 300 || reads < 100) && i < 1000000; ++i) {
      EXPECT_EQ(file.Replace(i % 2 ? short_text : long_text), "");
    }
    // The loop may stop after either text, so a last replacement fixes what the file holds for the
    // check after the join.
    ASSERT_EQ(file.Replace(short_text), "");
    done = true;
  });
  while (!done) {
    std::string text = ReadFileBytes(path_);
    EXPECT_TRUE(text == short_text || text == long_text) << text.size();
    ++reads;
  }
  writer.join();
  EXPECT_EQ(ReadFileBytes(path_), short_text);
  EXPECT_FALSE(Exists(path_ + ".tmp"));
}

TEST_F(MetricsFileTest, AFailedReplacementKeepsTheTextBeforeAndSaysWhy) {
  std::string folder = dir_ + "/metrics";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::string path = folder + "/hopstone.prom";
  MetricsFile file(path);
  ASSERT_EQ(file.Replace("a 1\n"), "");
  // The file made a folder: the rename fails, FILE.tmp goes.
  ASSERT_EQ(std::rename(path.c_str(), (path + ".kept").c_str()), 0);
  // A regular file cannot be renamed onto a folder, so the temporary file is written well and only
  // the last step fails.
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  EXPECT_EQ(file.Replace("a 2\n"), "cannot rename metrics " + path +
                                       ".tmp to " + path + ": Is a directory");
  EXPECT_FALSE(Exists(path + ".tmp"));
  // The folder gone.
  std::system(("rm -rf " + folder).c_str());
  // Now the temporary file itself cannot be created, so the message names FILE.tmp and speaks of
  // writing, not renaming.
  EXPECT_EQ(file.Replace("a 3\n"),
            "cannot write metrics " + path + ".tmp: No such file or directory");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  // The same object works again once the folder is back: a failed replacement leaves it usable.
  EXPECT_EQ(file.Replace("a 4\n"), "");
  EXPECT_EQ(ReadFileBytes(path), "a 4\n");
}

TEST_F(MetricsFileTest, ALinkLeftAsTheTemporaryFileIsNotFollowed) {
  // Someone who may write in the collector's folder points FILE.tmp at a
  // file of the station's user.
  std::string victim = dir_ + "/victim";
  std::ofstream(victim) << "keep me";
  ASSERT_EQ(::symlink(victim.c_str(), (path_ + ".tmp").c_str()), 0);
  MetricsFile file(path_);
  // symlink() fails if the name exists, so this also shows that the constructor removed the first
  // link. The second one then meets Replace, so both paths are tried.
  ASSERT_EQ(::symlink(victim.c_str(), (path_ + ".tmp").c_str()), 0);
  EXPECT_EQ(file.Replace("a 1\n"), "");
  EXPECT_EQ(ReadFileBytes(victim), "keep me");
  EXPECT_EQ(ReadFileBytes(path_), "a 1\n");
}

TEST_F(MetricsFileTest, StartUpRefusesAFolderThatCannotTakeTheFile) {
  EXPECT_FAILURE(MetricsFile(dir_ + "/missing/hopstone.prom"), 53);
  // Braces are needed: as a statement, MetricsFile(dir_) would declare a variable named dir_
  // instead of building a file from it.
  EXPECT_FAILURE(MetricsFile{dir_}, 75);
  try {
    MetricsFile file(dir_ + "/missing/hopstone.prom");
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "cannot write metrics " + dir_ +
                                     "/missing/hopstone.prom.tmp: No such "
                                     "file or directory");
  }
}

TEST_F(MetricsFileTest,
       WhatIsNoRegularFileIsRefusedAtTheStartAndNeverReplaced) {
  // A FIFO, a device and a link stay as they are: the rename would put a
  // regular file in their place (a link is replaced, not followed).
  const std::string fifo = dir_ + "/fifo.prom";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = dir_ + "/null.prom";
  // Making a device node takes privileges that a test run often lacks, so the device cases are
  // used only where this succeeds.
  bool have_device =
      ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  const std::string target = dir_ + "/target.prom";
  std::ofstream(target) << "keep me";
  const std::string link = dir_ + "/link.prom";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const std::string dangling = dir_ + "/dangling.prom";
  // A check that followed links would find nothing at this name and take it as free; the refusal
  // shows that the link itself is looked at.
  ASSERT_EQ(::symlink((dir_ + "/none").c_str(), dangling.c_str()), 0);
  struct Case {
    std::string path;
    std::string told;
  };
  std::vector<Case> cases = {
      {fifo, "cannot write metrics " + fifo + ": not a regular file"},
      {link, "cannot write metrics " + link + ": it is a link"},
      {dangling, "cannot write metrics " + dangling + ": it is a link"},
  };
  if (have_device) {
    cases.push_back(
        {device, "cannot write metrics " + device + ": not a regular file"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FAILURE(MetricsFile{c.path}, 75);
    try {
      MetricsFile file(c.path);
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), c.told);
    }
  }
  // One that becomes a FIFO while the station runs is not replaced either.
  MetricsFile file(path_);
  // The path is fine at construction and holds a regular file after this, so the refusal below
  // must come from a check made at the replacement, not only at the start.
  ASSERT_EQ(file.Replace("a 1\n"), "");
  ASSERT_EQ(::unlink(path_.c_str()), 0);
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EQ(file.Replace("a 2\n"), "cannot rename metrics " + path_ +
                                       ".tmp to " + path_ +
                                       ": not a regular file");
  struct stat info {};
  ASSERT_EQ(::lstat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_FALSE(Exists(path_ + ".tmp"));
  // lstat describes the link itself; stat would report the regular file behind it and hide whether
  // the link survived.
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadFileBytes(target), "keep me");
  if (have_device) {
    ASSERT_EQ(::lstat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
  }
}

// The traffic log (--log FILE) in the folder of the test.
class TrafficLogTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    path_ = dir_ + "/traffic.log";
  }
  // The log's lines without their stamps.
  std::string Lines() const {
    std::string text = ReadFileBytes(path_);
    std::string lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      // The first 21 characters of each line are its stamp: a line of 27 characters ending in
      // "before" keeps 27 - 21 = 6. Every line must be at least that long and end in a newline.
      lines += text.substr(start + 21, end - start - 21) + "\n";
      start = end + 1;
    }
    return lines;
  }
  std::string path_;
};

TEST_F(TrafficLogTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  // A FIFO without a reader would hold open() until one comes; with a reader
  // it would take the log away from the disk.
  const std::string fifo = dir_ + "/fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = dir_ + "/tty.log";
  bool have_device =
      ::mknod(device.c_str(), S_IFCHR | 0666, makedev(5, 0)) == 0;
  std::vector<std::string> paths = {fifo, dir_};
  if (have_device) paths.push_back(device);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_FAILURE(TrafficLog{path}, 75);
    try {
      TrafficLog log(path);
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(),
                "cannot open log " + path + ": not a regular file");
    }
  }
  // O_NONBLOCK lets the reading end open without a writer. With a reader there, opening the FIFO
  // for writing would succeed at once, so the refusal has to rest on the file's type.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FAILURE(TrafficLog{fifo}, 75);
  ::close(reader);
}

TEST_F(TrafficLogTest, IsMadeWithTheModeOfARotatedLog) {
  // A fixed umask makes the result independent of the caller's. 022 takes nothing from 0640, while
  // a file asked for with 0666 would end as 0644. The umask belongs to the whole process, so it is
  // put back right after the log is made.
  mode_t before = ::umask(022);
  TrafficLog log(path_);
  ::umask(before);
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(TrafficLogTest, ARegularFileLosesNoLineHoweverManyComeInAPass) {
  TrafficLog log(path_);
  const std::string line(199, 'l');
  std::string expected;
  // Without stamps this comes to 406890 bytes, all appended before the one explicit Flush.
  for (int i = 0; i < 2000; ++i) {
    log.Append(line + std::to_string(i));
    expected += line + std::to_string(i) + "\n";
  }
  log.Flush();
  EXPECT_EQ(log.sink().lost(), 0u);
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(log.sink().LossLine(), "");
}

TEST_F(TrafficLogTest, OneThatCannotBeOpenedAgainCountsItsLinesUntilItOpens) {
  const std::string folder = dir_ + "/logs";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  path_ = folder + "/traffic.log";
  TrafficLog log(path_);
  log.Append("before");
  log.Flush();
  // The folder removed, or a FIFO where the rotation left the name.
  std::system(("rm -rf " + folder).c_str());
  // Unlike the constructor, which throws, Reopen returns the reason as text and leaves the log
  // closed, so a running station can go on.
  EXPECT_EQ(log.Reopen(), "cannot open log " + path_ +
                              ": No such file or directory; its lines are "
                              "lost until it opens");
  EXPECT_TRUE(log.closed());
  log.Append("lost 1");
  log.Append("lost 2");
  log.Flush();
  // Lines appended while the log is closed are counted, not kept; "before" was written earlier and
  // is not among the 2.
  EXPECT_EQ(log.sink().LossLine(),
            path_ +
                ": 2 lines lost since the start (could not be opened: No "
                "such file or directory)");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EQ(log.Reopen(), "cannot open log " + path_ +
                              ": not a regular file; its lines are lost until "
                              "it opens");
  log.Append("lost 3");
  ASSERT_EQ(::unlink(path_.c_str()), 0);
  // Success is reported here because the attempt before it failed.
  EXPECT_EQ(log.Reopen(), "log " + path_ + " opened again");
  EXPECT_FALSE(log.closed());
  log.Append("after");
  log.Flush();
  // The file is new, since "before" went with the removed folder. The loss line comes ahead of the
  // next line and adds up both failed spells, 2 + 1 = 3, but gives only the latest reason.
  EXPECT_EQ(Lines(), "3 lines lost: " + path_ +
                         " could not be opened: not a regular file\nafter\n");
  EXPECT_EQ(log.Reopen(), "") << "a reopen that works says nothing";
}

}  // namespace
}  // namespace hopstone
