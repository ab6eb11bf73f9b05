// SPDX-License-Identifier: GPL-2.0-or-later
// The duplicate table: signatures of recently sent frames with their hold
// counters (remaining seconds) and the channels they went out on, in the
// order recorded, at most 60 entries. The same signature may be there more
// than once, for channels served at different times.
// Each entry also keeps a hash of its signature, so that the check compares
// bytes only where the hashes agree. The entries lie in a ring of fixed
// size: the oldest leaves from the front without moving the others, a new
// one takes the place (and the signature's buffer) of the one that left, and
// a check reads them in at most two runs side by side in memory.
#ifndef HOPSTONE_STATION_DUPE_TABLE_H_
#define HOPSTONE_STATION_DUPE_TABLE_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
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
    for (const DupeEntry& entry : entries) PushBack() = entry;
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
    while (size_ < size) PushBack() = DupeEntry{};
    size_ = size;
  }
  // A new entry at the back, whose fields the caller sets (its signature
  // holds whatever it held); when the table is full, the oldest leaves and
  // gives its place.
  DupeEntry& PushBack() {
    if (size_ == kDupeTableCapacity) {
      head_ = Slot(1);
      --size_;
    }
    return slots_[Slot(size_++)];
  }
  // Takes out entry `i` (below size()), the others keeping their order.
  void Erase(size_t i) {
    for (; i + 1 < size_; ++i) std::swap((*this)[i], (*this)[i + 1]);
    --size_;
  }
  // The entries in order, as the two runs that they lie in (the second
  // empty when they do not wrap around the end of the ring).
  std::array<std::span<const DupeEntry>, 2> Runs() const {
    const size_t first = std::min(size_, kDupeTableCapacity - head_);
    return {std::span<const DupeEntry>(slots_.data() + head_, first),
            std::span<const DupeEntry>(slots_.data(), size_ - first)};
  }

 private:
  size_t Slot(size_t i) const {
    const size_t slot = head_ + i;
    return slot < kDupeTableCapacity ? slot : slot - kDupeTableCapacity;
  }

  std::array<DupeEntry, kDupeTableCapacity> slots_;
  size_t head_ = 0;
  size_t size_ = 0;
};

struct DupeTable {
  DupeEntries entries;
};

}  // namespace hopstone

#endif  // HOPSTONE_STATION_DUPE_TABLE_H_
