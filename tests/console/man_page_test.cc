// SPDX-License-Identifier: GPL-2.0-or-later
// The manual pages document what the program knows: every key of
// HOPSTONE.INI has an entry in the KEYS section of hopstone.ini(5), and every
// name that the command HELP lists has an entry in hopstone(1) or
// hopstone.ini(5), so that a key or a command added without its
// documentation fails here. An entry is a line of a page's scdoc source that
// starts with the name in bold (*NAME*), followed by its indented
// description.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "config/config_table.h"
#include "console/command_line.h"
#include "doc_block.h"
#include "fakes.h"

namespace hopstone {
namespace {

std::string ReadPageSource(std::string_view page) {
  std::ifstream file(std::string(HOPSTONE_SOURCE_DIR) + "/" +
                     std::string(page));
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The names in bold on the entry lines (a line that starts with a word in
// bold and is followed by its indented description) of the section `heading`
// ("# KEYS") of `page`, or of the whole page for an empty heading.
std::set<std::string> EntryNames(std::string_view page_name,
                                 std::string_view heading) {
  std::istringstream page(ReadPageSource(page_name));
  std::set<std::string> names;
  bool inside = heading.empty();
  std::string line;
  std::string previous;
  for (; std::getline(page, line); previous = line) {
    if (!heading.empty() && line.rfind("# ", 0) == 0) {
      inside = line == heading;
      continue;
    }
    if (!inside || line.empty() || line[0] != '\t') continue;
    const std::string& entry = previous;
    if (entry.empty() || entry[0] != '*') continue;
    for (size_t open = 0; open != std::string::npos;) {
      size_t close = entry.find('*', open + 1);
      if (close == std::string::npos) break;
      names.insert(entry.substr(open + 1, close - open - 1));
      open = entry.find('*', close + 1);
    }
  }
  return names;
}

TEST(ManPageTest, EveryKeyHasAnEntryInTheKeysOfTheConfigurationPage) {
  std::set<std::string> entries = EntryNames(kConfigPage, "# KEYS");
  ASSERT_FALSE(entries.empty()) << "no KEYS section in " << kConfigPage;
  int keys = 0;
  for (const SlotDefinition& slot : kConfigSlotTable) {
    if (slot.name.empty()) continue;
    ++keys;
    EXPECT_TRUE(entries.count(std::string(slot.name)))
        << slot.name << " has no entry in the KEYS of " << kConfigPage;
  }
  EXPECT_GT(keys, 30);
}

// Adds the words of `line` written in capitals and digits, at least one
// capital, to `words`: "MYCALL, MYALIAS1" adds MYCALL and MYALIAS1.
void AddCapitalWords(std::string_view line, std::set<std::string>& words) {
  auto is_capital = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto is_word = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= '0' && c <= '9');
  };
  size_t start = 0;
  while (start < line.size()) {
    size_t end = start;
    while (end < line.size() && is_word(line[end])) ++end;
    std::string_view word = line.substr(start, end - start);
    bool capitals = true;
    bool any_capital = false;
    for (char c : word) {
      if (c >= 'a' && c <= 'z') capitals = false;
      if (is_capital(c)) any_capital = true;
    }
    if (capitals && any_capital) words.insert(std::string(word));
    start = end + 1;
  }
}

// Every word in capitals that HELP prints (the commands and the key names)
// has an entry somewhere in the two pages.
TEST(ManPageTest, EveryNameThatHelpListsHasAnEntry) {
  State state;
  FakeConsole console;
  state.console = &console;
  CommandLine command_line;
  for (char c : std::string("HELP\r")) {
    command_line.HandleKey(state, std::string(1, c));
  }
  std::set<std::string> listed;
  for (const std::string& line : console.lines) AddCapitalWords(line, listed);
  ASSERT_TRUE(listed.count("MYCALL")) << console.transcript;
  std::set<std::string> entries = EntryNames(kProgramPage, "");
  entries.merge(EntryNames(kConfigPage, ""));
  for (const std::string& name : listed) {
    EXPECT_TRUE(entries.count(name))
        << name << ", listed by HELP, has no entry in the pages";
  }
}

// The first configuration that the README gives a newcomer is the fill-in
// station of hopstone.ini(5), which the tests of digi/ and kisssim/ run.
TEST(ManPageTest, TheReadmesFirstConfigurationIsTheFillInStation) {
  std::string fill_in = DocBlockAfter(kConfigPage, "## A fill-in station");
  ASSERT_NE(fill_in, "");
  EXPECT_EQ(DocBlockAfter(kReadme, "## A first configuration"), fill_in);
}

// The README's cross-band station is the one whose paths hopstone.ini(5)
// tells.
TEST(ManPageTest, TheReadmesCrossBandStationIsThePages) {
  std::string page = DocBlockAfter(kConfigPage, "## A cross-band station");
  ASSERT_NE(page, "");
  EXPECT_EQ(DocBlockAfter(kReadme, "## A cross-band station"), page);
}

}  // namespace
}  // namespace hopstone
