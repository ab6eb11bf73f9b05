// SPDX-License-Identifier: GPL-2.0-or-later
// The painter against a small terminal of the test's own, which obeys the
// few sequences the painter may send (cursor address, clear to the end of
// the line, clear the screen, cursor visibility) and counts anything else
// as a fault: after every paint the terminal must show the model.
#include "console/screen_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/layout.h"
#include "station/clock_tick.h"

namespace hopstone {
namespace {

// UTF-8 text of a code point.
std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Three bytes reach up to U+FFFF, which covers the glyphs used here. The bullet U+2022 gives
    // 0xE0 | 2, 0x80 | 0 and 0x80 | 0x22, that is E2 80 A2.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

GlyphTable Cp437Glyphs() {
  // Starts zeroed, so the bytes behind a shorter glyph stay 0; size tells how many of them count.
  GlyphTable glyphs{};
  for (size_t byte = 0; byte < glyphs.size(); ++byte) {
    std::string text = Utf8(kCp437ToUnicode[byte]);
    std::copy(text.begin(), text.end(), glyphs[byte].bytes.begin());
    glyphs[byte].size = static_cast<uint8_t>(text.size());
  }
  return glyphs;
}

// What each cell shows as its text: the glyph, or "." without one.
std::string CellText(unsigned char byte, bool utf8) {
  if (byte >= 0x20 && byte < 0x7F)
    return std::string(1, static_cast<char>(byte));
  return utf8 ? Utf8(kCp437ToUnicode[byte]) : ".";
}

// A terminal of lines x columns that speaks the ANSI sequences.
class TestTerminal {
 public:
  TestTerminal(int lines, int columns, bool delayed_wrap = true)
      : lines_(lines), columns_(columns), delayed_wrap_(delayed_wrap) {
    Resize(lines, columns);
  }
  void Resize(int lines, int columns) {
    lines_ = lines;
    columns_ = columns;
    // New cells hold "~" rather than a blank, so a blank that the painter failed to send shows up
    // as a difference.
    cells_.assign(static_cast<size_t>(lines),
                  std::vector<std::string>(static_cast<size_t>(columns), "~"));
    line_ = column_ = 0;
  }

  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1B) {
        i = Escape(bytes, i);
      } else if (byte < 0x20 || byte == 0x7F) {
        // Line feed and carriage return count as faults too: the painter has to place text by
        // cursor addresses alone.
        faults_ += "control byte " + std::to_string(byte) + "; ";
        ++i;
      } else {
        // The first byte of a UTF-8 character gives its length, so a whole glyph goes into one
        // cell.
        size_t size = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        Put(bytes.substr(i, size));
        i += size;
      }
    }
  }

  const std::string& Cell(int line, int column) const {
    return cells_[static_cast<size_t>(line)][static_cast<size_t>(column)];
  }
  std::string Line(int line, int from, int to) const {
    std::string text;
    for (int c = from; c < to; ++c) text += Cell(line, c);
    return text;
  }
  int line() const { return line_; }
  int column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }
  const std::string& faults() const { return faults_; }

 private:
  void Put(const std::string& glyph) {
    // With delayed wrap, a glyph in the last column leaves the cursor there, and only the next
    // glyph moves to a new line. That is why such a terminal can have its bottom-right cell
    // written without scrolling.
    if (wrap_pending_) {
      wrap_pending_ = false;
      column_ = 0;
      NextLine();
    }
    cells_[static_cast<size_t>(line_)][static_cast<size_t>(column_)] = glyph;
    if (column_ + 1 < columns_) {
      ++column_;
    } else if (delayed_wrap_) {
      wrap_pending_ = true;
    } else {
      column_ = 0;
      NextLine();
    }
  }
  void NextLine() {
    if (line_ + 1 < lines_) {
      ++line_;
    } else {
      // A step below the last line would scroll a real terminal and shift every row, so it is
      // recorded as a fault and the line stays.
      faults_ += "scrolled; ";
    }
  }
  void Blank(int line, int from) {
    for (int c = from; c < columns_; ++c)
      cells_[static_cast<size_t>(line)][static_cast<size_t>(c)] = " ";
  }
  // Reads one sequence that starts at i and returns the index of the first byte after it. A
  // sequence that is cut off or unknown is added to the faults, which Shows and the tests look at
  // afterwards.
  size_t Escape(const std::string& bytes, size_t i) {
    size_t end = i + 1;
    if (end >= bytes.size() || bytes[end] != '[') {
      faults_ += "unknown escape; ";
      return end;
    }
    ++end;
    while (end < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[end])) ||
            bytes[end] == ';' || bytes[end] == '?')) {
      ++end;
    }
    if (end >= bytes.size()) {
      faults_ += "cut escape; ";
      return end;
    }
    const std::string parameters = bytes.substr(i + 2, end - i - 2);
    const char final = bytes[end];
    // A complete sequence cancels a waiting wrap, so after a cursor move the next glyph goes to
    // the addressed cell.
    wrap_pending_ = false;
    if (final == 'H') {
      // Addresses count from 1 and default to 1;1, so a bare "H" is the home position. Values
      // outside the terminal are held at its edge.
      int line = 1, column = 1;
      if (!parameters.empty())
        std::sscanf(parameters.c_str(), "%d;%d", &line, &column);
      line_ = std::clamp(line - 1, 0, lines_ - 1);
      column_ = std::clamp(column - 1, 0, columns_ - 1);
    } else if (final == 'K' && parameters.empty()) {
      Blank(line_, column_);
    } else if (final == 'J' && parameters.empty()) {
      Blank(line_, column_);
      for (int l = line_ + 1; l < lines_; ++l) Blank(l, 0);
    } else if (final == 'l' && parameters == "?25") {
      cursor_visible_ = false;
    } else if (final == 'h' && parameters == "?25") {
      cursor_visible_ = true;
    } else {
      faults_ += "unknown sequence " + parameters + final + "; ";
    }
    return end + 1;
  }

  int lines_;
  int columns_;
  bool delayed_wrap_;
  std::vector<std::vector<std::string>> cells_;
  int line_ = 0;
  int column_ = 0;
  bool wrap_pending_ = false;
  bool cursor_visible_ = true;
  std::string faults_;
};

