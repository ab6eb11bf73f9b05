// The digipeat decision. It examines one address of a received frame's
// digipeater path, the first one whose has-been-repeated bit (80 of its SSID
// byte) is clear, and repeats the frame when that address is the own call or
// an alias (substituted by the own call, marked repeated), the flood or trace
// alias with a hop count of 0 to 7 in its SSID (the own call goes in front,
// the count drops by one), or one of them with SSID 8 to 15 (the whole path
// becomes the configured directional path). Positions are counted from 1 as
// on the air: digipeater addresses begin at 17, 24, 31 and so on.
//
// A frame whose address walk runs off its end, or whose repetition would
// carry more than eight digipeater addresses, is not repeated.
#ifndef HOPSTONE_DIGI_DECISION_H_
#define HOPSTONE_DIGI_DECISION_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "station/state.h"

namespace hopstone {

inline constexpr int kMaxDigipeaters = 8;

// Decides on a received frame with at least one digipeater address;
// `info_start` is the position behind its first 03 F0 pair. When the frame is
// repeated it becomes state.out_frame, digi_position (and on the flood and
// trace rules with SSID 0 to 7, hop_match) are set, and the frame goes on to
// ClassifyTrackerPacket. Otherwise nothing changes.
void DecideDigipeat(State& state, std::string_view frame, int info_start);

// The position of the first byte after the address field, walking the
// digipeater addresses from position 17 to the first with the extension bit;
// none when the walk runs off the end of the frame.
std::optional<size_t> FindControlByte(std::string_view frame);

}  // namespace hopstone

#endif  // HOPSTONE_DIGI_DECISION_H_
