// The configurations that README.md gives, for the tests that run them: the
// lines of the fenced block that follows a heading.
#ifndef HOPSTONE_TESTS_README_H_
#define HOPSTONE_TESTS_README_H_

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace hopstone {

// The lines between the fences of the first block after the line `heading`,
// each ended by LF; empty when there is no such block.
inline std::string ReadmeBlockAfter(std::string_view heading) {
  std::ifstream file(std::string(HOPSTONE_SOURCE_DIR) + "/README.md");
  std::string line;
  while (std::getline(file, line) && line != heading) {
  }
  while (std::getline(file, line) && line.rfind("```", 0) != 0) {
  }
  std::string block;
  while (std::getline(file, line) && line.rfind("```", 0) != 0) {
    block += line + "\n";
  }
  return block;
}

}  // namespace hopstone

#endif  // HOPSTONE_TESTS_README_H_