void AnsiMove(std::string& out, int line, int column) {
  out += "\x1b[" + std::to_string(line + 1) + ";" + std::to_string(column + 1) +
         "H";
}

TerminalControls Ansi() {
  TerminalControls controls;
  controls.move_cursor = AnsiMove;
  // Homes the cursor first, because the clearing runs from the cursor onwards.
  controls.clear_screen = "\x1b[H\x1b[J";
  controls.clear_to_line_end = "\x1b[K";
  controls.hide_cursor = "\x1b[?25l";
  controls.show_cursor = "\x1b[?25h";
  return controls;
}

// Whether the terminal shows the screen as the painter must.
// A terminal that wraps at once keeps its bottom-right cell.
::testing::AssertionResult Shows(const TestTerminal& terminal,
                                 const Screen& screen, int lines, int columns,
                                 bool utf8, bool wraps_at_once) {
  // Faults come first: a stray sequence is an error even when the cells happen to be right.
  if (!terminal.faults().empty())
    return ::testing::AssertionFailure() << terminal.faults();
  const bool fits = lines >= kScreenRows && columns >= kScreenColumns;
  // A terminal that is too small gives up one line for the notice. At 20x60 it shows 19 rows of 60
  // columns; at 1x1 no row is left, only the notice.
  const int rows = fits ? kScreenRows : std::clamp(lines - 1, 0, kScreenRows);
  const int shown = std::min(columns, kScreenColumns);
  for (int r = 0; r < rows; ++r) {
    // The bottom-right cell is left out when writing it would scroll, which needs the last line,
    // the full width and a terminal that wraps at once.
    const int compared =
        wraps_at_once && r == lines - 1 && shown == columns ? shown - 1 : shown;
    std::string want;
    for (int c = 0; c < compared; ++c)
      want += CellText(screen.At(r + 1, c + 1), utf8);
    if (terminal.Line(r, 0, compared) != want) {
      return ::testing::AssertionFailure()
             << "line " << r << ": \"" << terminal.Line(r, 0, compared)
             << "\" instead of \"" << want << "\"";
    }
  }
  if (!fits && lines > 0) {
    // The notice stands right below the rows shown and is cut to the width, less one more column
    // where it would touch the bottom-right cell.
    const int notice = std::min(lines - 1, kScreenRows);
    int length = std::min(columns, static_cast<int>(kTooSmallNotice.size()));
    if (wraps_at_once && notice == lines - 1 && length == columns) --length;
    const std::string text = terminal.Line(notice, 0, columns);
    if (text.rfind(kTooSmallNotice.substr(0, static_cast<size_t>(length)), 0) !=
        0) {
      return ::testing::AssertionFailure() << "no notice: " << text;
    }
  }
  int line = screen.CursorRow() - 1;
  int column = screen.CursorColumn() - 1;
  if (!fits && (line >= rows || column >= shown)) {
    line = std::min(lines - 1, kScreenRows);
    column = 0;
  }
  line = std::min(line, lines - 1);
  column = std::min(column, columns - 1);
  if (terminal.line() != line || terminal.column() != column) {
    return ::testing::AssertionFailure()
           << "cursor at " << terminal.line() << "," << terminal.column()
           << " instead of " << line << "," << column;
  }
  if (terminal.cursor_visible() != screen.CursorVisible())
    return ::testing::AssertionFailure() << "cursor visibility";
  return ::testing::AssertionSuccess();
}

