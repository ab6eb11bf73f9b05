// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/screen.h"

#include <algorithm>
#include <cstring>

#include "base/failure.h"

namespace hopstone {
namespace {

// A line for the listener is cut here; no line the program prints is longer.
constexpr size_t kMaxListenedLine = 4096;

}  // namespace

Screen::Screen() {
  for (auto& row : cells_) row.fill(' ');
}

void Screen::Print(std::string_view text) {
  Write(text);
  ++version_;
}

void Screen::PrintLine(std::string_view text) {
  Write(text);
  LineEnd();
  ++version_;
  if (listener_) {
    listener_(line_);
    line_.clear();
  }
}

void Screen::WriteOutsideMonitor(int row, int column, std::string_view text,
                                 bool restore_column) {
  // Checked before anything changes, so a place outside the screen throws with the region, the
  // cursor and the unfinished line as they were.
  CheckPlace(row, column);
  const int saved_row = cursor_row_;
  const int saved_column = cursor_column_;
  const bool saved_wrap = wrap_pending_;
  // SetRegion clears line_ and homes the cursor, so all of this is saved first; otherwise a write
  // made between a Print and its PrintLine would cost the listener the start of that line.
  std::string saved_line = std::move(line_);
  SetRegion(1, kScreenRows);
  auto& cells = Cells(row);
  // At column 71 there is room for 10 bytes, so a text of 15 loses its last 5. The copy bypasses
  // Write, so the listener does not hear it.
  const size_t room = static_cast<size_t>(kScreenColumns - column + 1);
  std::copy_n(text.begin(), std::min(room, text.size()),
              cells.begin() + (column - 1));
  // This must come before the cursor is put back, since it moves the cursor to row 3, column 1.
  // The region is not restored to what it was before the call.
  SetRegion(kMonitorTop, kMonitorBottom);
  cursor_row_ = saved_row;
  cursor_column_ = restore_column ? saved_column : 1;
  // A pending wrap belongs to column 80. Kept with the cursor at column 1, it would make the next
  // byte skip a row.
  wrap_pending_ = restore_column && saved_wrap;
  line_ = std::move(saved_line);
  ++version_;
}

void Screen::ClearRegion() {
  line_.clear();
  for (int row = region_top_; row <= region_bottom_; ++row) {
    Cells(row).fill(' ');
  }
  cursor_row_ = region_top_;
  cursor_column_ = 1;
  wrap_pending_ = false;
  ++version_;
}

void Screen::ClearScreen() {
  line_.clear();
  // Blanks the stored rows in whatever order they lie, so order_ need not be reset.
  for (auto& row : cells_) row.fill(' ');
  cursor_row_ = region_top_;
  cursor_column_ = 1;
  wrap_pending_ = false;
  ++version_;
}

void Screen::SetRegion(int top, int bottom) {
  if (top < 1 || bottom > kScreenRows || top > bottom) {
    throw Failure(kIllegalFunctionCall, "scrolling region outside the screen");
  }
  region_top_ = top;
  region_bottom_ = bottom;
  line_.clear();
  cursor_row_ = top;
  cursor_column_ = 1;
  wrap_pending_ = false;
  ++version_;
}

void Screen::MoveCursor(int row, int column) {
  CheckPlace(row, column);
  line_.clear();
  cursor_row_ = row;
  cursor_column_ = column;
  wrap_pending_ = false;
  ++version_;
}

void Screen::SetCursorVisible(bool visible) {
  cursor_visible_ = visible;
  ++version_;
}

std::string Screen::Row(int row) const {
  CheckPlace(row, 1);
  const auto& cells = Cells(row);
  return std::string(cells.begin(), cells.end());
}

void Screen::Write(std::string_view text) {
  // Only the listener's copy is cut; the bytes past the limit still reach the cells.
  if (listener_ && line_.size() < kMaxListenedLine) {
    line_.append(text.substr(0, kMaxListenedLine - line_.size()));
  }
  // A run of bytes goes into a row at once, up to column 80.
  while (!text.empty()) {
    // The wrap waits for a byte that needs it. With the cursor at column 71, 15 bytes go as 10 up
    // to column 80, a LineEnd, then 5 in the next row, and the cursor ends at column 6.
    if (wrap_pending_) LineEnd();
    const size_t room =
        static_cast<size_t>(kScreenColumns - cursor_column_ + 1);
    const size_t n = std::min(room, text.size());
    std::memcpy(&Cells(cursor_row_)[static_cast<size_t>(cursor_column_ - 1)],
                text.data(), n);
    text.remove_prefix(n);
    if (n == room) {
      cursor_column_ = kScreenColumns;
      wrap_pending_ = true;
    } else {
      cursor_column_ += static_cast<int>(n);
    }
  }
}

void Screen::LineEnd() {
  wrap_pending_ = false;
  cursor_column_ = 1;
  // Tested before the screen's last row, so that a region ending at row 25 scrolls there. Below a
  // shorter region, row 25 is not left: the cursor returns to its column 1 and later text
  // overwrites the row.
  if (cursor_row_ == region_bottom_) {
    ScrollRegion();
  } else if (cursor_row_ < kScreenRows) {
    ++cursor_row_;
  }
}

void Screen::ScrollRegion() {
  // The region's top row goes to its bottom, blanked; the others move up.
  uint8_t* top = order_.data() + (region_top_ - 1);
  // Saved because the move overwrites this slot. Putting it back at the bottom keeps each stored
  // row in order_ exactly once; a duplicate would make two screen rows share cells. A region of
  // one row moves nothing and is just blanked.
  const uint8_t leaving = *top;
  std::memmove(top, top + 1, static_cast<size_t>(region_bottom_ - region_top_));
  order_[static_cast<size_t>(region_bottom_ - 1)] = leaving;
  std::memset(cells_[leaving].data(), ' ', kScreenColumns);
}

void Screen::CheckPlace(int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
    throw Failure(kIllegalFunctionCall, "place outside the screen");
  }
}

}  // namespace hopstone
