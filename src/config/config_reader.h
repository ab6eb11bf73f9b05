// SPDX-License-Identifier: GPL-2.0-or-later
// The reader of HOPSTONE.INI. Each line is a key name, one blank and the
// value; key and value are stored upper case (the value of a key that keeps
// its case, such as a server filter or a passcode, as written), the value
// exactly as it stands after the first blank (further blanks included). Lines
// end at CR LF, at a lone CR or at a lone LF; the last line counts without a
// line end too. A line without a blank, beginning with a blank, or whose first
// word is no key name sets nothing. The last line for a key wins. A UTF-8
// byte-order mark, which some editors put before the first line, is not part of
// it.
#ifndef HOPSTONE_CONFIG_CONFIG_READER_H_
#define HOPSTONE_CONFIG_CONFIG_READER_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "base/io.h"
#include "config/config_table.h"

namespace hopstone {

inline constexpr std::string_view kConfigFileName = "HOPSTONE.INI";

// The most a configuration file may hold. A station's file is a few
// kilobytes; a larger one is the wrong file (a log, an image), which would
// take many times its size to read and echo.
inline constexpr size_t kMaxConfigFileBytes = 1 << 20;

// Calls `visit` with each line of the file's bytes, without its line end,
// as the reader takes them: after a byte-order mark, ended by CR LF, CR or
// LF, the last one without a line end too.
void ForEachConfigLine(std::string_view file,
                       const std::function<void(std::string_view)>& visit);

// The slot that a line sets, or none for a line that sets nothing (no blank,
// a blank first, a first word that is no key).
std::optional<int> KeyOfLine(std::string_view line);

// Which lines of the file the reader echoes: every one (on a console, and
// for --check), or only those that set a key (headless, where every start
// that fails writes its echo into the journal again).
enum class ConfigEcho { kEveryLine, kSettingLines };

// Reads the file's bytes into the table, echoing "READING HOPSTONE.INI FILE"
// and the lines, after five blanks, on the console (a secret's value
// masked).
void ReadConfigText(std::string_view file, ConfigTable& table,
                    MonitorOutput& console,
                    ConfigEcho echo = ConfigEcho::kEveryLine);

}  // namespace hopstone

#endif  // HOPSTONE_CONFIG_CONFIG_READER_H_
