// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/path_policy.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/text.h"

namespace hopstone {

// Reads the path policy settings and supplies the text checks that the routing settings share. An
// absent key yields 0 or false, while a given one must hold an allowed value or RefuseSetting
// throws. ReadPathPolicy gathers the values in a local policy and stores it last, so a refusal
// leaves state.policy as it was.
std::string_view Trimmed(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

std::string ShownValue(std::string_view value) {
  constexpr size_t kShownBytes = 32;
  std::string shown(value.substr(0, kShownBytes));
  if (value.size() > kShownBytes) shown += "...";
  return shown;
}

std::optional<int> WholeNumber(std::string_view text, int limit) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Tested after every digit, so a long run of digits stops before the value can overflow. With
    // limit 30, "31" fails here, while "007" passes as 7.
    if (value > limit) return std::nullopt;
  }
  // Zero is refused, which leaves 0 free to mean "not given" in ReadWholeNumber.
  if (value < 1) return std::nullopt;
  return value;
}

namespace {

[[noreturn]] void Refuse(const State& state, int slot,
                         std::string_view allowed) {
  RefuseSetting(state, slot, state.config.Value(slot), allowed);
}

int ReadWholeNumber(const State& state, int slot, int limit) {
  // A key given with an empty value does not return here; it goes on and is refused.
  if (!state.config.Given(slot)) return 0;
  std::optional<int> value =
      WholeNumber(Trimmed(state.config.Value(slot)), limit);
  if (!value) {
    Refuse(state, slot,
           "give a whole number from 1 to " + std::to_string(limit));
  }
  return *value;
}

bool ReadSwitch(const State& state, int slot) {
  if (!state.config.Given(slot)) return false;
  std::string value = UpperCase(Trimmed(state.config.Value(slot)));
  if (value == "ON") return true;
  if (value != "OFF") Refuse(state, slot, "give ON or OFF");
  return false;
}

}  // namespace

void RefuseSetting(const State& state, int slot, std::string_view value,
                   std::string_view allowed) {
  std::string reason(state.config.KeyName(slot));
  reason += " \"" + ShownValue(value) + "\" is not allowed: ";
  reason += allowed;
  throw Failure(kIllegalFunctionCall, reason);
}

void ReadPathPolicy(State& state) {
  PathPolicy policy;
  policy.max_hops = ReadWholeNumber(state, kMaxHops, kMaxHopsLimit);
  policy.mark_used = ReadSwitch(state, kMarkUsed);
  policy.direct_only = ReadSwitch(state, kDirectOnly);
  policy.viscous_seconds = ReadWholeNumber(state, kViscous, kViscousLimit);
  state.policy = policy;
}

}  // namespace hopstone
