// The path policy settings: MAXHOPS (a hop limit, 1 to 7), MARKUSED and
// DIRECTONLY (ON or OFF) and VISCOUS (a delay of 1 to 30 seconds). Each is
// optional; a key not given keeps the default, which changes nothing, while a
// key given with any other value, the empty one included, is refused.
#ifndef HOPSTONE_DIGI_PATH_POLICY_H_
#define HOPSTONE_DIGI_PATH_POLICY_H_

#include <string_view>

#include "station/state.h"

namespace hopstone {

inline constexpr int kMaxHopsLimit = 7;
inline constexpr int kViscousLimit = 30;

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
