// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "base/failure.h"
#include "console/cp437.h"
#include "platform/descriptor.h"

namespace hopstone {
namespace {

// The short wait after an Escape for the rest of a key's sequence.
constexpr int kEscapeDelayMs = 25;
// The DECSCUSR shape of a steady block.
constexpr int kSteadyBlock = 2;
// What the paint pipe holds at most: far more than one paint.
constexpr int kPaintPipeSize = 1024 * 1024;
// The longest the end waits for a terminal to take the restoring bytes.
constexpr double kRestoreSeconds = 0.3;

volatile sig_atomic_t resized = 0;

void OnResize(int) { resized = 1; }

// A terminfo string capability, or null when the terminal lacks it.
const char* Capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

std::string Extended(unsigned char scan_code) {
  return std::string{'\0', static_cast<char>(scan_code)};
}

// The PC key of an ncurses key code; empty for keys the PC does not have.
std::string ExtendedKey(wint_t code) {
  if (code >= static_cast<wint_t>(KEY_F(1)) &&
      code <= static_cast<wint_t>(KEY_F(10))) {
    return Extended(static_cast<unsigned char>(0x3B + (code - KEY_F(1))));
  }
  switch (code) {
    case KEY_F(11):
      return Extended(0x85);
    case KEY_F(12):
      return Extended(0x86);
    case KEY_UP:
      return Extended(0x48);
    case KEY_DOWN:
      return Extended(0x50);
    case KEY_LEFT:
      return Extended(0x4B);
    case KEY_RIGHT:
      return Extended(0x4D);
    case KEY_HOME:
    case KEY_FIND:
    case KEY_A1:
      return Extended(0x47);
    case KEY_END:
    case KEY_SELECT:
    case KEY_C1:
      return Extended(0x4F);
    case KEY_PPAGE:
    case KEY_A3:
      return Extended(0x49);
    case KEY_NPAGE:
    case KEY_C3:
      return Extended(0x51);
    case KEY_IC:
      return Extended(0x52);
    case KEY_DC:
      return Extended(0x53);
    case KEY_BTAB:
      return Extended(0x0F);
    case KEY_ENTER:
      return "\r";
    case KEY_BACKSPACE:
      return "\x08";
    default:
      return {};
  }
}

// The byte of a character key; empty for a character the PC set lacks.
std::string CharacterKey(wint_t c, bool utf8) {
  if (c == 0x0A || c == 0x0D) return "\r";
  if (c == 0x7F || c == 0x08) return "\x08";
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  if (utf8) {
    if (auto byte = UnicodeToCp437(static_cast<char32_t>(c))) {
      return std::string(1, static_cast<char>(*byte));
    }
    return {};
  }
  if (c <= 0xFF) return std::string(1, static_cast<char>(c));
  return {};
}

// Whether the locale that the environment names is a UTF-8 one.
bool AsksForUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string text(value);
    for (char& c : text)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find("utf-8") != std::string::npos ||
           text.find("utf8") != std::string::npos;
  }
  return false;
}

}  // namespace

Terminal::~Terminal() { Restore(); }

