// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/config_lint.h"

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "config/config_reader.h"

namespace hopstone {
namespace {

// The edits (a letter added, taken away or changed) that make one word the
// other, counted up to 3.
int EditDistance(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 2) return 3;
  std::vector<int> row(a.size() + 1);
  for (size_t i = 0; i <= a.size(); ++i) row[i] = static_cast<int>(i);
  for (size_t j = 1; j <= b.size(); ++j) {
    int diagonal = row[0];
    row[0] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
      int above = row[i];
      row[i] = std::min({row[i] + 1, row[i - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return std::min(row[a.size()], 3);
}

// The key that a word not a key was most likely meant to be: one edit away,
// or two for a longer word, or the key it starts with ("HOLDX"); empty when
// none is that near.
std::string_view NearestKey(std::string_view word) {
  std::string_view best;
  int best_distance = word.size() > 4 ? 3 : 2;
  for (const SlotDefinition& slot : kConfigSlotTable) {
    if (slot.name.empty()) continue;
    int distance = EditDistance(word, slot.name);
    if (word.size() > slot.name.size() &&
        word.substr(0, slot.name.size()) == slot.name && slot.name.size() > 1) {
      distance = std::min(distance, 1);
    }
    if (distance < best_distance) {
      best_distance = distance;
      best = slot.name;
    }
  }
  return best;
}

bool IsComment(std::string_view line) {
  return line.empty() || line[0] == '#' || line[0] == ';' || line[0] == ' ' ||
         line.find(' ') == std::string_view::npos;
}

}  // namespace

ConfigLint LintConfigText(std::string_view file) {
  ConfigLint lint;
  int number = 0;
  ForEachConfigLine(file, [&](std::string_view line) {
    ++number;
    if (IsComment(line)) return;
    std::optional<int> slot = KeyOfLine(line);
    if (!slot) {
      std::string word = UpperCase(line.substr(0, line.find(' ')));
      std::string text = "\"" + word + "\" is no key: the line sets nothing";
      std::string_view near = NearestKey(word);
      if (!near.empty()) text += " (" + std::string(near) + "?)";
      lint.warnings.push_back({number, text});
      return;
    }
    int& first = lint.line_of[static_cast<size_t>(*slot)];
    if (first != 0) {
      lint.warnings.push_back({first, std::string(kConfigKeyNames[*slot]) +
                                          " is given again in line " +
                                          std::to_string(number) +
                                          ", which wins"});
    }
    first = number;
  });
  std::stable_sort(lint.warnings.begin(), lint.warnings.end(),
                   [](const ConfigWarning& a, const ConfigWarning& b) {
                     return a.line < b.line;
                   });
  return lint;
}

}  // namespace hopstone
