#include "config/config_table.h"

namespace hopstone {
namespace {

constexpr std::array<std::string_view, kConfigSlots> MakeKeyNames() {
  std::array<std::string_view, kConfigSlots> names{};
  constexpr std::string_view kFirst[] = {
      "MYCALL",   "MYALIAS",  "MYALIAS1", "MYALIAS2", "MYALIAS3", "MYALIAS4",
      "MYALIAS5", "MYALIAS6", "UINORTH",  "UISOUTH",  "UIEAST",   "UIWEST",
      "UINORTHW", "UISOUTHW", "UIEASTW",  "UIWESTW",  "BAUDA",    "COMPORTA",
      "PORTA",    "BT",       "BP",       "UIFLOOD",  "UITRACE",  "GPSCOMPRESS",
      "BAUDB",    "COMPORTB", "PORTB"};
  int slot = 0;
  for (std::string_view name : kFirst) names[slot++] = name;
  names[kHold] = "HOLD";
  names[kBeaconInterval] = "B";
  return names;
}

}  // namespace

const std::array<std::string_view, kConfigSlots> kConfigKeyNames =
    MakeKeyNames();

ConfigTable::ConfigTable() { values_[kMyCall] = std::string(kDefaultMyCall); }

std::optional<int> ConfigTable::FindKey(std::string_view key) {
  if (key.empty()) return std::nullopt;
  for (int slot = 0; slot < kConfigSlots; ++slot) {
    if (kConfigKeyNames[slot] == key) return slot;
  }
  return std::nullopt;
}

}  // namespace hopstone
