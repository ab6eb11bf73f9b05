// SPDX-License-Identifier: GPL-2.0-or-later
// The real terminal, checked through tools/termcheck in a private tmux server
// with an 80x25 pane: the painted layout, control bytes drawn as glyphs,
// resizing, and the bytes of the keys.
#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace hopstone {
namespace {

using e2e::RunCommand;
using e2e::WaitFor;

const std::string kTermcheck = std::string(HOPSTONE_BINARY_DIR) + "/termcheck";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

// termcheck in a tmux session of its own, ended with the test.
class TermcheckSession : public e2e::TmuxSession {
 public:
  TermcheckSession() : TmuxSession("hopstone-term", /*utf8=*/true) {
    Run("'" + kTermcheck + "' keys");
  }

  std::vector<std::string> Rows() { return Lines(Screen()); }
  std::vector<std::string> Keys() {
    std::ifstream file(dir() + "/keys");
    std::stringstream text;
    text << file.rdbuf();
    return Lines(text.str());
  }
  // Sends one key in tmux notation and waits until termcheck has read it.
  std::string Press(const std::string& key) {
    const size_t before = Keys().size();
    SendKeys(key);
    if (!WaitFor([&] { return Keys().size() > before; })) return "no key read";
    return Keys()[before];
  }
};

TEST(TerminalTest, StartFailsWithoutATerminal) {
  ASSERT_EQ(::access(kTermcheck.c_str(), X_OK), 0)
      << "build the termcheck target";
  const std::string output = RunCommand(
      "'" + kTermcheck + "' </dev/null 2>&1 >/dev/null; echo status $?");
  EXPECT_NE(output.find("needs a terminal"), std::string::npos) << output;
  EXPECT_NE(output.find("status 1"), std::string::npos) << output;
}

TEST(TerminalTest, PaintsLayoutAndDrawsControlBytesAsGlyphs) {
  ASSERT_EQ(::access(kTermcheck.c_str(), X_OK), 0)
      << "build the termcheck target";
  ASSERT_NE(RunCommand("tmux -V"), "") << "tmux is needed";
  TermcheckSession session;
  ASSERT_TRUE(session.WaitForScreen("termcheck ready")) << session.Screen();

  std::vector<std::string> rows = session.Rows();
  ASSERT_GE(rows.size(), 25u) << session.Screen();
  EXPECT_EQ(rows[0], "12:34:56" + std::string(61, ' ') + "F10 to Exit");
  EXPECT_EQ(rows[1], std::string(80, '-'));
  EXPECT_EQ(rows[2], "termcheck ready");
  // The escape sequences arrive as glyphs: nothing retitled or cleared.
  EXPECT_EQ(rows[3], " IN:←]0;pwned•←[2J ☺♪◙│⌂end");
  EXPECT_EQ(rows[23], std::string(80, '-'));
  EXPECT_EQ(rows[24], "Command:");
  EXPECT_NE(session.Tmux("display-message -p -t main '#{pane_title}'"),
            "pwned\n");
  EXPECT_EQ(
      session.Tmux("display-message -p -t main '#{cursor_x},#{cursor_y}'"),
      "0,4\n");

  session.Tmux("resize-window -t main -x 60 -y 20");
  EXPECT_TRUE(session.WaitForScreen(std::string(kTooSmallNotice)))
      << session.Screen();
  EXPECT_EQ(session.Rows()[0], "12:34:56");
  session.Tmux("resize-window -t main -x 80 -y 25");
  EXPECT_TRUE(WaitFor([&] {
    std::string screen = session.Screen();
    return screen.find("F10 to Exit") != std::string::npos &&
           screen.find(std::string(kTooSmallNotice)) == std::string::npos;
  })) << session.Screen();
  EXPECT_EQ(session.Rows()[3], " IN:←]0;pwned•←[2J ☺♪◙│⌂end");

  struct KeyCase {
    std::string tmux_key;
    std::string bytes;
  };
  const KeyCase keys[] = {
      {"F1", "00 3B"},   {"F9", "00 43"},    {"F11", "00 85"},
      {"F12", "00 86"},  {"Up", "00 48"},    {"Down", "00 50"},
      {"Left", "00 4B"}, {"Right", "00 4D"}, {"Home", "00 47"},
      {"End", "00 4F"},  {"PPage", "00 49"}, {"NPage", "00 51"},
      {"IC", "00 52"},   {"DC", "00 53"},    {"Escape", "1B"},
      {"Tab", "09"},     {"BSpace", "08"},   {"C-h", "08"},
      {"a", "61"},       {"Enter", "0D"},    {"C-j", "0D"},
  };
  for (const KeyCase& key : keys) {
    EXPECT_EQ(session.Press(key.tmux_key), key.bytes) << key.tmux_key;
  }

  for (char c : std::string("help")) session.Press(std::string(1, c));
  EXPECT_EQ(session.Rows()[24], "Command: help");
  session.Press("Enter");
  EXPECT_TRUE(session.WaitForScreen("Command List")) << session.Screen();
  EXPECT_EQ(session.Rows()[24], "Command:");

  EXPECT_EQ(session.Press("F10"), "00 44");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(session.WaitForScreen("termcheck done")) << session.Screen();
}

}  // namespace
}  // namespace hopstone
