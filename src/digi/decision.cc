// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/decision.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ax25/address.h"

namespace hopstone {
namespace {

// The SSID byte without its SSID bits: the repeated, reserved and extension
// bits, which a lowered hop count keeps.
constexpr unsigned char kAllButSsidBits =
    static_cast<unsigned char>(~kSsidBits);
// The frame's first 03 F0 pair right behind eight digipeater addresses puts
// the information at this position (counted from 1).
constexpr size_t kInformationBehindEightDigipeaters =
    kFirstDigipeater + kMaxDigipeaters * kAddressLength + kControlPid.size();

// A slot value as a 7-byte address. Only a setting given in address form can
// be shorter; the missing bytes are taken from the blank address, in
// `storage`.
std::string_view SlotAddress(std::string_view value,
                             std::array<char, kAddressLength>& storage) {
  if (value.size() >= kAddressLength) return value.substr(0, kAddressLength);
  for (size_t i = 0; i < kAddressLength; ++i) {
    storage[i] = i < value.size() ? value[i] : kBlankAddress[i];
  }
  return std::string_view(storage.data(), storage.size());
}

bool IsBlank(std::string_view address) {
  return address.substr(0, kBlankCallsign.size()) == kBlankCallsign;
}

// The own call marked as repeated; with the extension bit when it ends the
// address field.
std::array<char, kAddressLength> MarkedOwnCall(std::string_view own_call,
                                               bool last) {
  std::array<char, kAddressLength> address;
  std::memcpy(address.data(), own_call.data(), 6);
  address[6] = static_cast<char>(static_cast<unsigned char>(own_call[6]) |
                                 kRepeatedBit | (last ? kExtensionBit : 0));
  return address;
}

std::string_view View(const std::array<char, kAddressLength>& address) {
  return std::string_view(address.data(), address.size());
}

// `out` becomes the frame's first `keep` bytes, `middle` bytes that the
// caller writes at the place returned, and the frame from index `from` on;
// sized once. The frame does not lie in `out`.
char* Reassemble(std::string& out, std::string_view frame, size_t keep,
                 size_t middle, size_t from) {
  const size_t rest = frame.size() - from;
  out.resize(keep + middle + rest);
  char* at = out.data();
  std::memcpy(at, frame.data(), keep);
  std::memcpy(at + keep + middle, frame.data() + from, rest);
  return at + keep;
}

DecisionSettings::Alias ReadAlias(std::string_view alias) {
  DecisionSettings::Alias read;
  // The alias letters are those before its first encoded blank.
  size_t letters = alias.find(kBlankCallsign[0]);
  if (letters == std::string_view::npos || letters == 0 ||
      letters > kAddressLength) {
    return read;
  }
  read.letters = letters;
  std::memcpy(read.text.data(), alias.data(), letters);
  return read;
}

void ReadDecisionSettings(const ConfigTable& config,
                          DecisionSettings& settings) {
  settings.stamp = config.Stamp();
  std::array<char, kAddressLength> storage;
  std::string_view own_call = SlotAddress(config.Value(kMyCall), storage);
  std::memcpy(settings.own_call.data(), own_call.data(), kAddressLength);
  settings.call_count = 0;
  for (int slot : kSlotsOfKind<SlotKind::kCallsign>) {
    std::string_view call = SlotAddress(config.Value(slot), storage);
    // An unset alias holds the blank address and never matches.
    if (IsBlank(call)) continue;
    DecisionSettings::Call& kept = settings.calls[settings.call_count++];
    std::memcpy(kept.address.data(), call.data(), kAddressLength);
    kept.own_call = slot == kMyCall;
  }
  settings.flood = ReadAlias(config.Value(kUiFlood));
  settings.trace = ReadAlias(config.Value(kUiTrace));
}

// The flood alias puts the own call in place of the previous repeater; the
// trace alias keeps every repeater in the path.
enum class HopRule { kFlood, kTrace };

// How a flood or trace alias takes the examined address.
enum class AliasOutcome { kSkipped, kRepeated, kRefused };

enum class CallMatch { kNone, kOwnCall, kAlias };

struct Decision {
  const State& state;
  const DecisionSettings& settings;
  FrameView frame;
  size_t position;             // of the examined address A
  std::string_view address;    // A, seven bytes
  std::string_view own_call;   // slot 0, seven bytes
  OwnCallSlot& own_call_slot;  // where the own call goes

