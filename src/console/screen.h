// SPDX-License-Identifier: GPL-2.0-or-later
// The console as a model: 25 rows of 80 bytes, a cursor and one scrolling
// region. Rows and columns are counted from 1, row 1 at the top. A cell holds
// whatever byte was written to it; only the painter decides how a byte looks.
//
// Writing puts bytes at the cursor and moves it right. A byte written at
// column 80 leaves the cursor there with a wrap pending, so a line of exactly
// 80 bytes followed by a line end takes one row, not two; the next byte
// continues at column 1 of the next row. Moving down from the last row of the
// region scrolls the region's rows up by one and leaves every other row alone.
// Outside the region (the cursor put there by MoveCursor) moving down stops
// at row 25 and never scrolls.
#ifndef HOPSTONE_CONSOLE_SCREEN_H_
#define HOPSTONE_CONSOLE_SCREEN_H_

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/io.h"

namespace hopstone {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

// The layout's rows.
inline constexpr int kMonitorTop = 3;
inline constexpr int kMonitorBottom = 23;
inline constexpr int kCommandRow = 25;

class Screen : public MonitorOutput {
 public:
  // A blank screen whose region is the whole screen, cursor at row 1,
  // column 1, cursor visible.
  Screen();

  void Print(std::string_view text) override;
  void PrintLine(std::string_view text) override;

  // Remembers the cursor, writes the text at row/column with the whole screen
  // as the region, makes rows 3 to 23 the region and puts the cursor back on
  // its row, at its column when restore_column is true, else at column 1.
  // Bytes that would pass column 80 are dropped: a write at a fixed place
  // never wraps into other rows and never scrolls.
  void WriteOutsideMonitor(int row, int column, std::string_view text,
                           bool restore_column) override;

  // Blanks the rows of the region; the cursor goes to its top row, column 1.
  void ClearRegion();
  // Blanks all 25 rows; the cursor goes to the region's top row, column 1.
  void ClearScreen();
  // Makes rows top to bottom the region and puts the cursor at column 1 of
  // its first row. Throws Failure 5 unless 1 <= top <= bottom <= 25.
  void SetRegion(int top, int bottom);
  // Throws Failure 5 for a place outside the screen.
  void MoveCursor(int row, int column);

  void SetCursorVisible(bool visible);
  bool CursorVisible() const { return cursor_visible_; }

  int CursorRow() const { return cursor_row_; }
  int CursorColumn() const { return cursor_column_; }
  int RegionTop() const { return region_top_; }
  int RegionBottom() const { return region_bottom_; }

  // The 80 bytes of a row. Throws Failure 5 for a row outside 1 to 25.
  std::string Row(int row) const;
  using RowCells = std::array<unsigned char, kScreenColumns>;
  // The cells of a row (counted from 1, inside the screen) where they are,
  // until the screen changes.
  const RowCells& RowBytes(int row) const { return Cells(row); }
  // The byte at row/column, both counted from 1 and inside the screen.
  unsigned char At(int row, int column) const {
    return Cells(row)[static_cast<size_t>(column - 1)];
  }

  // Hears every line printed at the cursor as it ends: the bytes of one
  // PrintLine and of the Prints before it, however many rows they took. A
  // move of the cursor, a new region or a clearing forgets a line not yet
  // ended. This is the traffic log's and the headless output's view.
  using LineListener = std::function<void(std::string_view line)>;
  void SetLineListener(LineListener listener) {
    listener_ = std::move(listener);
    line_.clear();
  }

  // Goes up by one at every change of the cells, the cursor or its
  // visibility, so that a painter can skip an unchanged screen cheaply.
  uint64_t Version() const { return version_; }

 private:
  void Write(std::string_view text);
  void LineEnd();
  void ScrollRegion();
  static void CheckPlace(int row, int column);
  // The cells of a row (counted from 1).
  RowCells& Cells(int row) {
    return cells_[order_[static_cast<size_t>(row - 1)]];
  }
  const RowCells& Cells(int row) const {
    return cells_[order_[static_cast<size_t>(row - 1)]];
  }

  // The rows' cells, kept where they are: order_ says which of them each
  // row of the screen shows, so that a scroll moves 25 indexes, not the
  // cells of 21 rows.
  std::array<RowCells, kScreenRows> cells_;
  std::array<uint8_t, kScreenRows> order_ = [] {
    std::array<uint8_t, kScreenRows> order{};
    for (size_t i = 0; i < order.size(); ++i) {
      order[i] = static_cast<uint8_t>(i);
    }
    return order;
  }();
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  // Set when a byte went into column 80: the next byte starts a new row.
  bool wrap_pending_ = false;
  int region_top_ = 1;
  int region_bottom_ = kScreenRows;
  bool cursor_visible_ = true;
  uint64_t version_ = 0;
  LineListener listener_;
  // The line being printed, for the listener.
  std::string line_;
};

}  // namespace hopstone

#endif  // HOPSTONE_CONSOLE_SCREEN_H_
