// SPDX-License-Identifier: GPL-2.0-or-later
// The screen side of the fatal report: the region in use is cleared and the
// report's seven lines name the stage that was running and the error number
// with its text. Waiting for the key and ending the program are the caller's.
#ifndef HOPSTONE_CONSOLE_FATAL_REPORT_H_
#define HOPSTONE_CONSOLE_FATAL_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace hopstone {

// The seven lines of the report, the empty ones included.
std::vector<std::string> FatalReportLines(std::string_view module_id,
                                          int number);

// "Error Number: 53 (File NOT found)"; a number without text gives "()".
std::string ErrorNumberLine(int number);

// What stderr is told after a fatal error: "Module Id: INIF", the error
// number line, then the failure's own text when there is one.
std::string FatalReason(std::string_view module_id, int number,
                        std::string_view detail);

// The lines of a reason as stderr shows them: those of FatalReason are the
// module line, the error number line and its detail as one line, whatever
// line ends a file name puts in it (they are escaped as any other control
// byte); any other reason is one line.
std::vector<std::string_view> ReasonLines(std::string_view reason);

// Clears the current region, cursor at its top, and prints the report there;
// without the last line (the one that asks for a key) when no key is waited
// for.
void PrintFatalReport(Screen& screen, std::string_view module_id, int number,
                      bool waits_for_key = true);

// After the key: clears the region again and makes the whole screen the
// region, cursor at row 1, column 1.
void EndFatalReport(Screen& screen);

}  // namespace hopstone

#endif  // HOPSTONE_CONSOLE_FATAL_REPORT_H_
