// SPDX-License-Identifier: GPL-2.0-or-later
// The duplicate table: signatures of recently sent frames with their hold
// counters (remaining seconds) and the channels they went out on, in the
// order recorded, at most 60 entries. The same signature may be there more
// than once, for channels served at different times.
// Each entry also keeps a hash of its signature, so that the check compares
// bytes only where the hashes agree. The entries lie in a ring of fixed
// size: the oldest leaves from the front without moving the others, and a
// new one takes the place (and the signature's buffer) of the one that left.
// Beside the ring lies the low half of each place's hash, so that a check
// compares four of them at a time and reads an entry only where they agree.
#ifndef HOPSTONE_STATION_DUPE_TABLE_H_
#define HOPSTONE_STATION_DUPE_TABLE_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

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

// The entries, oldest first, at most kDupeTableCapacity; used as a sequence
// (size, indexing, iteration, front, back) like the standard ones.
class DupeEntries {
 public:
  template <bool kConst>
  class Iterator {
   public:
    using Table = std::conditional_t<kConst, const DupeEntries, DupeEntries>;
    using Entry = std::conditional_t<kConst, const DupeEntry, DupeEntry>;
    Iterator(Table* table, size_t index) : table_(table), index_(index) {}
    Entry& operator*() const { return (*table_)[index_]; }
    Entry* operator->() const { return &(*table_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.index_ == b.index_;
    }

   private:
    Table* table_;
    size_t index_;
  };

  DupeEntries() = default;
  // The entries given, the last kDupeTableCapacity of them.
  DupeEntries& operator=(std::initializer_list<DupeEntry> entries) {
    clear();
    for (const DupeEntry& entry : entries) {
      DupeEntry& added = PushBack(entry.hash);
      added = entry;
    }
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  DupeEntry& operator[](size_t i) { return slots_[Slot(i)]; }
  const DupeEntry& operator[](size_t i) const { return slots_[Slot(i)]; }
  DupeEntry& at(size_t i) {
    if (i >= size_) throw std::out_of_range("DupeEntries::at");
    return (*this)[i];
  }
  const DupeEntry& at(size_t i) const {
    if (i >= size_) throw std::out_of_range("DupeEntries::at");
    return (*this)[i];
  }
  DupeEntry& front() { return (*this)[0]; }
  const DupeEntry& front() const { return (*this)[0]; }
  DupeEntry& back() { return (*this)[size_ - 1]; }
  const DupeEntry& back() const { return (*this)[size_ - 1]; }
  Iterator<false> begin() { return {this, 0}; }
  Iterator<false> end() { return {this, size_}; }
  Iterator<true> begin() const { return {this, 0}; }
  Iterator<true> end() const { return {this, size_}; }

  void clear() { size_ = 0; }
  // Fewer entries drop the newest; more (up to the capacity) are added at
  // the back as DupeEntry{}.
  void resize(size_t size) {
    if (size > kDupeTableCapacity) size = kDupeTableCapacity;
    while (size_ < size) {
      DupeEntry& added = PushBack(0);
      added = DupeEntry{};
    }
    size_ = size;
  }
  // A new entry at the back with this hash, whose other fields the caller
  // sets (its signature holds whatever it held); when the table is full, the
  // oldest leaves and gives its place. An entry's hash is given here only.
  DupeEntry& PushBack(uint64_t hash) {
    if (size_ == kDupeTableCapacity) {
      head_ = Slot(1);
      --size_;
    }
    const size_t slot = Slot(size_++);
    slots_[slot].hash = hash;
    tags_[slot] = TagOf(hash);
    return slots_[slot];
  }
  // Takes out entry `i` (below size()), the others keeping their order.
  void Erase(size_t i) {
    for (; i + 1 < size_; ++i) Swap(i, i + 1);
    --size_;
  }
  // Takes out the entries for which `drop` is true, the others keeping
  // their order.
  template <typename Drop>
  void RemoveIf(Drop drop) {
    size_t kept = 0;
    for (size_t i = 0; i < size_; ++i) {
      if (drop((*this)[i])) continue;
      if (kept != i) Swap(kept, i);
      ++kept;
    }
    size_ = kept;
  }
  // Calls `visit` with each entry of the hash, in no particular order, until
  // it returns false.
  template <typename Visit>
  void ForEachOfHash(uint64_t hash, Visit visit) const {
    const int32_t tag = TagOf(hash);
    // Most searches find no tag of theirs at all: one pass over every tag
    // tells.
    TagBlock any{};
    for (size_t block = 0; block < kSlots; block += 4) {
      any |= TagsOf(block) == tag;
    }
    if (!Any(any)) return;
    for (size_t block = 0; block < kSlots; block += 4) {
      if (!Any(TagsOf(block) == tag)) continue;
      for (size_t slot = block; slot < block + 4; ++slot) {
        if (tags_[slot] == tag && InUse(slot) && slots_[slot].hash == hash &&
            !visit(slots_[slot])) {
          return;
        }
      }
    }
  }

 private:
  // The places, rounded up to whole blocks of four tags.
  static constexpr size_t kSlots = (kDupeTableCapacity + 3) / 4 * 4;
  // Four tags, compared at once where the machine has vector registers.
  using TagBlock = int32_t __attribute__((vector_size(16)));

  // The low half of the hash.
  static int32_t TagOf(uint64_t hash) {
    return static_cast<int32_t>(static_cast<uint32_t>(hash));
  }
  TagBlock TagsOf(size_t block) const {
    TagBlock tags;
    std::memcpy(&tags, tags_.data() + block, sizeof tags);
    return tags;
  }
  // Whether any lane of a comparison's result is set.
  static bool Any(TagBlock lanes) {
    uint64_t halves[2];
    std::memcpy(halves, &lanes, sizeof halves);
    return (halves[0] | halves[1]) != 0;
  }

  size_t Slot(size_t i) const {
    const size_t slot = head_ + i;
    return slot < kDupeTableCapacity ? slot : slot - kDupeTableCapacity;
  }
  bool InUse(size_t slot) const {
    if (slot >= kDupeTableCapacity) return false;
    const size_t from_head =
        slot >= head_ ? slot - head_ : slot + kDupeTableCapacity - head_;
    return from_head < size_;
  }
  void Swap(size_t i, size_t j) {
    std::swap(slots_[Slot(i)], slots_[Slot(j)]);
    std::swap(tags_[Slot(i)], tags_[Slot(j)]);
  }

  std::array<DupeEntry, kDupeTableCapacity> slots_;
  std::array<int32_t, kSlots> tags_{};
  size_t head_ = 0;
  size_t size_ = 0;
};

struct DupeTable {
  DupeEntries entries;
  // The hold (HOLD) as read from the settings of this stamp
  // (ConfigTable::Stamp(); 0: not read yet).
  double hold = 0;
  uint64_t hold_stamp = 0;
};

}  // namespace hopstone

#endif  // HOPSTONE_STATION_DUPE_TABLE_H_