  // The position behind the first 03 F0, or 0; asked only of a trace path.
  size_t InformationPosition() const {
    size_t start = frame.InformationStart();
    return start == std::string_view::npos ? 0 : start + 1;
  }

  unsigned char ssid_byte() const {
    return static_cast<unsigned char>(address[6]);
  }

  // The frame with A replaced by the own call.
  void Substitute(std::string& out) const {
    const bool last = ssid_byte() & kExtensionBit;
    own_call_slot = {position - 1, last};
    char* at = Reassemble(out, frame.bytes(), position - 1, kAddressLength,
                          position + 6);
    std::memcpy(at, MarkedOwnCall(own_call, last).data(), kAddressLength);
  }

  // Which of slots 0 to 7 the examined address matches, the own call first,
  // then the calls of CALLS.
  CallMatch MatchOwnCallOrAlias() const {
    for (size_t i = 0; i < settings.call_count; ++i) {
      const DecisionSettings::Call& call = settings.calls[i];
      // The first byte settles most comparisons at once.
      if (call.address[0] != address[0]) continue;
      if (AddressesMatch(address, View(call.address))) {
        return call.own_call ? CallMatch::kOwnCall : CallMatch::kAlias;
      }
    }
    for (const std::string& call : state.routing.station_calls) {
      if (AddressesMatch(address, call)) return CallMatch::kOwnCall;
    }
    return CallMatch::kNone;
  }

