// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <climits>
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

// A terminal string without its padding ("$<5>", a delay for a slow
// terminal): what goes to the terminal is the text alone.
std::string WithoutPadding(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  for (const char* p = text; *p != '\0';) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (std::isdigit(static_cast<unsigned char>(*end)) || *end == '.' ||
             *end == '*' || *end == '/') {
        ++end;
      }
      if (*end == '>' && end > p + 2) {
        p = end + 1;
        continue;
      }
    }
    out += *p++;
  }
  return out;
}

// The cursor address of the terminals that speak ANSI, which is nearly all.
constexpr std::string_view kAnsiCursorAddress = "\x1b[%i%p1%d;%p2%dH";

void AppendDecimal(std::string& out, int value) {
  char digits[16];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

void AppendAnsiMove(std::string& out, int line, int column) {
  out += "\x1b[";
  AppendDecimal(out, line + 1);
  out += ';';
  AppendDecimal(out, column + 1);
  out += 'H';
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
  if (Capability("cup") == nullptr) {
    const char* type = std::getenv("TERM");
    Restore();
    throw Failure(kDeviceUnavailable,
                  std::string("cannot use the terminal type \"") +
                      (type != nullptr ? type : "") +
                      "\": it cannot place the cursor");
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  set_escdelay(kEscapeDelayMs);
  // ncurses' one refresh never stops to look for keys.
  typeahead(-1);
  // The painter draws the screen, never ncurses: ncurses' own screen is
  // brought up to date once here (the terminal's start-up, a clear, the
  // keypad's mode), so that reading a key finds nothing to refresh or send.
  keypad(stdscr, TRUE);
  wrefresh(stdscr);
  lines_ = LINES;
  columns_ = COLS;
  // Its windows are then of no use until the end: a cell each is enough
  // (about 160 kB of heap less), and the heap gives the rest back.
  resize_term(1, 1);
  wnoutrefresh(stdscr);
  malloc_trim(0);

  // A steady block where the terminal can set the cursor's shape, else the
  // terminal's very visible cursor (a block on the Linux console).
  block_shape_ = false;
  if (const char* shape = Capability("Ss")) {
    putp(tiparm(shape, kSteadyBlock));
    block_shape_ = true;
    cursor_reset_ = Capability("Se");
  }
  painter_.emplace(MakePainter());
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

ScreenPainter Terminal::MakePainter() const {
  TerminalControls controls;
  const char* address = Capability("cup");
  if (WithoutPadding(address) == kAnsiCursorAddress) {
    controls.move_cursor = AppendAnsiMove;
  } else {
    controls.move_cursor = [address = std::string(address)](
                               std::string& out, int line, int column) {
      out += WithoutPadding(tiparm(address.c_str(), line, column));
    };
  }
  controls.clear_screen = WithoutPadding(Capability("clear"));
  if (controls.clear_screen.empty()) {
    if (const char* below = Capability("ed")) {
      controls.move_cursor(controls.clear_screen, 0, 0);
      controls.clear_screen += WithoutPadding(below);
    }
  }
  controls.clear_to_line_end = WithoutPadding(Capability("el"));
  controls.hide_cursor = WithoutPadding(Capability("civis"));
  // Without a shape of its own the very visible cursor is the block.
  controls.show_cursor = WithoutPadding(Capability("cnorm"));
  if (!block_shape_)
    controls.show_cursor += WithoutPadding(Capability("cvvis"));
  controls.wraps_at_once = tigetflag("am") > 0 && tigetflag("xenl") <= 0;

  GlyphTable glyphs{};
  if (utf8_) {
    for (size_t byte = 0; byte < glyphs.size(); ++byte) {
      const auto unicode = static_cast<wchar_t>(kCp437ToUnicode[byte]);
      // A glyph the locale would draw wider or narrower than one cell would
      // shift the rest of the row.
      if (wcwidth(unicode) != 1) continue;
      char text[MB_LEN_MAX];
      std::mbstate_t state{};
      const size_t size = std::wcrtomb(text, unicode, &state);
      if (size == static_cast<size_t>(-1) || size > glyphs[byte].bytes.size())
        continue;
      std::memcpy(glyphs[byte].bytes.data(), text, size);
      glyphs[byte].size = static_cast<uint8_t>(size);
    }
  }
  return ScreenPainter(std::move(controls), glyphs);
}

bool Terminal::SendPainted() {
  if (paint_pipe_.valid() && pipe_written_) {
    pipe_written_ = false;
    std::fflush(stdout);
    // ncurses writes little (start-up, the end): a small buffer keeps the
    // stack under the paint's calls shallow.
    char buffer[4096];
    for (;;) {
      IoResult result = ReadSome(paint_pipe_.get(), buffer, sizeof buffer);
      if (result.bytes == 0) break;
      if (hung_up_) continue;  // nobody to show it to
      if (!output_.Add(std::string_view(buffer, result.bytes))) {
        // More than a paint waits: what the terminal shows is unknown now,
        // so it is painted in full once it takes output again.
        output_.Clear();
        painter_->Forget();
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
    lines_ = size.ws_row;
    columns_ = size.ws_col;
  }
  painter_->Forget();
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
  if (!painter_->Due(screen, lines_, columns_)) return;
  output_.Begin();
  painter_->Paint(screen, lines_, columns_, output_.buffer());
  if (!output_.End()) painter_->Forget();
  SendPainted();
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
        painter_->Forget();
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
  // ncurses leaves the cursor at the start of the bottom line of the size
  // it knows: it is told the terminal's lines (one column is all the end
  // needs, whatever size a terminal claims).
  if (lines_ > 0 && lines_ != LINES) resize_term(lines_, 1);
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
