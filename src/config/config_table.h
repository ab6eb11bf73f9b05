// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration table: 64 numbered slots, each with a key name (fixed at
// start-up, empty for the slots without a key) and a byte-string value. The
// file reader fills values by key name, the identity stage converts the
// callsign and path slots into AX.25 form in place, and the rest of the program
// reads slots by number.
#ifndef HOPSTONE_CONFIG_CONFIG_TABLE_H_
#define HOPSTONE_CONFIG_CONFIG_TABLE_H_

#include <array>
#include <bitset>
#include <cstdint>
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
  kUiSouth = 9,
  kUiEast = 10,
  kUiWest = 11,
  kUiNorthW = 12,
  kUiSouthW = 13,
  kUiEastW = 14,
  kUiWestW = 15,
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
  // The path policy: a hop limit, used-up aliases marked as repeated,
  // repeating only what is heard directly, and the viscous delay.
  kMaxHops = 27,
  kMarkUsed = 28,
  kDirectOnly = 29,
  kViscous = 30,
  // Channels: where what a channel hears is repeated, the call of each
  // channel, and the rate limits per channel and per source.
  kRoutes = 31,
  kCalls = 32,
  kRateLimit = 33,
  kSrcRateLimit = 34,
  // The iGate: the server and the login, the filter, the channels it gates
  // from and sends on, the path and the limit of what it sends.
  kIgServer = 35,
  kIgLogin = 36,
  kIgPass = 37,
  kIgFilter = 38,
  kIgRx = 39,
  kIgTx = 40,
  kIgTxVia = 41,
  kIgTxLimit = 42,
  kHold = 62,
  kBeaconInterval = 63,  // B
};

// What a slot holds, and so how the program reads it.
enum class SlotKind {
  kNone,      // a slot without a key
  kCallsign,  // the own call or an alias: a 7-byte address after start-up
  kHopAlias,  // the flood or trace alias: its letters, in address form
  kPath,      // comma-separated calls: a digipeater field after start-up
  kText,      // bytes as given
  kNumber,    // a number as text
  kSwitch,    // ON or OFF
  kCaseText,  // bytes as given, lower case kept
  kSecret,    // a passcode: kept as given, never shown
};

struct SlotDefinition {
  std::string_view name;
  SlotKind kind = SlotKind::kNone;
};

// Every slot in slot order: its key name (empty for nameless slots) and kind.
inline constexpr std::array<SlotDefinition, kConfigSlots> kConfigSlotTable =
    [] {
      std::array<SlotDefinition, kConfigSlots> table{};
      using K = SlotKind;
      table[kMyCall] = {"MYCALL", K::kCallsign};
      table[kMyAlias] = {"MYALIAS", K::kCallsign};
      table[kMyAlias + 1] = {"MYALIAS1", K::kCallsign};
      table[kMyAlias + 2] = {"MYALIAS2", K::kCallsign};
      table[kMyAlias + 3] = {"MYALIAS3", K::kCallsign};
      table[kMyAlias + 4] = {"MYALIAS4", K::kCallsign};
      table[kMyAlias + 5] = {"MYALIAS5", K::kCallsign};
      table[kMyAlias + 6] = {"MYALIAS6", K::kCallsign};
      table[kUiNorth] = {"UINORTH", K::kPath};
      table[kUiSouth] = {"UISOUTH", K::kPath};
      table[kUiEast] = {"UIEAST", K::kPath};
      table[kUiWest] = {"UIWEST", K::kPath};
      table[kUiNorthW] = {"UINORTHW", K::kPath};
      table[kUiSouthW] = {"UISOUTHW", K::kPath};
      table[kUiEastW] = {"UIEASTW", K::kPath};
      table[kUiWestW] = {"UIWESTW", K::kPath};
      table[kBaudA] = {"BAUDA", K::kNumber};
      table[kComPortA] = {"COMPORTA", K::kNumber};
      table[kPortAMask] = {"PORTA", K::kText};
      table[kBeaconText] = {"BT", K::kText};
      table[kBeaconPath] = {"BP", K::kPath};
      table[kUiFlood] = {"UIFLOOD", K::kHopAlias};
      table[kUiTrace] = {"UITRACE", K::kHopAlias};
      table[kGpsCompress] = {"GPSCOMPRESS", K::kText};
      table[kBaudB] = {"BAUDB", K::kNumber};
      table[kComPortB] = {"COMPORTB", K::kNumber};
      table[kPortBMask] = {"PORTB", K::kText};
      table[kMaxHops] = {"MAXHOPS", K::kNumber};
      table[kMarkUsed] = {"MARKUSED", K::kSwitch};
      table[kDirectOnly] = {"DIRECTONLY", K::kSwitch};
      table[kViscous] = {"VISCOUS", K::kNumber};
      table[kRoutes] = {"ROUTES", K::kText};
      table[kCalls] = {"CALLS", K::kText};
      table[kRateLimit] = {"RATELIMIT", K::kText};
      table[kSrcRateLimit] = {"SRCRATELIMIT", K::kText};
      table[kIgServer] = {"IGSERVER", K::kCaseText};
      table[kIgLogin] = {"IGLOGIN", K::kText};
      table[kIgPass] = {"IGPASS", K::kSecret};
      table[kIgFilter] = {"IGFILTER", K::kCaseText};
      table[kIgRx] = {"IGRX", K::kText};
      table[kIgTx] = {"IGTX", K::kText};
      table[kIgTxVia] = {"IGTXVIA", K::kText};
      table[kIgTxLimit] = {"IGTXLIMIT", K::kText};
      table[kHold] = {"HOLD", K::kNumber};
      table[kBeaconInterval] = {"B", K::kNumber};
      return table;
    }();

