// SPDX-License-Identifier: GPL-2.0-or-later
// The real console: the screen model painted onto the terminal, and the
// keyboard read from it. ncursesw knows the terminal (its type's strings),
// takes it over and gives it back, and decodes the keys; the paint is the
// painter's (console/screen_painter.h): only the cells that changed, each
// byte drawn as its PC glyph (through Unicode when the locale is UTF-8, else
// as "."), so no byte of a frame ever reaches the terminal as a control
// code. Keys come as the PC keyboard delivers them: one byte for a character
// key, 00 and the scan code for an extended key.
//
// Nothing waits on the terminal: a paint goes to it through a non-blocking
// descriptor in one write, after whatever ncurses wrote (into a pipe of the
// program's own) before it. While the terminal does not take output (a
// frozen session), painting is skipped; it goes on when the terminal takes
// the rest, and a hang-up of the keyboard is seen by the wait.
#ifndef HOPSTONE_PLATFORM_TERMINAL_H_
#define HOPSTONE_PLATFORM_TERMINAL_H_

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"
#include "console/screen.h"
#include "console/screen_painter.h"
#include "platform/output_queue.h"
#include "platform/poll_source.h"

struct screen;  // ncurses' SCREEN

namespace hopstone {

class Terminal : public KeySource, public PollSource {
 public:
  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() override;

  // Takes over the terminal on standard input and output: raw keys without
  // echo, keypad decoding with a short escape delay, reads that never wait,
  // a visible block cursor. Throws Failure 68 when standard input or output
  // is not a terminal, or the terminal type is unknown or cannot place the
  // cursor.
  void Start();

  // Brings the terminal up to date with the screen: the cells that changed,
  // and the cursor at the screen's cursor. A terminal larger than 80x25
  // shows the screen at its top-left; a smaller one what fits and a notice.
  void Paint(const Screen& screen);

  // Sends what still waits for the terminal; once the terminal has taken it
  // all, a paint skipped meanwhile is made up. Cheap when nothing waits.
  void Flush();

  // The next key, or empty when none is waiting; never waits (but for the
  // short escape delay after a lone Escape). A resize is taken here and
  // repainted in full by the next Paint.
  std::string ReadKey() override;

  // The descriptor to poll for keys.
  int Fd() const;

  // The keyboard, and the terminal's output while bytes wait for it.
  void AddPollFds(std::vector<pollfd>& fds) const override;
  void Polled(const pollfd* entries) override;
  // Whether the keyboard hung up or reached its end (the terminal went
  // away), or the terminal refused output for good.
  bool HungUp() const { return hung_up_; }
  // Whether the terminal is gone: it hung up, or the keyboard shows so now
  // (a hang-up that came with its SIGHUP, before any wait saw it).
  bool Gone();

  // Gives the terminal back as it was (cursor shape, modes, screen). Safe to
  // call more than once and when Start was never called.
  void Restore() noexcept;

  bool Started() const { return started_; }
  // Whether glyphs go out as Unicode (the locale is UTF-8).
  bool Utf8() const { return utf8_; }

 private:
  // Moves what ncurses wrote into the queue and sends the queue; returns
  // true when nothing is left waiting for the terminal.
  bool SendPainted();
  void TakeResize();
  // The painter, with this terminal's sequences and the locale's glyphs.
  ScreenPainter MakePainter() const;

  struct ::screen* screen_ = nullptr;
  bool started_ = false;
  bool utf8_ = false;
  // Set when the terminal took the block shape; reset restores its own.
  bool block_shape_ = false;
  const char* cursor_reset_ = nullptr;

  std::optional<ScreenPainter> painter_;
  // The terminal's size, as it told at the start and at each resize.
  int lines_ = 0;
  int columns_ = 0;

  // The terminal itself, non-blocking, and the modes it had at the start.
  UniqueFd terminal_fd_;
  bool terminal_fd_shared_ = false;
  UniqueFd saved_stdout_;
  UniqueFd paint_pipe_;
  // Whether ncurses may have written into the pipe since it was emptied.
  bool pipe_written_ = false;
  // The screen of a paint skipped while the terminal had not taken the last.
  const Screen* owed_ = nullptr;
  bool modes_saved_ = false;
  termios saved_modes_{};
  OutputQueue output_{256 * 1024};
  bool hung_up_ = false;
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_TERMINAL_H_
