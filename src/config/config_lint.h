// SPDX-License-Identifier: GPL-2.0-or-later
// The mistakes of a configuration file that its text shows, before anything
// is converted: a line that looks like a setting but whose first word is no
// key (a misspelt key is ignored, and its setting with it), and a key given
// twice (the last line wins). Also where each key was set, so that the
// configuration check can name the line of a value it warns about.
#ifndef HOPSTONE_CONFIG_CONFIG_LINT_H_
#define HOPSTONE_CONFIG_CONFIG_LINT_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_table.h"

namespace hopstone {

struct ConfigWarning {
  // The line of the file, from 1; 0 for a warning of the file as a whole.
  int line = 0;
  std::string text;
};

struct ConfigLint {
  // The line that set each slot last; 0 for a slot that no line set.
  std::array<int, kConfigSlots> line_of{};
  // In the order of the lines.
  std::vector<ConfigWarning> warnings;
};

// Reads the file's bytes as the reader does. A line whose first character
// is # or ; is a comment, as are an empty line, a line without a blank and
// a line that starts with one.
ConfigLint LintConfigText(std::string_view file);

}  // namespace hopstone

#endif  // HOPSTONE_CONFIG_CONFIG_LINT_H_
