// SPDX-License-Identifier: GPL-2.0-or-later
// The painter: the bytes that bring a terminal from what it shows to the
// screen model. It keeps the cells it painted; a row that differs gets its
// changed cells at their place (a cursor address, then the glyphs), and the
// rest of a row that became blank is cleared with the terminal's own
// clearing where it has one. The first paint, one after a resize and one
// after output was lost clear the terminal and start from blank.
//
// A cell never goes out as its byte: each byte is drawn as its glyph's text
// from a table of 256, printable ASCII as itself, so no byte of a frame ever
// reaches the terminal as a control code. A terminal larger than 80x25 shows
// the screen at its top-left; a smaller one what fits, and a notice on the
// row below.
#ifndef HOPSTONE_CONSOLE_SCREEN_PAINTER_H_
#define HOPSTONE_CONSOLE_SCREEN_PAINTER_H_

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace hopstone {

// The shown notice when the terminal is smaller than the screen.
inline constexpr std::string_view kTooSmallNotice =
    "HOPSTONE needs a terminal of 80x25";

// What a terminal shows for one byte of the screen: one cell's text.
struct GlyphText {
  std::array<char, 4> bytes{};
  uint8_t size = 0;
};
using GlyphTable = std::array<GlyphText, 256>;

// The terminal's own sequences for what the painter does.
struct TerminalControls {
  // Appends the sequence that puts the cursor at line and column (counted
  // from 0).
  std::function<void(std::string& out, int line, int column)> move_cursor;
  // Blanks the whole terminal; empty when the terminal cannot, and then
  // every cell is written.
  std::string clear_screen;
  // Blanks from the cursor to the end of its line; empty when the terminal
  // cannot, and then blanks are written.
  std::string clear_to_line_end;
  std::string hide_cursor;
  std::string show_cursor;
  // The terminal moves to the next line as soon as its last column is
  // written (automatic margins without the delayed wrap): its bottom-right
  // cell would scroll it, so that cell is never written, only cleared.
  bool wraps_at_once = false;
};

class ScreenPainter {
 public:
  // A glyph that would hold a control byte, or none at all, is drawn ".".
  ScreenPainter(TerminalControls controls, const GlyphTable& glyphs);

  // Whether painting the screen on a terminal of this size would send
  // anything.
  bool Due(const Screen& screen, int lines, int columns) const {
    return !valid_ || lines != lines_ || columns != columns_ ||
           screen.Version() != version_;
  }

  // Appends to `out` what shows the screen on a terminal of lines x columns
  // that shows what the last paint sent, and takes the screen as shown.
  void Paint(const Screen& screen, int lines, int columns, std::string& out);

  // What the terminal shows is unknown (output was lost): the next paint
  // clears it and sends everything again.
  void Forget() {
    valid_ = false;
    cursor_mode_ = -1;
    cursor_line_ = -1;
  }

 private:
  void PaintRow(int line, const Screen::RowCells& cells, int width,
                int writable, bool every_cell, std::string& out);
  void AppendGlyphs(const unsigned char* from, const unsigned char* to,
                    std::string& out) const;

  TerminalControls controls_;
  GlyphTable glyphs_;
  // What the terminal shows, valid for the size it was painted at.
  std::array<Screen::RowCells, kScreenRows> painted_{};
  bool valid_ = false;
  int lines_ = 0;
  int columns_ = 0;
  uint64_t version_ = 0;
  // 1 shown, 0 hidden, -1 not known.
  int cursor_mode_ = -1;
  // Where the terminal's cursor was left, or -1 when not known.
  int cursor_line_ = -1;
  int cursor_column_ = -1;
};

}  // namespace hopstone

#endif  // HOPSTONE_CONSOLE_SCREEN_PAINTER_H_
