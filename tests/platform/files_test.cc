#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "fakes.h"
#include "platform/descriptor.h"
#include "platform/metrics_file.h"

namespace hopstone {
namespace {

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hopstone-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  bool Exists(const std::string& path) const {
    return ::access(path.c_str(), F_OK) == 0;
  }

  std::string dir_;
};

// Whether the descriptor is open.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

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
    EXPECT_EQ(third.Close(), 0);
  }
  ASSERT_EQ(::pipe(pair), 0);
  {
    UniqueFd kept(pair[0]);
    EXPECT_EQ(kept.Release(), pair[0]);
    UniqueFd closed(pair[1]);
  }
  EXPECT_TRUE(IsOpen(pair[0]));
  EXPECT_FALSE(IsOpen(pair[1]));
  ::close(pair[0]);
}

TEST_F(FilesTest, ReadsEveryByte) {
  std::string bytes("MYCALL N0CALL\r\n\0\xFF", 17);
  std::ofstream(dir_ + "/HOPSTONE.INI", std::ios::binary) << bytes;
  EXPECT_EQ(ReadFileBytes(dir_ + "/HOPSTONE.INI"), bytes);
}

TEST_F(FilesTest, FailuresCarryTheirNumbers) {
  EXPECT_FAILURE(ReadFileBytes(dir_ + "/HOPSTONE.INI"), 53);
  EXPECT_FAILURE(ReadFileBytes(dir_), 75);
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
  const std::string long_text(200000, 'b');
  ASSERT_EQ(file.Replace(short_text), "");
  // The writer goes on until the reader has read a hundred times, however
  // the two are scheduled.
  std::atomic<int> reads = 0;
  std::atomic<bool> done = false;
  std::thread writer([&] {
    for (int i = 0; (i < 300 || reads < 100) && i < 1000000; ++i) {
      EXPECT_EQ(file.Replace(i % 2 ? short_text : long_text), "");
    }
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
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  EXPECT_EQ(file.Replace("a 2\n"), "cannot rename metrics " + path +
                                       ".tmp to " + path + ": Is a directory");
  EXPECT_FALSE(Exists(path + ".tmp"));
  // The folder gone.
  std::system(("rm -rf " + folder).c_str());
  EXPECT_EQ(file.Replace("a 3\n"),
            "cannot write metrics " + path + ".tmp: No such file or directory");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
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
  ASSERT_EQ(::symlink(victim.c_str(), (path_ + ".tmp").c_str()), 0);
  EXPECT_EQ(file.Replace("a 1\n"), "");
  EXPECT_EQ(ReadFileBytes(victim), "keep me");
  EXPECT_EQ(ReadFileBytes(path_), "a 1\n");
}

TEST_F(MetricsFileTest, StartUpRefusesAFolderThatCannotTakeTheFile) {
  EXPECT_FAILURE(MetricsFile(dir_ + "/missing/hopstone.prom"), 53);
  EXPECT_FAILURE(MetricsFile{dir_}, 75);
  try {
    MetricsFile file(dir_ + "/missing/hopstone.prom");
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "cannot write metrics " + dir_ +
                                     "/missing/hopstone.prom.tmp: No such "
                                     "file or directory");
  }
}

}  // namespace
}  // namespace hopstone
