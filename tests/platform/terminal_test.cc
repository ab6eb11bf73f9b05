// SPDX-License-Identifier: GPL-2.0-or-later
// The real terminal, checked through tools/termcheck in a private tmux server
// with an 80x25 pane: the painted layout, control bytes drawn as glyphs,
// resizing, and the bytes of the keys; the same screen under the terminal
// types of the field, with and without a UTF-8 locale, and after hundreds of
// scrolled lines of every byte value.
#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.h"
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

// termcheck in a tmux session of its own, ended with the test; `setting`
// goes before the command (such as "TERM=vt100"), `mode` after the file.
class TermcheckSession : public e2e::TmuxSession {
 public:
  explicit TermcheckSession(const std::string& setting = "",
                            const std::string& mode = "", bool utf8 = true)
      : TmuxSession("hopstone-term", utf8) {
    Run(setting + " '" + kTermcheck + "' keys " + mode);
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

// termcheck's screen once it is ready.
void ExpectFirstScreen(TermcheckSession& session) {
  std::vector<std::string> rows = session.Rows();
  ASSERT_GE(rows.size(), 25u) << session.Screen();
  EXPECT_EQ(rows[0], "12:34:56" + std::string(61, ' ') + "F10 to Exit");
  EXPECT_EQ(rows[1], std::string(80, '-'));
  EXPECT_EQ(rows[2], "termcheck ready");
  // The escape sequences arrive as glyphs: nothing retitled or cleared.
  EXPECT_EQ(rows[3], " IN:←]0;pwned•←[2J ☺♪◙│⌂end");
  EXPECT_EQ(rows[23], std::string(80, '-'));
  EXPECT_EQ(rows[24], "Command:");
  EXPECT_EQ(session.PaneFormat("#{cursor_x},#{cursor_y}"), "0,4");
}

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

  ExpectFirstScreen(session);
  EXPECT_NE(session.Tmux("display-message -p -t main '#{pane_title}'"),
            "pwned\n");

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

// The terminal types of the field, one without clearing to the line's end
// (made here from xterm's entry) and one that wraps as soon as its last
// column is written: the same screen, the notice on a small terminal, the
// screen back after it, and the terminal given back.
class TerminalTypeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalTypeTest, ShowsTheScreenAndGivesTheTerminalBack) {
  ASSERT_EQ(::access(kTermcheck.c_str(), X_OK), 0)
      << "build the termcheck target";
  ASSERT_NE(RunCommand("tmux -V"), "") << "tmux is needed";
  const std::string type = GetParam();
  std::string setting = "TERM=" + type;
  const std::string made = std::string(::testing::TempDir()) +
                           "hopstone-terminfo-" + std::to_string(::getpid());
  if (type == "xterm-no-el") {
    RunCommand("mkdir -p '" + made + "' && infocmp -1 -x xterm | sed -e " +
               "'s/^xterm|/xterm-no-el|/' -e '/^\tel=/d' >'" + made +
               "/src' && tic -x -o '" + made + "' '" + made + "/src'");
    ASSERT_EQ(RunCommand("TERMINFO='" + made +
                         "' infocmp -1 xterm-no-el | grep -c '^.el='"),
              "0\n");
    setting = "TERMINFO='" + made + "' " + setting;
  }
  TermcheckSession session(setting);
  ASSERT_TRUE(session.WaitForScreen("termcheck ready")) << session.Screen();
  ExpectFirstScreen(session);
  std::vector<std::string> rows;

  // A command line typed and taken back: its cells blank again.
  session.Type("heard");
  EXPECT_TRUE(WaitFor([&] { return session.Rows()[24] == "Command: heard"; }))
      << session.Screen();
  session.SendKeys("Enter");
  EXPECT_TRUE(WaitFor([&] {
    std::vector<std::string> now = session.Rows();
    return now.size() >= 25 && now[24] == "Command:" &&
           session.Screen().find("HEARD") != std::string::npos;
  })) << session.Screen();

