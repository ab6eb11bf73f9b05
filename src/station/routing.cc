#include "station/routing.h"

#include <algorithm>

namespace hopstone {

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

void SourceBuckets::Unlink(uint32_t entry) {
  Entry& e = entries_[entry];
  if (e.newer != kNone) {
    entries_[e.newer].older = e.older;
  } else {
    newest_ = e.older;
  }
  if (e.older != kNone) {
    entries_[e.older].newer = e.newer;
  } else {
    oldest_ = e.newer;
  }
  e.newer = e.older = kNone;
}

void SourceBuckets::MakeNewest(uint32_t entry) {
  Entry& e = entries_[entry];
  e.older = newest_;
  e.newer = kNone;
  if (newest_ != kNone) entries_[newest_].newer = entry;
  newest_ = entry;
  if (oldest_ == kNone) oldest_ = entry;
}

bool SourceBuckets::Take(std::string_view source, double now) {
  std::string key(source);
  auto found = index_.find(key);
  uint32_t entry;
  if (found != index_.end()) {
    entry = found->second;
    Unlink(entry);
  } else if (entries_.size() < kCapacity) {
    entry = static_cast<uint32_t>(entries_.size());
    entries_.push_back({key, TokenBucket(limit_, now)});
    index_.emplace(std::move(key), entry);
  } else {
    // The source heard least recently gives way, and its entry is reused.
    entry = oldest_;
    Unlink(entry);
    index_.erase(entries_[entry].source);
    entries_[entry].source = key;
    entries_[entry].bucket = TokenBucket(limit_, now);
    index_.emplace(std::move(key), entry);
  }
  MakeNewest(entry);
  return entries_[entry].bucket.Take(now);
}

}  // namespace hopstone
