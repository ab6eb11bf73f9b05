#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "fakes.h"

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
  std::string dir_;
};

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

}  // namespace
}  // namespace hopstone
