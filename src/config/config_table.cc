// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/config_table.h"

namespace hopstone {

ConfigTable::ConfigTable() { values_[kMyCall] = std::string(kDefaultMyCall); }

std::optional<int> ConfigTable::FindKey(std::string_view key) {
  if (key.empty()) return std::nullopt;
  for (int slot = 0; slot < kConfigSlots; ++slot) {
    if (kConfigKeyNames[slot] == key) return slot;
  }
  return std::nullopt;
}

}  // namespace hopstone
