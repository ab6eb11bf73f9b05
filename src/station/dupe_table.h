// SPDX-License-Identifier: GPL-2.0-or-later
// The duplicate table: signatures of recently sent frames with their hold
// counters (remaining seconds) and the channels they went out on, in the
// order recorded, at most 60 entries. The same signature may be there more
// than once, for channels served at different times.
// Each entry also keeps a hash of its signature, so that the check compares
// bytes only where the hashes agree; the oldest entry leaves from the front
// without moving the others.
#ifndef HOPSTONE_STATION_DUPE_TABLE_H_
#define HOPSTONE_STATION_DUPE_TABLE_H_

#include <cstdint>
#include <deque>
#include <string>

#include "base/channel.h"

namespace hopstone {

inline constexpr size_t kDupeTableCapacity = 60;

struct DupeEntry {
  std::string signature;
  double counter = 0;
  // SignatureHash(signature), set when the entry is recorded.
  uint64_t hash = 0;
  // The channels it went out on (and was heard on); every channel for a
  // station that sends every frame everywhere.
  ChannelSet channels = ChannelSet::Every();
};

struct DupeTable {
  std::deque<DupeEntry> entries;
};

}  // namespace hopstone

#endif  // HOPSTONE_STATION_DUPE_TABLE_H_
