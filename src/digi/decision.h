// SPDX-License-Identifier: GPL-2.0-or-later
// The digipeat decision. It examines one address of a received frame's
// digipeater path, the first one whose has-been-repeated bit is clear, and
// repeats the frame when that address is the own call or an alias
// (substituted by the own call, marked repeated), the flood or trace alias
// with a hop count of 0 to 7 in its SSID (the own call goes in front, the
// count drops by one), or one of them with SSID 8 to 15 (the whole path
// becomes the configured directional path). Positions are counted from 1 as
// on the air: digipeater addresses begin at 17, 24, 31 and so on.
//
// The path policy narrows this: a flood or trace request beyond the hop
// limit is trapped (the alias is substituted by the own call, so the frame
// goes out once more and no further), an alias counted down to 0 can be
// marked as repeated, and with direct-only repeating a frame that another
// station has repeated is taken only through the own call.
//
// A frame whose address walk runs off its end, or whose repetition would
// carry more than eight digipeater addresses or be longer than 1023 bytes
// between its FENDs, is not repeated.
#ifndef HOPSTONE_DIGI_DECISION_H_
#define HOPSTONE_DIGI_DECISION_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ax25/frame_view.h"
#include "station/state.h"

namespace hopstone {

// The position (counted from 1) of the first digipeater address.
inline constexpr size_t kFirstDigipeater =
    FrameView::AddressPosition(kFirstDigipeaterAddress);

// What the decision hands on: the frame to send, the position of the
// digipeater address it examined, and, from the flood and trace rules with
// SSID 0 to 7, whether the SSID equalled the hop digits (1) or not (0);
// `own_call` when the examined address was the own call or a call of
// CALLS, which asked for this station by name.
// Which rule took a frame: the own call, an own alias, the flood or trace
// alias counting a hop down, a directional alias putting in its path, or the
// flood or trace alias beyond the hop limit, trapped here.
enum class RelayRule {
  kOwnCall,
  kAlias,
  kFlood,
  kTrace,
  kDirectional,
  kTrapped
};

// Why the decision did not take a frame: every digipeater has repeated it,
// the examined address is none of this station's, direct-only repeating
// refuses a frame that another station has repeated, the address field is
// broken, or the repeated frame would carry more than eight digipeaters or
// more than 1023 bytes between its FENDs.
enum class Refusal {
  kNone,
  kAlreadyRepeated,
  kNotForUs,
  kDirectOnly,
  kMalformed,
  kTooLong
};

// Where the decision put the own call into the frame it returns, so that
// the frame can carry another of the station's calls on each channel: the
// index of its seven bytes (npos when it put none in, as a directional
// path does), and whether it ends the address field.
struct OwnCallSlot {
  size_t at = std::string::npos;
  bool ends_field = false;
};

// What the decision reads from the settings for every frame, read anew only
// when their stamp changes: the own call (MYCALL as a 7-byte address), the
// callsign slots that are set in slot order, and the letters of the flood
// and trace aliases.
struct DecisionSettings {
  struct Call {
    std::array<char, kAddressLength> address{};
    bool own_call = false;
  };
  struct Alias {
    // Its letters before the first encoded blank; 0 when it takes nothing.
    size_t letters = 0;
    std::array<char, kAddressLength> text{};
  };
  // The ConfigTable::Stamp() they were read at; 0 before the first frame.
  uint64_t stamp = 0;
  std::array<char, kAddressLength> own_call{};
  std::array<Call, kSlotsOfKind<SlotKind::kCallsign>.size()> calls{};
  size_t call_count = 0;
  Alias flood;
  Alias trace;
};

struct Relay {
  std::string frame;
  size_t position = 0;
  std::optional<int> hop_match;
  bool own_call = false;
  RelayRule rule = RelayRule::kOwnCall;
  // When the decision returns false: why.
  Refusal refusal = Refusal::kNone;
  OwnCallSlot own_call_slot = {};
  // Kept with the relay, as its buffer is, from frame to frame.
  DecisionSettings settings = {};
};

// Decides on a received frame with at least one digipeater address. Fills
// `relay` and returns true when the frame is to be repeated; otherwise
// returns false with relay.refusal telling why, and the rest of `relay` of no
// meaning but relay.frame after kTooLong: the frame it would have sent. The
// relay's buffer is reused from frame to frame.
bool DecideDigipeat(const State& state, std::string_view frame, Relay& relay);

}  // namespace hopstone

#endif  // HOPSTONE_DIGI_DECISION_H_
