// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ax25/address.h"
#include "console/layout.h"
#include "console/screen.h"
#include "fakes.h"

namespace hopstone {
namespace {

// Drives CommandLine one key at a time, first against a FakeConsole that records the output and
// then against a real Screen. The fixtures pass their State, which points at the console, to
// HandleKey; printable keys collect as text and Enter runs that text as a command. The tests
// compare the printed lines, the echo writes and the text that is left. Typed text and settings
// last for one test, so the calls within a test build on each other.
const std::string kF1("\x00\x3B", 2);
const std::string kHelpList =
    "MYCALL, MYALIAS, MYALIAS1, MYALIAS2, MYALIAS3, MYALIAS4, MYALIAS5, "
    "MYALIAS6, UINORTH, UISOUTH, UIEAST, UIWEST, UINORTHW, UISOUTHW, UIEASTW, "
    "UIWESTW, BAUDA, COMPORTA, PORTA, BT, BP, UIFLOOD, UITRACE, GPSCOMPRESS, "
    "BAUDB, COMPORTB, PORTB, MAXHOPS, MARKUSED, DIRECTONLY, VISCOUS, ROUTES, "
    "CALLS, RATELIMIT, SRCRATELIMIT, IGSERVER, IGLOGIN, IGPASS, IGFILTER, "
    "IGRX, IGTX, IGTXVIA, IGTXLIMIT, HOLD, B";
const std::string kCommandList = "Commands: END, HELP, STATS, HEARD";

// A configuration as the identity stage leaves the default one: the call
// and aliases in address form.
ConfigTable ConvertedDefault() {
  ConfigTable config;
  // The loop stops before kUiNorth because the slots from kMyCall up to there hold a single call
  // each, while kUiNorth holds a comma-separated path and needs EncodePath.
  for (int slot = kMyCall; slot < kUiNorth; ++slot) {
    config.SetValue(slot, EncodeCallsign(config.Value(slot)));
  }
  config.SetValue(kUiNorth, EncodePath("WIDE1-1,WIDE2-2"));
  // The literal is split because "a" and "b" are hex digits: written in one piece, they would be
  // read as part of the \x escape.
  config.SetValue(kBeaconText,
                  "\xC0"
                  "ab");
  config.SetValue(kBeaconInterval, "600");
  return config;
}

class CommandTest : public ::testing::Test {
 protected:
  CommandTest() {
    state_.config = ConvertedDefault();
    state_.console = &console_;
  }

  // Types each byte as a key, then Enter.
  KeyResult Run(std::string_view typed) {
    // No key before Enter may end the program, so the result that Run returns is that of the Enter
    // alone.
    for (char c : typed)
      EXPECT_EQ(Key(std::string(1, c)), KeyResult::kContinue);
    return Key("\r");
  }
  KeyResult Key(std::string_view key) {
    return command_line_.HandleKey(state_, key);
  }

