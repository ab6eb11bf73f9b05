// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "config/config_reader.h"
#include "config/config_table.h"
#include "fakes.h"

namespace hopstone {
namespace {

TEST(ConfigTableTest, StartsWithKeyNamesAndDefault) {
  ConfigTable table;
  EXPECT_EQ(table.Value(kMyCall), "noclue-10");
  int named = 0;
  for (int slot = 0; slot < kConfigSlots; ++slot) {
    if (!table.KeyName(slot).empty()) ++named;
    if (slot != kMyCall) {
      EXPECT_EQ(table.Value(slot), "") << slot;
    }
  }
  EXPECT_EQ(named, 45);
  EXPECT_EQ(table.KeyName(26), "PORTB");
  EXPECT_EQ(table.KeyName(27), "MAXHOPS");
  EXPECT_EQ(table.KeyName(30), "VISCOUS");
  EXPECT_EQ(table.KeyName(31), "ROUTES");
  EXPECT_EQ(table.KeyName(34), "SRCRATELIMIT");
  EXPECT_EQ(table.KeyName(35), "IGSERVER");
  EXPECT_EQ(table.KeyName(42), "IGTXLIMIT");
  EXPECT_EQ(table.KeyName(43), "");
  EXPECT_EQ(table.KeyName(62), "HOLD");
  EXPECT_EQ(ConfigTable::FindKey("B"), 63);
  EXPECT_EQ(ConfigTable::FindKey("BT"), 19);
  EXPECT_EQ(ConfigTable::FindKey("GPSCOMPRESS"), 23);
  EXPECT_EQ(ConfigTable::FindKey("mycall"), std::nullopt);
  EXPECT_EQ(ConfigTable::FindKey(""), std::nullopt);
}

// Equal stamps mean equal values: every change takes a new one, a copy keeps
// it along with the values, a table moved from takes a new one.
TEST(ConfigTableTest, StampChangesWithTheValues) {
  ConfigTable table;
  ConfigTable other;
  EXPECT_NE(table.Stamp(), 0u);
  EXPECT_NE(table.Stamp(), other.Stamp());
  uint64_t before = table.Stamp();
  table.SetValue(kMyAlias, "RELAY");
  EXPECT_NE(table.Stamp(), before);
  before = table.Stamp();
  table.SetValue(kMyAlias, "RELAY");
  EXPECT_NE(table.Stamp(), before);

  ConfigTable copy = table;
  EXPECT_EQ(copy.Stamp(), table.Stamp());
  other = table;
  EXPECT_EQ(other.Stamp(), table.Stamp());
  copy.SetValue(kMyAlias, "OTHER");
  EXPECT_NE(copy.Stamp(), table.Stamp());
  EXPECT_EQ(table.Value(kMyAlias), "RELAY");

  const uint64_t moved_stamp = table.Stamp();
  ConfigTable moved = std::move(table);
  EXPECT_EQ(moved.Stamp(), moved_stamp);
  EXPECT_EQ(moved.Value(kMyAlias), "RELAY");
  EXPECT_NE(table.Stamp(), moved_stamp);
  other = std::move(moved);
  EXPECT_EQ(other.Stamp(), moved_stamp);
  EXPECT_NE(moved.Stamp(), moved_stamp);
}

struct LineCase {
  std::string file;
  int slot;
  std::string value;
};

class ConfigReaderTest : public testing::TestWithParam<LineCase> {};

TEST_P(ConfigReaderTest, StoresWhatTheLinesSay) {
  ConfigTable table;
  FakeConsole console;
  ReadConfigText(GetParam().file, table, console);
  EXPECT_EQ(table.Value(GetParam().slot), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigReaderTest,
    testing::Values(
        LineCase{"MYCALL N0CALL\r\nMYCALL N1CALL\r\n", 0, "N1CALL"},
        LineCase{"MYCALL\r\n", 0, "noclue-10"}, LineCase{"MYCALL \r\n", 0, ""},
        LineCase{"MYCALL  N0CALL\r\n", 0, " N0CALL"},
        LineCase{" MYCALL N0CALL\r\n", 0, "noclue-10"},
        LineCase{"MYCALL=N0CALL\r\n", 0, "noclue-10"},
        LineCase{"MYCALL\tN0CALL\r\n", 0, "noclue-10"},
        LineCase{"b 600\r\n", 63, "600"}, LineCase{"b 600\r\n", 19, ""},
        LineCase{"mycall n0call-3", 0, "N0CALL-3"},
        LineCase{"BT Hello there \r\n", 19, "HELLO THERE "},
        LineCase{"BT a\xE4z\r\n", 19, "A\xE4Z"},
        // Lone CR and lone LF end lines too; the last line needs no end.
        LineCase{"HOLD 30\rB 60\nBT x", 62, "30"},
        LineCase{"HOLD 30\rB 60\nBT x", 63, "60"},
        LineCase{"HOLD 30\rB 60\nBT x", 19, "X"},
        LineCase{"PORTA tnc\n\nCOMPORTA 1\n", 18, "TNC"},
        // A UTF-8 byte-order mark before the first line is no part of it;
        // elsewhere it is.
        LineCase{"\xEF\xBB\xBFMYCALL N0CALL-3\r\n", 0, "N0CALL-3"},
        LineCase{"BT \xEF\xBB\xBFx\r\n", 19, "\xEF\xBB\xBFX"},
        // The server, its filter and the passcode keep their case; the
        // other iGate keys are upper case like the rest.
        LineCase{"igserver rotate.example.net:14580\r\n", kIgServer,
                 "rotate.example.net:14580"},
        LineCase{"IGFILTER r/45/-75/50 b/N1ABC*\r\n", kIgFilter,
                 "r/45/-75/50 b/N1ABC*"},
        LineCase{"IGPASS Ab1\r\n", kIgPass, "Ab1"},
        LineCase{"IGLOGIN n0dig-10\r\n", kIgLogin, "N0DIG-10"},
        LineCase{"igtx a/0\r\n", kIgTx, "A/0"}));

TEST(ConfigReaderTest, EchoesThePasscodeMasked) {
  ConfigTable table;
  FakeConsole console;
  ReadConfigText("IGPASS 12345\r\nigpass 777\r\nIGPASS \r\n", table, console);
  EXPECT_EQ(console.lines,
            (std::vector<std::string>{"READING HOPSTONE.INI FILE",
                                      "     IGPASS ********",
                                      "     igpass ********", "     IGPASS "}));
  EXPECT_EQ(table.Value(kIgPass), "");
  EXPECT_EQ(ShownValue(kIgPass, "12345"), kMaskedValue);
  EXPECT_EQ(ShownValue(kIgFilter, "m/50"), "m/50");
}

// A line that is no key but names the passcode's key first, as a passcode
// commented out or mistyped would, shows no passcode either.
TEST(ConfigReaderTest, EchoesAPasscodeInALineThatSetsNothingMasked) {
  ConfigTable table;
  FakeConsole console;
  ReadConfigText(
      "IGPASS\t12345\r\n IGPASS 12345\r\n; igpass 12345\r\n"
      "#IGPASS=12345\r\nIGPASSWORD 12345\r\n; IGPASS\r\n",
      table, console);
  EXPECT_EQ(
      console.lines,
      (std::vector<std::string>{
          "READING HOPSTONE.INI FILE", "     IGPASS\t********",
          "      IGPASS ********", "     ; igpass ********",
          "     #IGPASS=********", "     IGPASSWORD 12345", "     ; IGPASS"}));
  EXPECT_EQ(table.Value(kIgPass), "");
}

TEST(ConfigReaderTest, EchoesEveryLine) {
  ConfigTable table;
  FakeConsole console;
  ReadConfigText("MYCALL N0CALL\r\n\r\nNOKEY x\r\nlast", table, console);
  EXPECT_EQ(console.lines,
            (std::vector<std::string>{"READING HOPSTONE.INI FILE",
                                      "     MYCALL N0CALL", "     ",
                                      "     NOKEY x", "     last"}));
}

// A key with one blank and nothing after it is given, with the empty value;
// a key alone on its line is not given at all.
TEST(ConfigReaderTest, TellsAnEmptyValueFromAKeyNotGiven) {
  ConfigTable table;
  FakeConsole console;
  ReadConfigText("MAXHOPS\r\nviscous \r\nmarkused on\r\n", table, console);
  EXPECT_FALSE(table.Given(kMaxHops));
  EXPECT_TRUE(table.Given(kViscous));
  EXPECT_EQ(table.Value(kViscous), "");
  EXPECT_TRUE(table.Given(kMarkUsed));
  EXPECT_EQ(table.Value(kMarkUsed), "ON");
  EXPECT_FALSE(table.Given(kDirectOnly));
  EXPECT_FALSE(table.Given(kMyCall));
}

TEST(ConfigReaderTest, EmptyFileChangesNothing) {
  ConfigTable table;
  FakeConsole console;
  ReadConfigText("", table, console);
  EXPECT_EQ(console.lines,
            std::vector<std::string>{"READING HOPSTONE.INI FILE"});
  EXPECT_EQ(table.Value(kMyCall), "noclue-10");
}

}  // namespace
}  // namespace hopstone
