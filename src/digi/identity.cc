// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/identity.h"

#include <string>
#include <vector>

#include "ax25/address.h"
#include "ax25/frame_view.h"
#include "base/number_text.h"
#include "digi/path_policy.h"
#include "digi/routing.h"

namespace hopstone {
namespace {

constexpr std::string_view kIndent = "     ";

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

// The most bytes of BT: the identification (the command byte, destination,
// own call, BP, 03 F0, BT and the activity suffix) stays within the 1023
// bytes of a frame with any BP of up to eight digipeaters, seven bytes more
// for each one it lacks. The suffix is longest with a figure for every
// sub-port, each "/" and at most 22 characters, then "/HH:MM".
constexpr size_t kLongestActivitySuffix = kSubPorts * 23 + 6;
constexpr size_t BeaconTextLimit(size_t beacon_digipeaters) {
  return kMaxFrameBytes - (1 + 2 * kAddressLength + kControlPid.size()) -
         beacon_digipeaters * kAddressLength - kLongestActivitySuffix;
}
static_assert(BeaconTextLimit(0) == 632);

// A path setting as given, and the number of calls it encodes to.
struct GivenPath {
  int slot;
  std::string text;
  size_t calls;
};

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
  // What no frame can carry is refused once everything is listed.
  std::vector<GivenPath> paths;
  auto encode_path = [&](int slot) {
    std::string text = config.Value(slot);
    config.SetValue(slot, EncodeTerminatedPath(text));
    paths.push_back(
        {slot, std::move(text), config.Value(slot).size() / kAddressLength});
  };
  for (int slot : kDirectionalPathSlots) {
    ListIfText(state, slot);
    encode_path(slot);
  }
  ListSetting(state, kBeaconPath);
  encode_path(kBeaconPath);
  const size_t beacon_digipeaters = paths.back().calls;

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
  for (const GivenPath& path : paths) {
    if (path.calls <= kMaxDigipeaters) continue;
    RefuseSetting(state, path.slot, path.text,
                  "give at most " + std::to_string(kMaxDigipeaters) +
                      (path.slot == kBeaconPath ? " digipeaters" : " calls"));
  }
  if (beacon_digipeaters <= kMaxDigipeaters &&
      config.Value(kBeaconText).size() > BeaconTextLimit(beacon_digipeaters)) {
    RefuseSetting(
        state, kBeaconText, config.Value(kBeaconText),
        "give at most " + std::to_string(BeaconTextLimit(beacon_digipeaters)) +
            " bytes with " + std::to_string(beacon_digipeaters) +
            (beacon_digipeaters == 1 ? " digipeater" : " digipeaters") +
            " in BP (" + std::to_string(BeaconTextLimit(0)) +
            ", 7 fewer for each)");
  }
  ReadRouting(state);
}

}  // namespace hopstone