void Terminal::Start() {
  if (started_) return;
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    throw Failure(kDeviceUnavailable,
                  "the console needs a terminal on standard input and output");
  }
  // Only the character type: numbers keep their "." whatever the locale.
  if (std::setlocale(LC_CTYPE, "") == nullptr && AsksForUtf8()) {
    // A UTF-8 locale named in the environment but not installed.
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  modes_saved_ = ::tcgetattr(STDOUT_FILENO, &saved_modes_) == 0;
  // The size is taken here, from the terminal, not by ncurses from its pipe.
  struct sigaction action {};
  action.sa_handler = OnResize;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    const char* type = std::getenv("TERM");
    throw Failure(kDeviceUnavailable,
                  std::string("cannot use the terminal type \"") +
                      (type != nullptr ? type : "") + "\"");
  }
  set_term(screen_);
  started_ = true;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  set_escdelay(kEscapeDelayMs);
  // A paint is never cut short to look for keys: the keyboard is read by
  // the cycle, and the poll per paint would cost more than it saves.
  typeahead(-1);
  // Until it has once been through endwin(), ncurses flushes its output at
  // every cursor move: a paint would be tens of small writes. Once through,
  // a paint is one.
  endwin();
  doupdate();

  for (size_t byte = 0; byte < glyphs_.size(); ++byte) {
    wchar_t glyph = L'.';
    if (byte >= 0x20 && byte < 0x7F) {
      glyph = static_cast<wchar_t>(byte);
    } else if (utf8_) {
      wchar_t unicode = static_cast<wchar_t>(kCp437ToUnicode[byte]);
      // A glyph the locale would draw wider or narrower than one cell would
      // shift the rest of the row.
      if (wcwidth(unicode) == 1) glyph = unicode;
    }
    glyphs_[byte] = glyph;
  }

  // A steady block where the terminal can set the cursor's shape, else the
  // terminal's very visible cursor (a block on the Linux console).
  block_shape_ = false;
  if (const char* shape = Capability("Ss")) {
    putp(tiparm(shape, kSteadyBlock));
    block_shape_ = true;
    cursor_reset_ = Capability("Se");
  }
  cursor_mode_ = -1;
  painted_valid_ = false;
  owed_ = nullptr;

  // From here on ncurses writes into the pipe, and the terminal gets the
  // bytes through a descriptor of its own that never blocks (a description
  // of its own where the system gives one, so the shell's stays as it was).
  std::fflush(stdout);
  const char* name = ::ttyname(STDOUT_FILENO);
  terminal_fd_.Reset(
      name != nullptr
          ? OpenRetrying(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)
          : -1);
  terminal_fd_shared_ = !terminal_fd_.valid();
  if (terminal_fd_shared_) {
    terminal_fd_.Reset(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
    ::fcntl(terminal_fd_.get(), F_SETFL,
            ::fcntl(terminal_fd_.get(), F_GETFL) | O_NONBLOCK);
  }
  int pipe_ends[2];
  saved_stdout_.Reset(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  if (terminal_fd_.valid() && saved_stdout_.valid() &&
      ::pipe2(pipe_ends, O_CLOEXEC) == 0) {
    UniqueFd write_end(pipe_ends[1]);
    ::fcntl(write_end.get(), F_SETPIPE_SZ, kPaintPipeSize);
    ::fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
    ::dup2(write_end.get(), STDOUT_FILENO);
    paint_pipe_.Reset(pipe_ends[0]);
    pipe_written_ = true;
  }
}

bool Terminal::SendPainted() {
  if (paint_pipe_.valid() && pipe_written_) {
    pipe_written_ = false;
    std::fflush(stdout);
    char buffer[16384];
    for (;;) {
      IoResult result = ReadSome(paint_pipe_.get(), buffer, sizeof buffer);
      if (result.bytes == 0) break;
      if (hung_up_) continue;  // nobody to show it to
      if (!output_.Add(std::string_view(buffer, result.bytes))) {
        // More than a paint waits: what the terminal shows is unknown now,
        // so it is painted in full once it takes output again.
        output_.Clear();
        painted_valid_ = false;
      }
      // A read short of the buffer took all the pipe held.
      if (result.bytes < sizeof buffer) break;
    }
  }
  if (hung_up_) return false;
  if (int error = output_.Flush(terminal_fd_.get()); error != 0) {
    output_.Clear();
    hung_up_ = true;
    return false;
  }
  return output_.empty();
}

void Terminal::TakeResize() {
  if (!resized) return;
  resized = 0;
  winsize size{};
  if (::ioctl(terminal_fd_.get(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  painted_valid_ = false;
}

void Terminal::AddPollFds(std::vector<pollfd>& fds) const {
  fds.push_back({started_ ? STDIN_FILENO : -1, POLLIN, 0});
  fds.push_back(
      {started_ && !output_.empty() ? terminal_fd_.get() : -1, POLLOUT, 0});
}

void Terminal::Polled(const pollfd* entries) {
  if (entries[0].revents & (POLLHUP | POLLERR | POLLNVAL)) hung_up_ = true;
  if (entries[1].revents & (POLLERR | POLLNVAL)) hung_up_ = true;
}

bool Terminal::Gone() {
  if (!hung_up_ && started_) {
    pollfd keyboard{STDIN_FILENO, POLLIN, 0};
    if (::poll(&keyboard, 1, 0) > 0 &&
        (keyboard.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      hung_up_ = true;
    }
  }
  return hung_up_;
}

void Terminal::Paint(const Screen& screen) {
  if (!started_) return;
  // A terminal that has not taken the last paint yet gets no new one.
  if (!SendPainted()) {
    owed_ = &screen;
    return;
  }
  owed_ = nullptr;
  TakeResize();
  const int lines = LINES;
  const int columns = COLS;
  if (lines != painted_lines_ || columns != painted_columns_)
    painted_valid_ = false;
  if (painted_valid_ && screen.Version() == painted_version_) return;

  const bool fits = lines >= kScreenRows && columns >= kScreenColumns;
  // Rows of the screen shown; a terminal too small keeps a row for the notice.
  const int rows_shown =
      fits ? kScreenRows : std::clamp(lines - 1, 0, kScreenRows);
  const int columns_shown = std::min(columns, kScreenColumns);
  const bool repaint_all = !painted_valid_;
  if (repaint_all) werase(stdscr);

  for (int r = 0; r < rows_shown; ++r) {
    auto& painted_row = painted_[static_cast<size_t>(r)];
    for (int c = 0; c < columns_shown; ++c) {
      unsigned char byte = screen.At(r + 1, c + 1);
      if (!repaint_all && painted_row[static_cast<size_t>(c)] == byte) continue;
      painted_row[static_cast<size_t>(c)] = byte;
      wchar_t text[2] = {glyphs_[byte], L'\0'};
      cchar_t cell;
      setcchar(&cell, text, A_NORMAL, 0, nullptr);
      // The bottom-right cell reports ERR although it is drawn.
      mvwadd_wch(stdscr, r, c, &cell);
    }
  }

  int cursor_line = screen.CursorRow() - 1;
  int cursor_column = screen.CursorColumn() - 1;
  if (!fits && lines > 0) {
    const int notice_line = std::min(lines - 1, kScreenRows);
    mvwaddnstr(stdscr, notice_line, 0, kTooSmallNotice.data(),
               std::min(columns, static_cast<int>(kTooSmallNotice.size())));
    if (cursor_line >= rows_shown || cursor_column >= columns_shown) {
      cursor_line = notice_line;
      cursor_column = 0;
    }
  }

  const int mode = screen.CursorVisible() ? 1 : 0;
  if (mode != cursor_mode_) {
    // Without a shape capability the very visible cursor is the block.
    if (mode == 0 || block_shape_ || curs_set(2) == ERR) curs_set(mode);
    cursor_mode_ = mode;
  }
  if (lines > 0 && columns > 0) {
    wmove(stdscr, std::min(cursor_line, lines - 1),
          std::min(cursor_column, columns - 1));
  }
  wnoutrefresh(stdscr);
  doupdate();
  pipe_written_ = true;
  SendPainted();

  painted_valid_ = true;
  painted_lines_ = lines;
  painted_columns_ = columns;
  painted_version_ = screen.Version();
}

void Terminal::Flush() {
  if (!started_ || (output_.empty() && !pipe_written_ && owed_ == nullptr)) {
    return;
  }
  if (SendPainted() && owed_ != nullptr) Paint(*owed_);
}

std::string Terminal::ReadKey() {
  if (!started_) return {};
  TakeResize();
  for (;;) {
    wint_t code = 0;
    const int kind = wget_wch(stdscr, &code);
    if (kind == ERR) return {};
    if (kind == KEY_CODE_YES) {
      if (code == static_cast<wint_t>(KEY_RESIZE)) {
        painted_valid_ = false;
        continue;
      }
      std::string key = ExtendedKey(code);
      if (!key.empty()) return key;
      continue;
    }
    std::string key = CharacterKey(code, utf8_);
    if (!key.empty()) return key;
  }
}

int Terminal::Fd() const { return STDIN_FILENO; }

void Terminal::Restore() noexcept {
  if (!started_) return;
  started_ = false;
  if (cursor_reset_ != nullptr) putp(cursor_reset_);
  curs_set(1);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  cursor_reset_ = nullptr;
  std::fflush(stdout);
  // The bytes that give the terminal back, if it takes them soon; pending
  // paint is dropped.
  if (paint_pipe_.valid()) {
    output_.Clear();
    std::string rest;
    char buffer[16384];
    for (IoResult result;
         (result = ReadSome(paint_pipe_.get(), buffer, sizeof buffer)).bytes >
         0;) {
      rest.append(buffer, result.bytes);
    }
    WriteWithin(terminal_fd_.get(), rest, kRestoreSeconds);
    ::dup2(saved_stdout_.get(), STDOUT_FILENO);
    paint_pipe_.Reset();
  }
  saved_stdout_.Reset();
  if (modes_saved_) ::tcsetattr(STDOUT_FILENO, TCSANOW, &saved_modes_);
  if (terminal_fd_.valid() && terminal_fd_shared_) {
    ::fcntl(terminal_fd_.get(), F_SETFL,
            ::fcntl(terminal_fd_.get(), F_GETFL) & ~O_NONBLOCK);
  }
  terminal_fd_.Reset();
}

}  // namespace hopstone