  AliasOutcome TryAlias(const DecisionSettings::Alias& alias, HopRule rule,
                        std::string& out, std::optional<int>& hop_match,
                        RelayRule& taken_by) const {
    const size_t letters = alias.letters;
    if (letters == 0) return AliasOutcome::kSkipped;
    for (size_t i = 0; i < letters; ++i) {
      if (address[i] != alias.text[i]) return AliasOutcome::kSkipped;
    }
    int hops = 0;
    for (size_t i = letters; i < 6; ++i) {
      char c = AddressCharacter(static_cast<unsigned char>(address[i]));
      if (c >= '0' && c <= '9') hops = hops * 10 + (c - '0');
    }
    int ssid = (ssid_byte() & kSsidBits) >> 1;

    if (ssid >= kFirstDirectionalSsid) {
      std::string_view path =
          state.config.Value(kDirectionalPathSlots[static_cast<size_t>(
              ssid - kFirstDirectionalSsid)]);
      if (IsBlank(path)) return AliasOutcome::kSkipped;
      std::optional<size_t> end = frame.AddressFieldEnd();
      if (!end) return AliasOutcome::kRefused;
      taken_by = RelayRule::kDirectional;
      own_call_slot = {};
      out.assign(frame.bytes().substr(0, kFirstDigipeaterIndex));
      out.append(path);
      out.append(frame.bytes().substr(*end));
      return AliasOutcome::kRepeated;
    }

    hop_match = ssid == hops ? 1 : 0;
    // A request of more hops than the limit is trapped: it goes out from
    // here once and carries no hop onward.
    int max_hops = state.policy.max_hops;
    bool trapped = max_hops > 0 && std::max(hops, ssid) > max_hops;
    if (ssid == 0 || trapped) {
      taken_by = trapped                   ? RelayRule::kTrapped
                 : rule == HopRule::kFlood ? RelayRule::kFlood
                                           : RelayRule::kTrace;
      Substitute(out);
      return AliasOutcome::kRepeated;
    }
    unsigned char lowered_byte = static_cast<unsigned char>(
        (ssid_byte() & kAllButSsidBits) | (2 * (ssid - 1)));
    // A used-up alias marked as repeated shows the stations further on that
    // the frame is done.
    if (ssid == 1 && state.policy.mark_used) lowered_byte |= kRepeatedBit;
    char lowered = static_cast<char>(lowered_byte);
    taken_by = rule == HopRule::kFlood ? RelayRule::kFlood : RelayRule::kTrace;
    // The own call takes the place of the last repeater under the flood
    // alias, or goes in front of the alias when the alias is the first
    // digipeater; the trace alias keeps every repeater.
    size_t keep = position - 1;
    if (rule == HopRule::kFlood) {
      keep = position == kFirstDigipeater ? kFirstDigipeaterIndex
                                          : position - 1 - kAddressLength;
    }
    own_call_slot = {keep, false};
    char* at =
        Reassemble(out, frame.bytes(), keep, 2 * kAddressLength, position + 6);
    std::memcpy(at, MarkedOwnCall(own_call, false).data(), kAddressLength);
    std::memcpy(at + kAddressLength, address.data(), 6);
    at[kAddressLength + 6] = lowered;
    // A trace path that was full gives up its first repeater.
    if (rule == HopRule::kTrace &&
        InformationPosition() == kInformationBehindEightDigipeaters) {
      out.erase(kFirstDigipeaterIndex, kAddressLength);
      own_call_slot.at = own_call_slot.at == kFirstDigipeaterIndex
                             ? std::string::npos
                             : own_call_slot.at - kAddressLength;
    }
    return AliasOutcome::kRepeated;
  }
};

}  // namespace

bool DecideDigipeat(const State& state, std::string_view frame, Relay& relay) {
  FrameView view(frame);
  // Step A: the first digipeater address that has not repeated the frame.
  FrameView::Digipeaters walk = view.WalkDigipeaters();
  size_t examined = kFirstDigipeaterAddress;
  while (examined < walk.end() && view.Repeated(examined)) ++examined;
  if (examined == walk.end()) {
    relay.refusal =
        walk.count == 0 ? Refusal::kNotForUs : Refusal::kAlreadyRepeated;
    return false;
  }
  relay.refusal = Refusal::kNone;

  DecisionSettings& settings = relay.settings;
  if (settings.stamp != state.config.Stamp()) {
    ReadDecisionSettings(state.config, settings);
  }
  Decision decision{state,
                    settings,
                    view,
                    FrameView::AddressPosition(examined),
                    view.Address(examined),
                    View(settings.own_call),
                    relay.own_call_slot};
  relay.own_call_slot = {};

  std::string& out = relay.frame;
  relay.hop_match.reset();
  CallMatch match = decision.MatchOwnCallOrAlias();
  relay.own_call = match == CallMatch::kOwnCall;
  // Heard directly: no digipeater has repeated the frame yet. Otherwise,
  // with direct-only repeating, only the own call takes it.
  if (state.policy.direct_only && !relay.own_call) {
    for (size_t i = kFirstDigipeaterAddress; i < walk.end(); ++i) {
      if (view.Repeated(i)) {
        relay.refusal = Refusal::kDirectOnly;
        return false;
      }
    }
  }
  if (match != CallMatch::kNone) {
    relay.rule = relay.own_call ? RelayRule::kOwnCall : RelayRule::kAlias;
    decision.Substitute(out);
  } else {
    AliasOutcome outcome = decision.TryAlias(settings.flood, HopRule::kFlood,
                                             out, relay.hop_match, relay.rule);
    if (outcome == AliasOutcome::kSkipped) {
      outcome = decision.TryAlias(settings.trace, HopRule::kTrace, out,
                                  relay.hop_match, relay.rule);
    }
    if (outcome != AliasOutcome::kRepeated) {
      relay.refusal = outcome == AliasOutcome::kSkipped ? Refusal::kNotForUs
                                                        : Refusal::kMalformed;
      return false;
    }
  }

  // The frame goes out only with a complete address field of at most eight
  // digipeater addresses, and no longer than a frame the station takes (the
  // FENDs are not counted).
  FrameView::Digipeaters sent = FrameView(out).WalkDigipeaters();
  if (!sent.complete || sent.count > kMaxDigipeaters ||
      out.size() > kMaxFrameBytes + 2) {
    relay.refusal = sent.complete ? Refusal::kTooLong : Refusal::kMalformed;
    return false;
  }
  relay.position = decision.position;
  return true;
}

}  // namespace hopstone
