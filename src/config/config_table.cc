// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/config_table.h"

#include <atomic>

namespace hopstone {

uint64_t ConfigTable::NewStamp() {
  // Stamp 0 is never given: a cache starts with it to be read at first use.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

ConfigTable::ConfigTable() { values_[kMyCall] = std::string(kDefaultMyCall); }

ConfigTable::ConfigTable(ConfigTable&& other) noexcept
    : values_(std::move(other.values_)),
      given_(other.given_),
      stamp_(other.stamp_) {
  other.stamp_ = NewStamp();
}

ConfigTable& ConfigTable::operator=(ConfigTable&& other) noexcept {
  values_ = std::move(other.values_);
  given_ = other.given_;
  stamp_ = other.stamp_;
  other.stamp_ = NewStamp();
  return *this;
}

std::optional<int> ConfigTable::FindKey(std::string_view key) {
  if (key.empty()) return std::nullopt;
  for (int slot = 0; slot < kConfigSlots; ++slot) {
    if (kConfigKeyNames[slot] == key) return slot;
  }
  return std::nullopt;
}

}  // namespace hopstone
