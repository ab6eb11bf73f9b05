// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/fatal_report.h"

#include "base/error_text.h"
#include "console/layout.h"

namespace hopstone {

std::string ErrorNumberLine(int number) {
  std::string line = "Error Number: ";
  line += std::to_string(number);
  line += " (";
  line += ErrorText(number);
  line += ")";
  return line;
}

std::vector<std::string> FatalReportLines(std::string_view module_id,
                                          int number) {
  std::string module_line = "Module Id: ";
  module_line += module_id;
  return {
      "An ERROR has occured in this program! Make a note of the Module Id and",
      "the Error Number, then notify the author as soon as possible.",
      "",
      module_line,
      ErrorNumberLine(number),
      "",
      "Press any key to terminate the program.",
  };
}

void PrintFatalReport(Screen& screen, std::string_view module_id, int number,
                      bool waits_for_key) {
  screen.ClearRegion();
  std::vector<std::string> lines = FatalReportLines(module_id, number);
  // The prompt for a key must stay the last line of FatalReportLines, since it is dropped here by
  // position.
  if (!waits_for_key) lines.pop_back();
  for (const std::string& line : lines) screen.PrintLine(line);
}

void EndFatalReport(Screen& screen) { ShutdownScreen(screen); }

namespace {

// FatalReason writes this label and ReasonLines recognises a reason by it, so both must use the
// same bytes.
constexpr std::string_view kModuleIdLabel = "Module Id: ";

}  // namespace

// The returned views point into the caller's text and are valid only as long as it is.
std::vector<std::string_view> ReasonLines(std::string_view reason) {
  std::vector<std::string_view> lines;
  if (reason.substr(0, kModuleIdLabel.size()) == kModuleIdLabel) {
    // The module line and the error number line.
    for (int head = 0; head < 2; ++head) {
      // Without a detail, the error number line has no line end after it: the second pass stops
      // here and the final push_back adds that line. With a detail, both head lines are cut off
      // and the rest, inner line ends included, becomes the third.
      size_t end = reason.find('\n');
      if (end == std::string_view::npos) break;
      lines.push_back(reason.substr(0, end));
      reason.remove_prefix(end + 1);
    }
  }
  lines.push_back(reason);
  return lines;
}

std::string FatalReason(std::string_view module_id, int number,
                        std::string_view detail) {
  // Built by appending: GCC 12 sees an overlap that is not there in
  // "literal" + string at -O3.
  std::string reason(kModuleIdLabel);
  reason.append(module_id);
  reason.push_back('\n');
  reason += ErrorNumberLine(number);
  // The line end is added only together with a detail; otherwise ReasonLines would return an empty
  // third line.
  if (!detail.empty()) {
    reason.push_back('\n');
    reason.append(detail);
  }
  return reason;
}

}  // namespace hopstone
