// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/identity.h"

#include <string>

#include "ax25/address.h"
#include "base/number_text.h"
#include "digi/path_policy.h"

namespace hopstone {
namespace {

constexpr std::string_view kIndent = "     ";
// APRS with SSID 0.
constexpr std::string_view kAprsDestination{"\x82\xA0\xA4\xA6\x40\x40\x60", 7};

void ListSetting(State& state, int slot) {
  const std::string& value = state.config.Value(slot);
  std::string line(kIndent);
  line.append(state.config.KeyName(slot));
  line.push_back(' ');
  line.append(value);
  state.console->PrintLine(line);
}

// Settings given in text form are listed; an unset one or one given in
// address form is not.
void ListIfText(State& state, int slot) {
  const std::string& value = state.config.Value(slot);
  if (!value.empty() && !IsInAddressForm(value)) ListSetting(state, slot);
}

std::string EncodeTerminatedPath(std::string_view text) {
  std::string field = EncodePath(text);
  if (!field.empty())
    field.back() = static_cast<char>(field.back() | kExtensionBit);
  return field;
}

}  // namespace

void SetUpStationIdentity(State& state) {
  ConfigTable& config = state.config;
  state.console->PrintLine("SETTING CALLSIGN");
  // The own call and the aliases in slot order, then the flood and trace
  // aliases.
  auto encode_callsign = [&](int slot) {
    ListIfText(state, slot);
    config.SetValue(slot, EncodeCallsign(config.Value(slot)));
  };
  for (int slot : kSlotsOfKind<SlotKind::kCallsign>) encode_callsign(slot);
  for (int slot : kSlotsOfKind<SlotKind::kHopAlias>) encode_callsign(slot);

  state.console->PrintLine("");
  state.console->PrintLine("SETTING PATH");
  // The directional paths; the beacon path follows, always listed, and
  // becomes the beacon frame.
  for (int slot : kDirectionalPathSlots) {
    ListIfText(state, slot);
    config.SetValue(slot, EncodeTerminatedPath(config.Value(slot)));
  }
  ListSetting(state, kBeaconPath);
  config.SetValue(kBeaconPath, EncodeTerminatedPath(config.Value(kBeaconPath)));

  std::string header;
  header.push_back('\xC0');
  header.push_back('\x00');
  header.append(kAprsDestination);
  header.append(config.Value(kMyCall));
  header.append(config.Value(kBeaconPath));
  header.append("\x03\xF0");
  state.own_frame_header = header;

  state.startup_frame = header;
  state.startup_frame.append(kStartupText);
  state.startup_frame.append("\r\xC0");

  std::string beacon = std::move(header);
  beacon.append(config.Value(kBeaconText));
  beacon.push_back('\xC0');
  config.SetValue(kBeaconPath, std::move(beacon));

  state.beacon_interval = ReadNumber(config.Value(kBeaconInterval));
  state.console->PrintLine("");
  ReadPathPolicy(state);
}

}  // namespace hopstone
