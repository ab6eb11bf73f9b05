// SPDX-License-Identifier: GPL-2.0-or-later
// The fixed frame of the screen around the monitor region: row 1 holds the
// clock (columns 1 to 9) and the exit hint (columns 70 to 80), rows 2 and 24
// are rules of "-", row 25 holds "Command:" and, from column 10, the command
// line. Rows 3 to 23 are the scrolling monitor region.
#ifndef HOPSTONE_CONSOLE_LAYOUT_H_
#define HOPSTONE_CONSOLE_LAYOUT_H_

#include <string_view>

#include "base/io.h"
#include "console/screen.h"
#include "station/clock_tick.h"

namespace hopstone {

inline constexpr std::string_view kExitHint = "F10 to Exit";
inline constexpr int kExitHintColumn = 70;
inline constexpr std::string_view kCommandLabel = "Command:";
inline constexpr int kCommandColumn = 10;

// The SCRN stage: clears the screen, draws the frame, shows the block cursor
// and makes rows 3 to 23 the region, leaving the cursor at row 3, column 1.
void DrawScreen(Screen& screen);

// What the orderly end and the end of the fatal report do to the screen:
// clears the current region, cursor at its top, then the whole screen is the
// region again with the cursor at row 1, column 1.
void ShutdownScreen(Screen& screen);

}  // namespace hopstone

#endif  // HOPSTONE_CONSOLE_LAYOUT_H_
