// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/screen_painter.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace hopstone {
namespace {

// A run of changed cells goes on over at most this many unchanged ones:
// writing them again costs less than a new cursor address.
constexpr int kLongestGap = 8;

// Takes an unsigned char so that bytes from 0x80 up compare as large values, not as negative ones.
bool IsPlain(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

// Whether a glyph's text may go to a terminal: no control byte in it.
bool IsDrawable(const GlyphText& glyph) {
  // An empty glyph would draw nothing and shift the rest of its run one column left; a size above
  // 4 would read past the array.
  if (glyph.size == 0 || glyph.size > glyph.bytes.size()) return false;
  for (size_t i = 0; i < glyph.size; ++i) {
    const auto byte = static_cast<unsigned char>(glyph.bytes[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

ScreenPainter::ScreenPainter(TerminalControls controls,
                             const GlyphTable& glyphs)
    : controls_(std::move(controls)), glyphs_(glyphs) {
  // Glyphs given for printable ASCII are overwritten, because AppendGlyphs copies those bytes
  // straight from the cells without looking at the table.
  for (size_t byte = 0; byte < glyphs_.size(); ++byte) {
    GlyphText& glyph = glyphs_[byte];
    if (IsPlain(static_cast<unsigned char>(byte))) {
      glyph = GlyphText{{static_cast<char>(byte)}, 1};
    } else if (!IsDrawable(glyph)) {
      glyph = GlyphText{{'.'}, 1};
    }
  }
}

void ScreenPainter::Paint(const Screen& screen, int lines, int columns,
                          std::string& out) {
  const bool fits = lines >= kScreenRows && columns >= kScreenColumns;
  // Rows of the screen shown; a terminal too small keeps a row for the notice.
  const int rows_shown =
      fits ? kScreenRows : std::clamp(lines - 1, 0, kScreenRows);
  const int columns_shown = std::clamp(columns, 0, kScreenColumns);
  const int mode = screen.CursorVisible() ? 1 : 0;
  // Hiding comes before the cells are drawn and showing comes last, so a cursor that changes state
  // is not seen travelling over the rows. After Forget the mode is -1, so either state is sent
  // again.
  if (mode == 0 && cursor_mode_ != 0) {
    out += controls_.hide_cursor;
    cursor_mode_ = 0;
  }

  const bool repaint_all = !valid_ || lines != lines_ || columns != columns_;
  // Set before the rows are painted: PaintRow compares the cursor's column with columns_.
  lines_ = lines;
  columns_ = columns;
  bool every_cell = false;
  if (repaint_all) {
    cursor_line_ = -1;
    if (controls_.clear_screen.empty()) {
      // Without a clearing sequence the old contents stay on the terminal, so painted_ cannot be
      // compared with and blanks have to be written too.
      every_cell = true;
    } else {
      out += controls_.clear_screen;
      for (auto& row : painted_) row.fill(' ');
    }
  }
  for (int r = 0; r < rows_shown; ++r) {
    // The bottom-right cell of a terminal that wraps at once is left alone.
    const bool last_cell_kept =
        controls_.wraps_at_once && r == lines - 1 && columns_shown == columns;
    PaintRow(r, screen.RowBytes(r + 1), columns_shown,
             columns_shown - (last_cell_kept ? 1 : 0), every_cell, out);
  }

  int cursor_line = screen.CursorRow() - 1;
  int cursor_column = screen.CursorColumn() - 1;
  if (!fits && lines > 0) {
    const int notice_line = std::min(lines - 1, kScreenRows);
    // Sent only with a full repaint, as no row painted later touches the notice's line.
    if (repaint_all && columns > 0) {
      int length = std::min(columns, static_cast<int>(kTooSmallNotice.size()));
      if (controls_.wraps_at_once && notice_line == lines - 1 &&
          length == columns) {
        // Filling the bottom line would scroll such a terminal, so at 20 columns only 19
        // characters of the notice go out.
        --length;
      }
      controls_.move_cursor(out, notice_line, 0);
      out.append(kTooSmallNotice.substr(0, static_cast<size_t>(length)));
      if (every_cell && length < columns) out += controls_.clear_to_line_end;
      cursor_line_ = -1;
    }
    // A cursor in the part that is cut off has no place on the terminal, so it waits at the start
    // of the notice.
    if (cursor_line >= rows_shown || cursor_column >= columns_shown) {
      cursor_line = notice_line;
      cursor_column = 0;
    }
  }
  if (lines > 0 && columns > 0) {
    cursor_line = std::min(cursor_line, lines - 1);
    cursor_column = std::min(cursor_column, columns - 1);
    // PaintRow records where its output left the cursor, so no address is sent when it already
    // stands in the right place. An unknown position is -1 and differs from every real line.
    if (cursor_line != cursor_line_ || cursor_column != cursor_column_) {
      controls_.move_cursor(out, cursor_line, cursor_column);
      cursor_line_ = cursor_line;
      cursor_column_ = cursor_column;
    }
  }
  if (mode == 1 && cursor_mode_ != 1) {
    out += controls_.show_cursor;
    cursor_mode_ = 1;
  }

  valid_ = true;
  version_ = screen.Version();
}

void ScreenPainter::PaintRow(int line, const Screen::RowCells& cells, int width,
                             int writable, bool every_cell, std::string& out) {
  if (width <= 0) return;
  auto& shown = painted_[static_cast<size_t>(line)];
  const unsigned char* now = cells.data();
  const unsigned char* was = shown.data();
  const auto width_bytes = static_cast<size_t>(width);
  int first = 0;
  int last = width - 1;
  if (!every_cell) {
    // Besides saving work, this return guarantees a difference within the width, which is what
    // stops the two scans below.
    if (std::memcmp(now, was, width_bytes) == 0) return;
    while (now[first] == was[first]) ++first;
    while (now[last] == was[last]) --last;
  }
  auto changed = [&](int c) { return every_cell || now[c] != was[c]; };
  // Where the row's blank end begins: a change there is cleared, not drawn.
  int blank_from = width;
  while (blank_from > 0 && now[blank_from - 1] == ' ') --blank_from;
  // If "ABCDEF" becomes "AB", the changes span columns 2 to 5 and blank_from is 2: nothing is
  // drawn, and one clearing at column 2 does the rest.
  const bool clear_end =
      !controls_.clear_to_line_end.empty() && last >= blank_from;
  const int end = std::min(clear_end ? blank_from : last + 1, writable);

  int at = -1;  // the cursor's column on this line, -1 when not known
  for (int c = first; c < end;) {
    if (!changed(c)) {
      ++c;
      continue;
    }
    int run_last = c;
    // Changes at columns 0 and 8 go out as one run, with the unchanged cells between them written
    // again; a change at column 9 instead would start a run with its own address.
    for (int k = c + 1; k < end && k - run_last <= kLongestGap; ++k) {
      if (changed(k)) run_last = k;
    }
    if (at != c) controls_.move_cursor(out, line, c);
    AppendGlyphs(now + c, now + run_last + 1, out);
    c = run_last + 1;
    at = c;
  }
  if (clear_end) {
    const int from = std::max(first, blank_from);
    // When drawing stopped right where the blanks begin, the cursor is already there and the
    // address is saved.
    if (at != from) controls_.move_cursor(out, line, from);
    out += controls_.clear_to_line_end;
    at = from;
  }
  // Done last, because `was` points into these cells and changed() reads them until the drawing
  // ends.
  std::memcpy(shown.data(), now, width_bytes);
  // A cursor past the last column waits to wrap: its place is not known.
  const bool known = at >= 0 && at < columns_;
  cursor_line_ = known ? line : -1;
  cursor_column_ = at;
}

void ScreenPainter::AppendGlyphs(const unsigned char* from,
                                 const unsigned char* to,
                                 std::string& out) const {
  // Printable stretches are appended in one piece, other bytes one glyph at a time. PaintRow
  // counts one column for each byte, so each glyph must fill exactly one cell however many bytes
  // its text has.
  while (from < to) {
    const unsigned char* plain = from;
    while (plain < to && IsPlain(*plain)) ++plain;
    out.append(reinterpret_cast<const char*>(from),
               static_cast<size_t>(plain - from));
    if (plain == to) break;
    const GlyphText& glyph = glyphs_[*plain];
    out.append(glyph.bytes.data(), glyph.size);
    from = plain + 1;
  }
}

}  // namespace hopstone
