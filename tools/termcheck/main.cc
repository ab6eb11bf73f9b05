// SPDX-License-Identifier: GPL-2.0-or-later
// A check of the real terminal: draws the layout with the clock, prints a
// monitor line that carries escape sequences and other control bytes, and
// then takes keys into the command line until F10 or END, writing the bytes
// of each key as hex to the file named by its argument, one key a line. It
// gives up by itself after a minute without keys. With "scroll" after the
// file's name it first prints hundreds of lines of every byte value, painting
// between them, then "termcheck scrolled", and writes the screen's 25 rows
// of 80 bytes to the file's name with ".screen" added.
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/failure.h"
#include "base/text.h"
#include "console/command_line.h"
#include "console/layout.h"
#include "console/screen.h"
#include "platform/terminal.h"
#include "station/state.h"

namespace {

constexpr int kIdleLimitMs = 60000;
constexpr int kPollMs = 200;

}  // namespace

int main(int argc, char** argv) {
  FILE* keys = argc > 1 ? std::fopen(argv[1], "w") : nullptr;
  hopstone::Terminal terminal;
  hopstone::Screen screen;
  hopstone::State state;
  state.console = &screen;
  hopstone::CommandLine command_line;
  try {
    terminal.Start();
  } catch (const hopstone::Failure& failure) {
    std::fprintf(stderr, "termcheck: %s\n", failure.what());
    return 1;
  }

  hopstone::DrawScreen(screen);
  hopstone::WriteClock(screen, "12:34:56");
  screen.PrintLine("termcheck ready");
  std::string hostile = " IN:\x1b]0;pwned\x07\x1b[2J";
  hostile += std::string("\x00\x01\x0d\x0a\xb3\x7f", 6);
  hostile += "end";
  screen.PrintLine(hostile);
  terminal.Paint(screen);
  if (argc > 2 && std::strcmp(argv[2], "scroll") == 0) {
    for (int i = 0; i < 600; ++i) {
      std::string line(static_cast<size_t>(i % 7 == 0 ? 0 : (i * 37) % 130),
                       ' ');
      for (size_t k = 0; k < line.size(); ++k)
        line[k] =
            static_cast<char>((static_cast<size_t>(i) * 31 + k * 17) % 256);
      screen.PrintLine(line);
      if (i % 5 == 0) terminal.Paint(screen);
    }
    screen.PrintLine("termcheck scrolled");
    terminal.Paint(screen);
    std::string rows;
    for (int row = 1; row <= hopstone::kScreenRows; ++row)
      rows += screen.Row(row);
    if (FILE* file =
            std::fopen((std::string(argv[1]) + ".screen").c_str(), "wb")) {
      std::fwrite(rows.data(), 1, rows.size(), file);
      std::fclose(file);
    }
  }

  int idle_ms = 0;
  bool done = false;
  while (!done && idle_ms < kIdleLimitMs) {
    pollfd input{terminal.Fd(), POLLIN, 0};
    int ready = poll(&input, 1, kPollMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0) idle_ms += kPollMs;
    for (std::string key = terminal.ReadKey(); !key.empty();
         key = terminal.ReadKey()) {
      idle_ms = 0;
      if (keys != nullptr) {
        std::fprintf(keys, "%s\n", hopstone::HexText(key).c_str());
        std::fflush(keys);
      }
      if (key == std::string("\x00\x44", 2) ||
          command_line.HandleKey(state, key) == hopstone::KeyResult::kEnd) {
        done = true;
        break;
      }
    }
    terminal.Paint(screen);
  }

  hopstone::ShutdownScreen(screen);
  terminal.Paint(screen);
  terminal.Restore();
  if (keys != nullptr) std::fclose(keys);
  std::printf("termcheck %s\n", done ? "done" : "gave up");
  return done ? 0 : 2;
}
