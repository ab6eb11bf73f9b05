// SPDX-License-Identifier: GPL-2.0-or-later
// Monitor lines as plain text for places other than the screen: the traffic
// log and the output of a program without a terminal. Such text must be safe
// for journald and grep, so a byte that is not printable ASCII is written as
// \xNN, and so is the backslash itself (\x5C), so that the text reads back
// to the bytes without doubt.
#ifndef HOPSTONE_CONSOLE_LINE_TEXT_H_
#define HOPSTONE_CONSOLE_LINE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace hopstone {

// The line with its trailing blanks dropped and every byte outside 20 to 7E,
// and the backslash, written as \xNN (upper-case hex); empty for a line of
// blanks only.
std::string EscapedLineText(std::string_view line);
// The same, appended to `out`; returns false (and appends nothing) for a line
// of blanks only.
bool AppendEscapedLine(std::string_view line, std::string& out);

// The UTC date and time of a moment in seconds since 1970, ISO 8601 to the
// second: "2026-12-30T05:01:02Z".
std::string UtcStampText(int64_t unix_seconds);

// Writes the stamp of UtcStampText into `text` (its 20 bytes, no
// terminator).
inline constexpr size_t kUtcStampLength = 20;
void FormatUtcStamp(int64_t unix_seconds, char* text);

// A line of the traffic log: the stamp, a blank, the escaped line and a line
// end; empty for a line of blanks only.
std::string LogLineText(int64_t unix_seconds, std::string_view line);

}  // namespace hopstone

#endif  // HOPSTONE_CONSOLE_LINE_TEXT_H_
