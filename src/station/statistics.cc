// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/statistics.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace hopstone {
namespace {

// Keeps the stations heard in a fixed pool of entries, found through a hash table with linear
// probing, and sums the counters. Each hearing goes through Touch, which finds or makes the entry
// and brings it to the front of the order of any hearing; a direct one then updates the second
// order too. Slots and links hold entry indices, which stay the same while a station is kept.
constexpr bool TableInCounterOrder() {
  for (size_t i = 0; i < kCounterTable.size(); ++i) {
    if (static_cast<size_t>(kCounterTable[i].counter) != i) return false;
  }
  return true;
}
static_assert(TableInCounterOrder());

}  // namespace

HeardList::HeardList() : slots_(kSlots, kNoEntry) {
  // With the whole capacity reserved, adding entries never moves them, so a pointer from Find
  // stays in place, though its entry may later pass to another station.
  entries_.reserve(kCapacity);
}

// Six callsign bytes above one byte of SSID bits; the other bits of the seventh byte are masked
// off, so they cannot split a station in two. Needs at least 7 bytes.
uint64_t HeardList::KeyOf(std::string_view address) {
  uint64_t key = 0;
  for (size_t i = 0; i < 6; ++i) {
    key = key << 8 | static_cast<unsigned char>(address[i]);
  }
  return key << 8 | (static_cast<unsigned char>(address[6]) & kSsidBits);
}

// Multiplies and keeps the top bits: 8192 slots take 13, a shift by 51.
size_t HeardList::SlotOf(uint64_t key) {
  static_assert((kSlots & (kSlots - 1)) == 0);
  constexpr int kSlotBits = std::countr_zero(kSlots);
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits));
}

// Ends because at most half the slots are filled.
size_t HeardList::Search(uint64_t key) const {
  size_t slot = SlotOf(key);
  while (slots_[slot] != kNoEntry && entries_[slots_[slot]].key != key) {
    slot = (slot + 1) & (kSlots - 1);
  }
  return slot;
}

void HeardList::EmptySlot(size_t slot) {
  size_t gap = slot;
  for (size_t next = (gap + 1) & (kSlots - 1); slots_[next] != kNoEntry;
       next = (next + 1) & (kSlots - 1)) {
    // An entry whose search starts in the cyclic range (gap, next] is found
    // without passing the gap; any other moves into it.
    size_t home = SlotOf(entries_[slots_[next]].key);
    // The second form is for a range that wraps: with gap 8190 and next 1, homes 8191, 0 and 1
    // stay, while 8190 moves.
    bool found_past_gap =
        gap < next ? gap < home && home <= next : gap < home || home <= next;
    if (!found_past_gap) {
      slots_[gap] = slots_[next];
      gap = next;
    }
  }
  slots_[gap] = kNoEntry;
}

uint32_t HeardList::Touch(std::string_view address) {
  uint64_t key = KeyOf(address);
  size_t slot = Search(key);
  uint32_t entry = slots_[slot];
  if (entry != kNoEntry) {
    if (entry != order_.newest()) {
      Unlink(entry, false);
      MakeNewest(entry, false);
    }
    return entry;
  }
  if (entries_.size() < kCapacity) {
    entry = static_cast<uint32_t>(entries_.size());
    entries_.emplace_back();
  } else {
    // The station heard least recently leaves; its entry takes the new one.
    entry = order_.oldest();
    EmptySlot(Search(entries_[entry].key));
    // Emptying a slot may have moved the one where the search ended.
    slot = Search(key);
    Unlink(entry, false);
    // Asked before the reset below clears the frame count that answers it.
    if (entries_[entry].station.HeardDirectly()) {
      Unlink(entry, true);
      --direct_;
    }
    entries_[entry].station = HeardStation{};
  }
  slots_[slot] = entry;
  entries_[entry].key = key;
  HeardStation& station = entries_[entry].station;
  std::memcpy(station.address.data(), address.data(), 6);
  station.address[6] =
      static_cast<char>(static_cast<unsigned char>(address[6]) & kSsidBits);
  MakeNewest(entry, false);
  return entry;
}

void HeardList::Heard(std::string_view address, std::string_view path, int port,
                      int sub_port, double now) {
  uint32_t entry = Touch(address);
  HeardStation& station = entries_[entry].station;
  // Also true of a station known only through digipeaters, which joins the direct order here; the
  // count must still be unraised.
  if (!station.HeardDirectly()) {
    station.first = now;
    ++direct_;
    MakeNewest(entry, true);
  } else if (entry != direct_order_.newest()) {
    Unlink(entry, true);
    MakeNewest(entry, true);
  }
  ++station.frames;
  station.last = now;
  station.port = port;
  station.sub_port = sub_port;
  // Rounds down to whole addresses: 20 bytes keep 14.
  station.path_size = std::min(path.size() / kAddressLength * kAddressLength,
                               station.path.size());
  std::memcpy(station.path.data(), path.data(), station.path_size);
}

// Leaves the frame count alone, so this does not put a station in the direct order.
void HeardList::HeardVia(std::string_view address, double now) {
  HeardStation& station = entries_[Touch(address)].station;
  station.heard_via = true;
  station.last_via = now;
}

HeardStation* HeardList::Find(std::string_view address) {
  if (address.size() < kAddressLength) return nullptr;
  uint32_t entry = slots_[Search(KeyOf(address))];
  return entry == kNoEntry ? nullptr : &entries_[entry].station;
}

const HeardStation* HeardList::Find(std::string_view address) const {
  return const_cast<HeardList*>(this)->Find(address);
}

uint64_t Statistics::Total(Counter counter) const {
  uint64_t total = 0;
  for (int port = 0; port < kStatisticsPorts; ++port) {
    for (int sub_port = 0; sub_port < kSubPorts; ++sub_port) {
      total += Get(port, sub_port, counter);
    }
  }
  return total;
}

bool Statistics::Counted(int port, int sub_port) const {
  const std::array<uint64_t, kCounters>& counts = counts_[port][sub_port];
  return std::any_of(counts.begin(), counts.end(),
                     [](uint64_t count) { return count > 0; });
}

}  // namespace hopstone