// The bytes of one paint on an 80x25 terminal.
std::string Painted(ScreenPainter& painter, const Screen& screen) {
  std::string out;
  // The painter remembers what it sent before, so successive calls with the same painter give only
  // the differences.
  painter.Paint(screen, kScreenRows, kScreenColumns, out);
  return out;
}

TEST(ScreenPainterTest, AChangedCellIsAllThatIsSent) {
  ScreenPainter painter(Ansi(), Cp437Glyphs());
  Screen screen;
  DrawScreen(screen);
  WriteClock(screen, "12:34:56");
  EXPECT_EQ(Painted(painter, screen).substr(0, 6), "\x1b[H\x1b[J");
  EXPECT_FALSE(painter.Due(screen, 25, 80));

  // Only the last digit differs from the clock before, and it stands in column 8 of row 1.
  WriteClock(screen, "12:34:57");
  ASSERT_TRUE(painter.Due(screen, 25, 80));
  // The changed cell, and the cursor back at its place.
  EXPECT_EQ(Painted(painter, screen), "\x1b[1;8H7\x1b[3;1H");

  // A line that became shorter is cleared from its new end.
  screen.PrintLine("a longer line");
  EXPECT_EQ(Painted(painter, screen), "\x1b[3;1Ha longer line\x1b[4;1H");
  screen.MoveCursor(3, 1);
  screen.Print("short");
  // "a longer line" has 13 characters: "short" replaces five and these eight blanks the rest. The
  // blanks do not move the cursor, so it stays after "short", just where the terminal's own cursor
  // is, and no closing move is sent.
  screen.WriteOutsideMonitor(3, 6, "        ", true);
  EXPECT_EQ(Painted(painter, screen), "\x1b[3;1Hshort\x1b[K");
}

TEST(ScreenPainterTest, ATerminalWithoutLineClearingGetsBlanks) {
  TerminalControls controls = Ansi();
  controls.clear_to_line_end.clear();
  ScreenPainter painter(controls, Cp437Glyphs());
  Screen screen;
  screen.PrintLine("abcdef");
  Painted(painter, screen);
  screen.MoveCursor(1, 1);
  screen.WriteOutsideMonitor(1, 3, "    ", false);
  // Without the clearing sequence, exactly the four cells that held "cdef" are overwritten with
  // blanks, and "ab" is not sent again.
  EXPECT_EQ(Painted(painter, screen), "\x1b[1;3H    \x1b[1;1H");
}

TEST(ScreenPainterTest, ControlBytesInTheGlyphTableAreDrawnAsDots) {
  GlyphTable glyphs = Cp437Glyphs();
  // One entry holds a complete clear-screen sequence, one is empty and one is a line feed. None
  // may reach the terminal as it is.
  glyphs[0x1B] = GlyphText{{'\x1b', '[', '2', 'J'}, 4};
  glyphs[0x9B] = GlyphText{};
  glyphs[0x0A] = GlyphText{{'\x0a'}, 1};
  ScreenPainter painter(Ansi(), glyphs);
  Screen screen;
  screen.Print(std::string("\x1b\x9b\x0a\x07", 4));
  const std::string out = Painted(painter, screen);
  // Three dots for the replaced entries, then the untouched bullet of byte 0x07.
  EXPECT_NE(out.find("...\xE2\x80\xA2"), std::string::npos) << out;
  TestTerminal terminal(25, 80);
  terminal.Feed(out);
  EXPECT_EQ(terminal.faults(), "");
}

