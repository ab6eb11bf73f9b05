// SPDX-License-Identifier: GPL-2.0-or-later
// The PC character set: the glyph of every byte value as a Unicode code
// point. The painter draws each screen byte that is not printable ASCII with
// its glyph here, so that no byte of a frame reaches the terminal as a
// control code. Byte 00 is a blank, as on the PC screen.
#ifndef HOPSTONE_CONSOLE_CP437_H_
#define HOPSTONE_CONSOLE_CP437_H_

#include <array>
#include <optional>

namespace hopstone {

extern const std::array<char32_t, 256> kCp437ToUnicode;

// The byte whose glyph is the given code point; none when no byte has it.
std::optional<unsigned char> UnicodeToCp437(char32_t code_point);

}  // namespace hopstone

#endif  // HOPSTONE_CONSOLE_CP437_H_