  session.Tmux("resize-window -t main -x 30 -y 4");
  EXPECT_TRUE(WaitFor([&] {
    std::vector<std::string> now = session.Rows();
    return now.size() >= 4 && now[0] == "12:34:56" &&
           // Cut at the last column (before it, where writing that
           // bottom-right cell would scroll the terminal).
           now[3].rfind(kTooSmallNotice.substr(0, 28), 0) == 0;
  })) << session.Screen();
  session.Tmux("resize-window -t main -x 80 -y 25");
  EXPECT_TRUE(WaitFor([&] {
    std::vector<std::string> now = session.Rows();
    return now.size() >= 25 && now[3] == " IN:←]0;pwned•←[2J ☺♪◙│⌂end" &&
           now[24] == "Command:";
  })) << session.Screen();

  session.Type("end");
  session.SendKeys("Enter");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(session.WaitForScreen("termcheck done")) << session.Screen();
  // Given back at the start of the bottom line (or on the screen as it was
  // before, for a type with a screen of its own for programs).
  rows = session.Rows();
  ASSERT_GE(rows.size(), 24u) << session.Screen();
  EXPECT_TRUE(rows[0] == "termcheck done" || rows[23] == "termcheck done")
      << session.Screen();
  EXPECT_EQ(session.PaneFormat("#{alternate_on}"), "0");
  EXPECT_EQ(session.PaneFormat("#{cursor_flag}"), "1");
  RunCommand("rm -rf '" + made + "'");
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalTypeTest,
                         ::testing::Values("xterm", "screen", "tmux-256color",
                                           "linux", "vt100", "ansi",
                                           "xterm-no-el"),
                         [](const auto& type) {
                           std::string name = type.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

TEST(TerminalTest, ControlBytesAreDotsWithoutAUtf8Locale) {
  ASSERT_EQ(::access(kTermcheck.c_str(), X_OK), 0)
      << "build the termcheck target";
  TermcheckSession session("LC_ALL=C", "", /*utf8=*/false);
  ASSERT_TRUE(session.WaitForScreen("termcheck ready")) << session.Screen();
  EXPECT_EQ(session.Rows()[3], " IN:.]0;pwned..[2J......end");
  EXPECT_EQ(session.Rows()[0],
            "12:34:56" + std::string(61, ' ') + "F10 to Exit");
  session.SendKeys("F10");
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(TerminalTest, ATerminalThatCannotPlaceTheCursorIsRefused) {
  ASSERT_EQ(::access(kTermcheck.c_str(), X_OK), 0)
      << "build the termcheck target";
  TermcheckSession session("TERM=dumb");
  EXPECT_EQ(session.WaitForExit(), 1);
  EXPECT_NE(session.Stderr().find(
                "cannot use the terminal type \"dumb\": it cannot place the "
                "cursor"),
            std::string::npos)
      << session.Stderr();
}

// The glyph that the program shows for a byte in a UTF-8 locale.
std::string GlyphOf(unsigned char byte) {
  if (byte >= 0x20 && byte < 0x7F)
    return std::string(1, static_cast<char>(byte));
  const auto unicode = static_cast<wchar_t>(kCp437ToUnicode[byte]);
  if (wcwidth(unicode) != 1) return ".";
  char text[8];
  std::mbstate_t state{};
  const size_t size = std::wcrtomb(text, unicode, &state);
  return std::string(text, size);
}

TEST(TerminalTest, ManyScrolledLinesOfEveryByteLeaveTheModelOnScreen) {
  ASSERT_EQ(::access(kTermcheck.c_str(), X_OK), 0)
      << "build the termcheck target";
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  TermcheckSession session("", "scroll");
  ASSERT_TRUE(session.WaitForScreen("termcheck scrolled")) << session.Screen();
  std::string model;
  ASSERT_TRUE(WaitFor([&] {
    std::ifstream file(session.dir() + "/keys.screen", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    model = bytes.str();
    return model.size() == 25u * 80u;
  }));
  std::vector<std::string> want;
  for (size_t row = 0; row < 25; ++row) {
    std::string text;
    for (size_t column = 0; column < 80; ++column)
      text += GlyphOf(static_cast<unsigned char>(model[row * 80 + column]));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    want.push_back(text);
  }
  std::vector<std::string> shown;
  EXPECT_TRUE(WaitFor([&] {
    shown = session.Rows();
    shown.resize(25);
    return shown == want;
  }));
  for (size_t row = 0; row < 25; ++row)
    EXPECT_EQ(shown[row], want[row]) << "row " << row + 1;
  session.SendKeys("F10");
  EXPECT_EQ(session.WaitForExit(), 0);
}

}  // namespace
}  // namespace hopstone
