// SPDX-License-Identifier: GPL-2.0-or-later
// The entries of a table of fixed size in the order they were last used,
// the one used most recently first, linked through the indices each entry
// keeps of its neighbours: bringing an entry to the front and finding the
// one used least recently cost no search and no allocation.
#ifndef HOPSTONE_STATION_RECENCY_H_
#define HOPSTONE_STATION_RECENCY_H_

#include <cstdint>

namespace hopstone {

inline constexpr uint32_t kNoEntry = UINT32_MAX;

// What an entry keeps of its neighbours in the order.
struct RecencyLinks {
  uint32_t newer = kNoEntry;
  uint32_t older = kNoEntry;
};

// `links(i)` gives entry i's RecencyLinks.
class RecencyOrder {
 public:
  template <typename LinksOf>
  void Unlink(uint32_t entry, LinksOf links) {
    RecencyLinks& e = links(entry);
    if (e.newer != kNoEntry) {
      links(e.newer).older = e.older;
    } else {
      newest_ = e.older;
    }
    if (e.older != kNoEntry) {
      links(e.older).newer = e.newer;
    } else {
      oldest_ = e.newer;
    }
    e = {};
  }
  template <typename LinksOf>
  void MakeNewest(uint32_t entry, LinksOf links) {
    RecencyLinks& e = links(entry);
    e.older = newest_;
    e.newer = kNoEntry;
    if (newest_ != kNoEntry) links(newest_).newer = entry;
    newest_ = entry;
    if (oldest_ == kNoEntry) oldest_ = entry;
  }
  uint32_t newest() const { return newest_; }
  uint32_t oldest() const { return oldest_; }

 private:
  uint32_t newest_ = kNoEntry;
  uint32_t oldest_ = kNoEntry;
};

}  // namespace hopstone

#endif  // HOPSTONE_STATION_RECENCY_H_
