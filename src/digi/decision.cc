#include "digi/decision.h"

#include <array>
#include <string>

#include "ax25/address.h"
#include "digi/tracker.h"

namespace hopstone {
namespace {

constexpr size_t kFirstDigipeater = 17;
constexpr int kFirstDirectionalSsid = 8;

unsigned char Byte(std::string_view frame, size_t position) {
  return static_cast<unsigned char>(frame[position - 1]);
}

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
  return address.substr(0, 6) == kBlankCallsign;
}

// The own call marked as repeated; with the extension bit when it ends the
// address field.
void AppendOwnCall(std::string_view own_call, bool last, std::string& out) {
  out.append(own_call.substr(0, 6));
  out.push_back(static_cast<char>(static_cast<unsigned char>(own_call[6]) |
                                  kRepeatedBit | (last ? kExtensionBit : 0)));
}

// How a flood or trace alias takes the examined address.
enum class AliasOutcome { kSkipped, kRepeated, kRefused };

struct Decision {
  State& state;
  std::string_view frame;
  int info_start;
  size_t position;            // of the examined address A
  std::string_view address;   // A, seven bytes
  std::string_view own_call;  // slot 0, seven bytes

  unsigned char ssid_byte() const {
    return static_cast<unsigned char>(address[6]);
  }

  // The frame with A replaced by the own call.
  void Substitute(std::string& out) const {
    out.assign(frame.substr(0, position - 1));
    AppendOwnCall(own_call, ssid_byte() & kExtensionBit, out);
    out.append(frame.substr(position + 6));
  }

  bool MatchesOwnCallOrAlias() const {
    for (int slot = kMyCall; slot < kUiNorth; ++slot) {
      std::array<char, kAddressLength> storage;
      std::string_view alias = SlotAddress(state.config.Value(slot), storage);
      // The first byte settles most comparisons at once.
      if (alias[0] != address[0]) continue;
      // An unset alias holds the blank address and never matches.
      if (IsBlank(alias)) continue;
      if (AddressesMatch(address, alias)) return true;
    }
    return false;
  }

  AliasOutcome TryAlias(int slot, bool flood, std::string& out,
                        std::optional<int>& hop_match) const {
    std::string_view alias = state.config.Value(slot);
    // The alias letters are those before its first encoded blank.
    size_t letters = alias.find('\x40');
    if (letters == std::string_view::npos || letters == 0 ||
        letters > kAddressLength) {
      return AliasOutcome::kSkipped;
    }
    if (address.substr(0, letters) != alias.substr(0, letters)) {
      return AliasOutcome::kSkipped;
    }
    int hops = 0;
    for (size_t i = letters; i < 6; ++i) {
      char c = AddressCharacter(static_cast<unsigned char>(address[i]));
      if (c >= '0' && c <= '9') hops = hops * 10 + (c - '0');
    }
    int ssid = (ssid_byte() & kSsidBits) >> 1;

    if (ssid >= kFirstDirectionalSsid) {
      std::string_view path =
          state.config.Value(kUiNorth + ssid - kFirstDirectionalSsid);
      if (path.substr(0, 6) == kBlankCallsign) return AliasOutcome::kSkipped;
      std::optional<size_t> control = FindControlByte(frame);
      if (!control) return AliasOutcome::kRefused;
      out.assign(frame.substr(0, kFirstDigipeater - 1));
      out.append(path);
      out.append(frame.substr(*control - 1));
      return AliasOutcome::kRepeated;
    }

    hop_match = ssid == hops ? 1 : 0;
    if (ssid == 0) {
      Substitute(out);
      return AliasOutcome::kRepeated;
    }
    char lowered = static_cast<char>((ssid_byte() & 0xE1) | (2 * (ssid - 1)));
    if (flood) {
      // The own call takes the place of the last repeater, or goes in front
      // of the alias when the alias is the first digipeater.
      size_t keep =
          position == kFirstDigipeater ? kFirstDigipeater - 1 : position - 8;
      out.assign(frame.substr(0, keep));
    } else {
      out.assign(frame.substr(0, position - 1));
    }
    AppendOwnCall(own_call, false, out);
    out.append(address.substr(0, 6));
    out.push_back(lowered);
    out.append(frame.substr(position + 6));
    if (!flood && info_start == 75)
      out.erase(kFirstDigipeater - 1, kAddressLength);
    return AliasOutcome::kRepeated;
  }
};

}  // namespace

std::optional<size_t> FindControlByte(std::string_view frame) {
  size_t q = kFirstDigipeater;
  while (true) {
    if (q + 6 > frame.size()) return std::nullopt;
    if (Byte(frame, q + 6) & kExtensionBit) return q + 7;
    q += 7;
  }
}

void DecideDigipeat(State& state, std::string_view frame, int info_start) {
  // Step A: the first digipeater address that has not repeated the frame.
  size_t position = kFirstDigipeater;
  while (true) {
    if (position + 6 > frame.size()) return;
    unsigned char ssid_byte = Byte(frame, position + 6);
    if (!(ssid_byte & kRepeatedBit)) break;
    if (ssid_byte & kExtensionBit) return;
    position += 7;
  }
  std::array<char, kAddressLength> own_call_storage;
  Decision decision{state,
                    frame,
                    info_start,
                    position,
                    frame.substr(position - 1, kAddressLength),
                    SlotAddress(state.config.Value(kMyCall), own_call_storage)};

  std::string& out = state.frame_buffer;
  std::optional<int> hop_match;
  if (decision.MatchesOwnCallOrAlias()) {
    decision.Substitute(out);
  } else {
    AliasOutcome outcome = decision.TryAlias(kUiFlood, true, out, hop_match);
    if (outcome == AliasOutcome::kSkipped) {
      outcome = decision.TryAlias(kUiTrace, false, out, hop_match);
    }
    if (outcome != AliasOutcome::kRepeated) return;
  }

  // The frame goes out only with a complete address field of at most eight
  // digipeater addresses.
  std::optional<size_t> control = FindControlByte(out);
  if (!control) return;
  if ((*control - kFirstDigipeater) / kAddressLength > kMaxDigipeaters) return;

  state.out_frame.swap(out);
  state.digi_position = static_cast<int>(position);
  if (hop_match) state.hop_match = *hop_match;
  ClassifyTrackerPacket(state);
}

}  // namespace hopstone
