// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/layout.h"

#include <string>

namespace hopstone {

// The frame is drawn before the region is set, as SetRegion leaves the cursor at the top of the
// monitor rows.
void DrawScreen(Screen& screen) {
  const std::string rule(kScreenColumns, '-');
  screen.ClearScreen();
  screen.MoveCursor(1, kExitHintColumn);
  screen.Print(kExitHint);
  screen.MoveCursor(2, 1);
  screen.Print(rule);
  screen.MoveCursor(24, 1);
  screen.Print(rule);
  screen.MoveCursor(kCommandRow, 1);
  screen.Print(kCommandLabel);
  screen.SetCursorVisible(true);
  screen.SetRegion(kMonitorTop, kMonitorBottom);
}

void ShutdownScreen(Screen& screen) {
  // Clearing must come before the region is widened, or it would wipe the whole screen instead of
  // the current region.
  screen.ClearRegion();
  screen.SetRegion(1, kScreenRows);
}

}  // namespace hopstone
