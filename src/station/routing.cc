// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/routing.h"

#include <algorithm>

namespace hopstone {

// Limits rates by tokens that build up with elapsed time and are topped up at each query, so no
// timer runs. At 30 a minute, 2 s add 2 * 30 / 60 = 1 token. Each source has its own bucket, found
// through a hash index; the recency order picks the entry to reuse once the table is full.
void TokenBucket::Refill(double now) {
  if (now > last_) {
    tokens_ = std::min<double>(
        limit_.burst, tokens_ + (now - last_) * limit_.per_minute / 60.0);
  }
  last_ = now;
}

bool TokenBucket::Take(double now) {
  Refill(now);
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

double TokenBucket::tokens(double now) {
  Refill(now);
  return tokens_;
}

bool SourceBuckets::Take(std::string_view source, double now) {
  auto links = [this](uint32_t i) -> RecencyLinks& {
    return entries_[i].links;
  };
  std::string key(source);
  auto found = index_.find(key);
  uint32_t entry;
  if (found != index_.end()) {
    entry = found->second;
    order_.Unlink(entry, links);
  } else if (entries_.size() < kCapacity) {
    entry = static_cast<uint32_t>(entries_.size());
    entries_.push_back({key, TokenBucket(limit_, now), {}});
    index_.emplace(std::move(key), entry);
  } else {
    // The source heard least recently gives way, and its entry is reused.
    entry = order_.oldest();
    order_.Unlink(entry, links);
    // The index is keyed by the old name, so this comes before the name is overwritten.
    index_.erase(entries_[entry].source);
    entries_[entry].source = key;
    entries_[entry].bucket = TokenBucket(limit_, now);
    index_.emplace(std::move(key), entry);
  }
  order_.MakeNewest(entry, links);
  return entries_[entry].bucket.Take(now);
}

}  // namespace hopstone
