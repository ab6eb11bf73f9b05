// SPDX-License-Identifier: GPL-2.0-or-later
// The path policy settings: MAXHOPS (a hop limit, 1 to 7), MARKUSED and
// DIRECTONLY (ON or OFF) and VISCOUS (a delay of 1 to 30 seconds). Each is
// optional; a key not given keeps the default, which changes nothing, while a
// key given with any other value, the empty one included, is refused.
#ifndef HOPSTONE_DIGI_PATH_POLICY_H_
#define HOPSTONE_DIGI_PATH_POLICY_H_

#include <optional>
#include <string>
#include <string_view>

#include "station/state.h"

namespace hopstone {

inline constexpr int kMaxHopsLimit = 7;
inline constexpr int kViscousLimit = 30;

// Blanks and tabs around a value are not part of it: a trailing blank is
// easily typed and never seen.
std::string_view Trimmed(std::string_view text);
// The value as a refusal quotes it: not more than fits a line. Whoever
// shows the reason escapes it, as the monitor lines are.
std::string ShownValue(std::string_view value);
// A whole number from 1 to `limit`, digits only; none for anything else.
std::optional<int> WholeNumber(std::string_view text, int limit);

// Reads the settings into state.policy. Throws Failure 5 naming the key and
// its allowed values when one is given with a value outside them.
void ReadPathPolicy(State& state);

// Throws Failure 5: the key, its value as given (the first bytes of a long
// one) and what is allowed, as ReadPathPolicy does.
[[noreturn]] void RefuseSetting(const State& state, int slot,
                                std::string_view value,
                                std::string_view allowed);

}  // namespace hopstone

#endif  // HOPSTONE_DIGI_PATH_POLICY_H_