  State state_;
  FakeConsole console_;
  CommandLine command_line_;
};

// The result defaults to kContinue, so only the rows that end the program have to name one.
struct CommandCase {
  std::string typed;
  std::vector<std::string> lines;
  KeyResult result = KeyResult::kContinue;
};

// Only callsign and path settings are shown in callsign form; a text that
// happens to begin with a byte beyond "z" (an APRS "{" message, say) is
// shown as it is.
TEST_F(CommandTest, ShowsOnlyCallsignAndPathSettingsAsCallsigns) {
  // "{" is 0x7B, the byte right after "z" (0x7A), and "~" is 0x7E. Both would look like encoded
  // addresses if the byte value rather than the slot decided.
  state_.config.SetValue(kBeaconText, "{MSG1234 HELLO");
  state_.config.SetValue(kGpsCompress, "~~~~~~~~");
  EXPECT_EQ(SettingLine(state_.config, kBeaconText), "BT {MSG1234 HELLO");
  EXPECT_EQ(SettingLine(state_.config, kGpsCompress), "GPSCOMPRESS ~~~~~~~~");
  // Of the stored path WIDE1-1,WIDE2-2 only the first address is shown, its call padded to six
  // characters before the SSID.
  EXPECT_EQ(SettingLine(state_.config, kUiNorth), "UINORTH WIDE1 -1");
}

TEST_F(CommandTest, AnswersEachCommand) {
  // Blanks before a name are skipped but one after it is not, so "END " is unknown. Names match
  // whole and in either case: "b" finds B although BT and BP start with it, and MYCALL1 does not
  // fall back to MYCALL.
  const std::vector<CommandCase> cases = {
      {"END", {"HOPSTONE terminating"}, KeyResult::kEnd},
      {"end", {"HOPSTONE terminating"}, KeyResult::kEnd},
      {"eNd", {"HOPSTONE terminating"}, KeyResult::kEnd},
      {"END ", {"         EH?"}},
      {"  END", {"HOPSTONE terminating"}, KeyResult::kEnd},
      {"HELP",
       {"---------------------- Command List ----------------------", kHelpList,
        kCommandList, ""}},
      {"Help",
       {"---------------------- Command List ----------------------", kHelpList,
        kCommandList, ""}},
      {"HELP ", {"         EH?"}},
      {"MYCALL", {"MYCALL NOCLUE-10"}},
      {"  mycall", {"MYCALL NOCLUE-10"}},
      {"MYALIAS3", {"MYALIAS3 " + std::string(kBlankAddress)}},
      {"UINORTH", {"UINORTH WIDE1 -1"}},
      {"BT",
       {"BT \xC0"
        "ab"}},
      {"b", {"B 600"}},
      {"HOLD", {"HOLD "}},
      {"MYCALL1", {"         EH?"}},
      {"", {}},
      {"   ", {}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    // Assigning in place keeps the address that state_.console holds. The command line itself is
    // not reset: each row depends on the Enter of the row before having emptied it, which the
    // check of Text() confirms.
    console_ = FakeConsole();
    // A value other than the expected one, so that finding PARS afterwards proves that this Enter
    // set it, also for an empty line.
    state_.module_id = "KEY";
    EXPECT_EQ(Run(c.typed), c.result);
    EXPECT_EQ(console_.lines, c.lines);
    EXPECT_EQ(console_.partial, "");
    EXPECT_EQ(command_line_.Text(), "");
    EXPECT_EQ(state_.module_id, "PARS");
  }
}

TEST_F(CommandTest, HelpNamesAll45KeysAndTheCommands) {
  Run("HELP");
  ASSERT_EQ(console_.lines.size(), 4u);
  int names = 0;
  for (std::string_view name : kConfigKeyNames) {
    // Slots without a name are skipped: an empty string is found in any text and would only raise
    // the count.
    if (name.empty()) continue;
    ++names;
    EXPECT_NE(console_.lines[1].find(std::string(name)), std::string::npos)
        << name;
  }
  EXPECT_EQ(names, 45);
  for (std::string_view name : kCommandNames) {
    EXPECT_NE(console_.lines[2].find(std::string(name)), std::string::npos)
        << name;
  }
  EXPECT_EQ(console_.lines[3], "");
}

TEST_F(CommandTest, ShowsPathPolicySettingsAsGiven) {
  state_.config.SetValue(kMaxHops, "2");
  state_.config.SetValue(kDirectOnly, "ON");
  Run("maxhops");
  Run("DIRECTONLY");
  Run("VISCOUS");
  // VISCOUS was never set here, so its line is the name and a blank with nothing after it.
  EXPECT_EQ(console_.lines, (std::vector<std::string>{
                                "MAXHOPS 2", "DIRECTONLY ON", "VISCOUS "}));
}

TEST_F(CommandTest, ShowsThePasscodeMasked) {
  state_.config.SetValue(kIgPass, "12345");
  state_.config.SetValue(kIgFilter, "m/50");
  Run("IGPASS");
  Run("igfilter");
  // The mask has eight asterisks for a passcode of five digits, so it does not follow the length
  // of the value.
  EXPECT_EQ(console_.lines,
            (std::vector<std::string>{"IGPASS ********", "IGFILTER m/50"}));
  EXPECT_EQ(state_.config.Value(kIgPass), "12345");
}

TEST_F(CommandTest, ShowingAValueLeavesItStored) {
  // A copy taken before the command, because showing the call turns the encoded address into text
  // and that text must not be written back.
  const std::string stored = state_.config.Value(kMyCall);
  Run("MYCALL");
  EXPECT_EQ(state_.config.Value(kMyCall), stored);
}

TEST_F(CommandTest, UnconvertedCallShowsAsStored) {
  // A fresh table still has the call as plain lower-case text. It comes out unchanged, where the
  // encoded form gives NOCLUE-10.
  state_.config = ConfigTable();
  Run("MYCALL");
  EXPECT_EQ(console_.lines, std::vector<std::string>{"MYCALL noclue-10"});
}

TEST_F(CommandTest, EmptyEnterPrintsAndErasesNothing) {
  Key("\r");
  EXPECT_TRUE(console_.lines.empty());
  EXPECT_TRUE(console_.outside.empty());
}

TEST_F(CommandTest, BackspaceOnEmptyLineEchoesOneBlank) {
  Key("\x08");
  EXPECT_EQ(command_line_.Text(), "");
  ASSERT_EQ(console_.outside.size(), 1u);
  // The echo starts at column 10, after "Command: ", and is the text plus one blank. With no text
  // only the blank is left.
  EXPECT_EQ(console_.outside[0],
            (FakeConsole::OutsideWrite{25, 10, " ", true}));
}

TEST_F(CommandTest, BackspaceRemovesTheLastByte) {
  for (std::string_view key : {"h", "e", "l", "q", "\x08", "p"}) Key(key);
  EXPECT_EQ(command_line_.Text(), "help");
  // The blank after the text wipes the character that a backspace has just removed from the end.
  EXPECT_EQ(console_.outside.back(),
            (FakeConsole::OutsideWrite{25, 10, "help ", true}));
}

TEST_F(CommandTest, ExtendedKeyAddsTwoBytes) {
  Key("E");
  Key(kF1);
  Key("\x1b");
  Key("\t");
  // The explicit length of 5 is needed because the text contains a zero byte, at which a plain
  // literal would end. Escape and Tab are kept as text like the two bytes of the extended key.
  EXPECT_EQ(command_line_.Text(), std::string("E\x00\x3B\x1b\t", 5));
  Run("");
  EXPECT_EQ(console_.lines, std::vector<std::string>{"         EH?"});
}

class CommandScreenTest : public ::testing::Test {
 protected:
  CommandScreenTest() {
    // The layout must be drawn first: it places the "Command:" row and puts the monitor cursor at
    // row 3, which the tests below rely on.
    DrawScreen(screen_);
    state_.console = &screen_;
  }
  void Type(std::string_view typed) {
    for (char c : typed) command_line_.HandleKey(state_, std::string(1, c));
  }
  std::string CommandRow() const { return screen_.Row(kCommandRow); }

  State state_;
  Screen screen_;
  CommandLine command_line_;
};

TEST_F(CommandScreenTest, TypingKeepsTheMonitorPosition) {
  screen_.Print("abc");
  Type("help");
  EXPECT_EQ(CommandRow().substr(0, 14), "Command: help ");
  // Continues right after "abc" only if the echo on the command row left the monitor cursor where
  // it was.
  screen_.Print("def");
  EXPECT_EQ(screen_.Row(3).substr(0, 6), "abcdef");
}

TEST_F(CommandScreenTest, EnterErasesTheWholeEcho) {
  Type(std::string(65, 'x'));
  command_line_.HandleKey(state_, "\r");
  EXPECT_EQ(CommandRow(), "Command:" + std::string(72, ' '));
  EXPECT_EQ(screen_.Row(3).substr(0, 12), "         EH?");
}

TEST_F(CommandScreenTest, LongLineEchoesItsLast70Bytes) {
  std::string typed;
  // Cycling through the alphabet makes neighbouring bytes differ, so an echo shifted by one place
  // would not compare equal.
  for (int i = 0; i < 75; ++i) typed.push_back(static_cast<char>('A' + i % 26));
  Type(typed);
  // Of 75 bytes the first 5 drop out. The 9 columns of "Command: ", 70 bytes and the closing blank
  // fill exactly 80 columns, so the last write hits the bottom-right cell and must not scroll the
  // screen or move the cursor.
  EXPECT_EQ(CommandRow(), "Command: " + typed.substr(5) + " ");
  EXPECT_EQ(screen_.Row(23), std::string(80, ' '));
  EXPECT_EQ(screen_.CursorRow(), 3);
  EXPECT_EQ(screen_.CursorColumn(), 1);
}

TEST_F(CommandScreenTest, EmptyEnterLeavesTheScreen) {
  const std::string before = CommandRow();
  const uint64_t version = screen_.Version();
  command_line_.HandleKey(state_, "\r");
  EXPECT_EQ(screen_.Version(), version);
  EXPECT_EQ(CommandRow(), before);
}

}  // namespace
}  // namespace hopstone
