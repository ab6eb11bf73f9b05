// The configuration table: 64 numbered slots, each with a key name (fixed at
// start-up, empty for slots 27 to 61) and a byte-string value. The file
// reader fills values by key name, the identity stage converts the callsign
// and path slots into AX.25 form in place, and the rest of the program reads
// slots by number.
#ifndef HOPSTONE_CONFIG_CONFIG_TABLE_H_
#define HOPSTONE_CONFIG_CONFIG_TABLE_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace hopstone {

inline constexpr int kConfigSlots = 64;

// Slot numbers that the program reads by name.
enum ConfigSlot : int {
  kMyCall = 0,
  kMyAlias = 1,  // slots 1 to 7: MYALIAS, MYALIAS1 to MYALIAS6
  kUiNorth = 8,  // slots 8 to 15: the directional paths
  kBaudA = 16,
  kComPortA = 17,
  kPortAMask = 18,   // PORTA: the sub-port mask of port A, or TNC
  kBeaconText = 19,  // BT
  kBeaconPath = 20,  // BP; the beacon frame after start-up
  kUiFlood = 21,
  kUiTrace = 22,
  kGpsCompress = 23,
  kBaudB = 24,
  kComPortB = 25,
  kPortBMask = 26,  // PORTB
  kHold = 62,
  kBeaconInterval = 63,  // B
};

// The key name of every slot, in slot order; empty for nameless slots.
extern const std::array<std::string_view, kConfigSlots> kConfigKeyNames;

inline constexpr std::string_view kVersionText = "Hopstone(BETA v11.5)";
inline constexpr std::string_view kDefaultMyCall = "noclue-10";

class ConfigTable {
 public:
  // A table as the VARS stage leaves it: key names set, slot 0 holding its
  // default "noclue-10", every other value empty.
  ConfigTable();

  const std::string& Value(int slot) const { return values_.at(slot); }
  void SetValue(int slot, std::string value) {
    values_.at(slot) = std::move(value);
  }
  std::string_view KeyName(int slot) const { return kConfigKeyNames.at(slot); }

  // The first slot whose key name equals the given upper-case text, byte for
  // byte; none for the empty text.
  static std::optional<int> FindKey(std::string_view key);

 private:
  std::array<std::string, kConfigSlots> values_;
};

}  // namespace hopstone

#endif  // HOPSTONE_CONFIG_CONFIG_TABLE_H_