// The directional path of each directional SSID, 8 (north) to 15
// (west-west), in SSID order.
inline constexpr int kFirstDirectionalSsid = 8;
inline constexpr std::array<int, 8> kDirectionalPathSlots = {
    kUiNorth,  kUiSouth,  kUiEast,  kUiWest,
    kUiNorthW, kUiSouthW, kUiEastW, kUiWestW};

// The key name of every slot, in slot order; empty for nameless slots.
inline constexpr std::array<std::string_view, kConfigSlots> kConfigKeyNames =
    [] {
      std::array<std::string_view, kConfigSlots> names{};
      for (int slot = 0; slot < kConfigSlots; ++slot) {
        names[static_cast<size_t>(slot)] =
            kConfigSlotTable[static_cast<size_t>(slot)].name;
      }
      return names;
    }();

inline constexpr SlotKind KindOfSlot(int slot) {
  return kConfigSlotTable.at(static_cast<size_t>(slot)).kind;
}

inline constexpr size_t CountSlotsOfKind(SlotKind kind) {
  size_t count = 0;
  for (const SlotDefinition& slot : kConfigSlotTable) {
    if (slot.kind == kind) ++count;
  }
  return count;
}

// The slots of one kind in slot order, taken from the table once, at
// compile time, so that the frame path does not search the table.
template <SlotKind kKind>
inline constexpr std::array<int, CountSlotsOfKind(kKind)> kSlotsOfKind = [] {
  std::array<int, CountSlotsOfKind(kKind)> slots{};
  size_t next = 0;
  for (int slot = 0; slot < kConfigSlots; ++slot) {
    if (KindOfSlot(slot) == kKind) slots[next++] = slot;
  }
  return slots;
}();

// What a secret's value shows as, wherever values are shown.
inline constexpr std::string_view kMaskedValue = "********";

// The value of a slot as it may be shown: a secret's masked.
inline std::string_view ShownValue(int slot, std::string_view value) {
  return KindOfSlot(slot) == SlotKind::kSecret && !value.empty() ? kMaskedValue
                                                                 : value;
}

inline constexpr std::string_view kVersionText = "Hopstone(BETA v11.5)";
// The program's version number alone, as it names itself to servers.
inline constexpr std::string_view kVersionNumber = "11.5";
inline constexpr std::string_view kDefaultMyCall = "noclue-10";

class ConfigTable {
 public:
  // A table as the VARS stage leaves it: key names set, slot 0 holding its
  // default "noclue-10", every other value empty.
  ConfigTable();
  // A copy holds the same values and so keeps the stamp; a table moved from
  // takes a new one, as its values are gone.
  ConfigTable(const ConfigTable&) = default;
  ConfigTable& operator=(const ConfigTable&) = default;
  ConfigTable(ConfigTable&& other) noexcept;
  ConfigTable& operator=(ConfigTable&& other) noexcept;

  const std::string& Value(int slot) const { return values_.at(slot); }
  void SetValue(int slot, std::string value) {
    values_.at(slot) = std::move(value);
    given_.set(static_cast<size_t>(slot));
    stamp_ = NewStamp();
  }
  // A number taken anew, unique in the process, whenever a value changes:
  // two tables of the same stamp hold the same values. What is read from
  // the settings on every frame is kept beside it and read again only when
  // the stamp differs.
  uint64_t Stamp() const { return stamp_; }
  // Whether a value was stored in the slot since the table was made: a key
  // given with an empty value differs from a key not given at all.
  bool Given(int slot) const { return given_.test(static_cast<size_t>(slot)); }
  std::string_view KeyName(int slot) const {
    return kConfigSlotTable.at(static_cast<size_t>(slot)).name;
  }

  // The first slot whose key name equals the given upper-case text, byte for
  // byte; none for the empty text.
  static std::optional<int> FindKey(std::string_view key);

 private:
  static uint64_t NewStamp();

  std::array<std::string, kConfigSlots> values_;
  std::bitset<kConfigSlots> given_;
  uint64_t stamp_ = NewStamp();
};

}  // namespace hopstone

#endif  // HOPSTONE_CONFIG_CONFIG_TABLE_H_
