// SPDX-License-Identifier: GPL-2.0-or-later
// Duplicate suppression. A frame's signature is its destination and source
// (bytes 3 to 16) followed by its information field without the frame's last
// two bytes; the KISS command byte, the digipeater path, control and PID play
// no part, so the same packet heard over another path or sub-port is a
// duplicate. The table holds the signatures of frames sent within the hold
// time (slot HOLD, in seconds), oldest first, with their remaining seconds.
#ifndef HOPSTONE_DIGI_DUPLICATES_H_
#define HOPSTONE_DIGI_DUPLICATES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "station/dupe_table.h"
#include "station/state.h"

namespace hopstone {

// The signature of a frame as held (decoded, both FENDs included).
std::string FrameSignature(std::string_view frame);
void AppendFrameSignature(std::string_view frame, std::string& out);

// The hash kept with each table entry, so that most lookups compare one word.
uint64_t SignatureHash(std::string_view signature);
// The last `size` bytes (0 to 7) of a signature as SignatureHash takes them:
// a word of eight bytes, the missing ones 0, as copied into it in memory.
uint64_t TailWord(const char* bytes, size_t size);

// False when the frame's signature is held in the table (the frame is a
// duplicate and is dropped; the table stays unchanged); otherwise records it
// (when HOLD is above 0; the oldest entry gives way when the table is full)
// and returns true. `signature` is the caller's buffer for the signature.
bool PassesDupeCheck(State& state, std::string_view frame,
                     std::string& signature);

// The channels that the packet of this signature went out on within the
// hold time (every channel when a frame of it went everywhere).
// `hash` is SignatureHash(signature).
ChannelSet DuplicateChannels(const DupeTable& table, std::string_view signature,
                             uint64_t hash);
// Records that the packet of this signature (and hash) went out on
// `channels` (when HOLD is above 0; the oldest entry gives way when the
// table is full). The entry takes the signature's bytes: `signature` is
// left with what the entry held before, of no meaning.
void RecordSent(State& state, std::string& signature, uint64_t hash,
                ChannelSet channels);

// The duplicate check and transmission on every sending channel, for the
// frames the station sends on its own behalf; returns the channels it went
// out on, or none when it was a duplicate.
std::optional<ChannelSet> TransmitWithDupeCheck(State& state,
                                                std::string_view frame);

// One second of ageing: every counter above 0 drops by 1, and every entry at
// 0 or below is removed; the others keep their order.
void AgeDupeTable(DupeTable& table);

// Removes the entry at the zero-based index `entry`, closing the gap; an index
// beyond the table removes nothing.
void RemoveDupeEntry(DupeTable& table, size_t entry);

}  // namespace hopstone

#endif  // HOPSTONE_DIGI_DUPLICATES_H_
