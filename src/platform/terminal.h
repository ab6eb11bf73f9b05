// The real console: the screen model painted onto the terminal with
// ncursesw, and the keyboard read from it. Painting sends only the cells that
// changed since the last paint. Bytes that are not printable ASCII are drawn
// as their PC glyphs (through Unicode when the locale is UTF-8, else as "."),
// so no byte of a frame ever reaches the terminal as a control code. Keys
// come as the PC keyboard delivers them: one byte for a character key, 00 and
// the scan code for an extended key.
#ifndef HOPSTONE_PLATFORM_TERMINAL_H_
#define HOPSTONE_PLATFORM_TERMINAL_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/io.h"
#include "console/screen.h"

struct screen;  // ncurses' SCREEN

namespace hopstone {

// The shown notice when the terminal is smaller than the screen.
inline constexpr std::string_view kTooSmallNotice =
    "HOPSTONE needs a terminal of 80x25";

class Terminal : public KeySource {
 public:
  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() override;

  // Takes over the terminal on standard input and output: raw keys without
  // echo, keypad decoding with a short escape delay, reads that never wait,
  // a visible block cursor. Throws Failure 68 when standard input or output
  // is not a terminal or the terminal type is unknown.
  void Start();

  // Brings the terminal up to date with the screen: the cells that changed,
  // and the cursor at the screen's cursor. A terminal larger than 80x25
  // shows the screen at its top-left; a smaller one what fits and a notice.
  void Paint(const Screen& screen);

  // The next key, or empty when none is waiting; never waits (but for the
  // short escape delay after a lone Escape). A resize is taken here and
  // repainted in full by the next Paint.
  std::string ReadKey() override;

  // The descriptor to poll for keys.
  int Fd() const;

  // Gives the terminal back as it was (cursor shape, modes, screen). Safe to
  // call more than once and when Start was never called.
  void Restore() noexcept;

  bool Started() const { return started_; }
  // Whether glyphs go out as Unicode (the locale is UTF-8).
  bool Utf8() const { return utf8_; }

 private:
  using Cells =
      std::array<std::array<unsigned char, kScreenColumns>, kScreenRows>;

  struct ::screen* screen_ = nullptr;
  bool started_ = false;
  bool utf8_ = false;
  // The glyph drawn for each byte value.
  std::array<wchar_t, 256> glyphs_{};
  // Set when the terminal took the block shape; reset restores its own.
  bool block_shape_ = false;
  const char* cursor_reset_ = nullptr;

  // What the terminal shows, valid for the size it was painted at.
  Cells painted_{};
  bool painted_valid_ = false;
  int painted_lines_ = 0;
  int painted_columns_ = 0;
  uint64_t painted_version_ = 0;
  int cursor_mode_ = -1;
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_TERMINAL_H_
