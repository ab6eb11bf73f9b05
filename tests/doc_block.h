// SPDX-License-Identifier: GPL-2.0-or-later
// The examples that the documents give (README.md, the man pages' scdoc
// sources), for the tests that hold them to what the program does: the lines
// of the fenced block that follows a line.
#ifndef HOPSTONE_TESTS_DOC_BLOCK_H_
#define HOPSTONE_TESTS_DOC_BLOCK_H_

#include <fstream>
#include <string>
#include <string_view>

namespace hopstone {

inline constexpr std::string_view kReadme = "README.md";
inline constexpr std::string_view kProgramPage = "man/hopstone.1.scd";
inline constexpr std::string_view kConfigPage = "man/hopstone.ini.5.scd";

// The lines between the ``` fences of the first block after the line
// `heading` of the source file `document`, each ended by LF; empty when
// there is no such block.
inline std::string DocBlockAfter(std::string_view document,
                                 std::string_view heading) {
  std::ifstream file(std::string(HOPSTONE_SOURCE_DIR) + "/" +
                     std::string(document));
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

#endif  // HOPSTONE_TESTS_DOC_BLOCK_H_