// Random traffic, commands and resizes on terminals with and without each
// of the optional sequences: after every paint the terminal shows the
// model, nothing scrolls it and nothing else reaches it.
TEST(ScreenPainterTest, TheTerminalShowsTheModelAfterEveryPaint) {
  struct Kind {
    const char* name;
    bool line_clearing;
    bool screen_clearing;
    bool delayed_wrap;
    bool utf8;
  };
  const Kind kinds[] = {
      {"ansi utf-8", true, true, true, true},
      {"no line clearing", false, true, true, true},
      {"no screen clearing", true, false, true, false},
      {"neither", false, false, true, true},
      {"wraps at once", true, true, false, true},
      {"wraps at once, no line clearing", false, true, false, false},
  };
  struct Size {
    int lines;
    int columns;
  };
  // Covers the exact fit, one column or line more, one line too few, and sizes down to a single
  // cell.
  const Size sizes[] = {{25, 80}, {30, 100}, {25, 81}, {26, 80}, {24, 80},
                        {20, 60}, {5, 20},   {1, 1},   {2, 34},  {25, 80}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    TerminalControls controls = Ansi();
    if (!kind.line_clearing) controls.clear_to_line_end.clear();
    if (!kind.screen_clearing) controls.clear_screen.clear();
    controls.wraps_at_once = !kind.delayed_wrap;
    // With an empty table, everything outside printable ASCII must come out as a dot, as CellText
    // expects.
    GlyphTable glyphs = kind.utf8 ? Cp437Glyphs() : GlyphTable{};
    ScreenPainter painter(controls, glyphs);
    // A fixed seed gives each kind of terminal the same sequence of steps, so a failing step
    // number can be reproduced.
    std::mt19937 random(7);
    Screen screen;
    DrawScreen(screen);
    TestTerminal terminal(25, 80, kind.delayed_wrap);
    size_t size_index = 0;
    Size size = sizes[0];
    for (int step = 0; step < 400; ++step) {
      switch (random() % 8) {
        case 0:
        case 1:
        case 2: {
          // Up to 119 bytes, so some lines are longer than the 80 columns. About a third of the
          // bytes may have any value, control codes included.
          std::string line(random() % 120, ' ');
          for (char& c : line) {
            c = static_cast<char>(random() % 3 == 0 ? random() % 256
                                                    : 'A' + random() % 26);
          }
          screen.PrintLine(line);
          break;
        }
        case 3:
          screen.PrintLine("");
          break;
        case 4: {
          // The command line, often up to its last column.
          std::string text(random() % 2 == 0 ? 71 : random() % 72, 'x');
          // Columns 10 to 80 are 71 cells. Padding to that width overwrites the rest of a longer
          // text from an earlier step.
          text.resize(kScreenColumns - kCommandColumn + 1, ' ');
          screen.WriteOutsideMonitor(kCommandRow, kCommandColumn, text, true);
          break;
        }
        case 5:
          // The hour stays between 10 and 99, so the clock text keeps its eight characters.
          WriteClock(screen, std::to_string(10 + step % 90) + ":00:00");
          break;
        case 6:
          if (random() % 10 == 0) screen.ClearRegion();
          if (random() % 10 == 0) screen.SetCursorVisible(random() % 2 == 0);
          break;
        case 7:
          if (random() % 6 == 0) {
            size = sizes[++size_index % std::size(sizes)];
            terminal.Resize(size.lines, size.columns);
            // The resized terminal no longer holds what was sent before. Without this the painter
            // would send only differences and leave stale cells.
            painter.Forget();
          }
          break;
      }
      // Only about one step in three paints, so a paint often has to carry several changes, or a
      // resize together with later traffic.
      if (random() % 3 != 0) continue;
      std::string out;
      painter.Paint(screen, size.lines, size.columns, out);
      terminal.Feed(out);
      ASSERT_TRUE(Shows(terminal, screen, size.lines, size.columns, kind.utf8,
                        !kind.delayed_wrap))
          << "step " << step << " at " << size.lines << "x" << size.columns;
      // Where the terminal's bottom-right cell would scroll it, it is never
      // written.
      if (!kind.delayed_wrap && size.lines == 25 && size.columns == 80) {
        // The command text often puts an "x" in the model's last cell, so finding one here would
        // mean that the painter had written it.
        EXPECT_NE(terminal.Cell(24, 79), "x");
      }
    }
  }
}

}  // namespace
}  // namespace hopstone
