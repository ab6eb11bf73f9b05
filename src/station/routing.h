// SPDX-License-Identifier: GPL-2.0-or-later
// What the station does with each channel beyond the sending mask: the
// routes (which channels repeat what a channel hears, in their order), the
// call the station uses on each channel, and the rate limits, with their
// token buckets. Read once at start-up; without the keys that set them
// nothing here changes what the station does.
#ifndef HOPSTONE_STATION_ROUTING_H_
#define HOPSTONE_STATION_ROUTING_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/channel.h"
#include "station/recency.h"

namespace hopstone {

// At most `per_minute` frames a minute, in bursts of at most `burst`.
struct RateLimit {
  int per_minute = 0;
  int burst = 0;
};

// A token bucket: it holds at most `burst` tokens, starts full and refills
// continuously at `per_minute` a minute. Time is seconds of a clock that
// never goes back; a time before the last one seen refills nothing.
class TokenBucket {
 public:
  TokenBucket() = default;
  TokenBucket(RateLimit limit, double now)
      : limit_(limit), tokens_(limit.burst), last_(now) {}

  // Takes a token when there is one; false when the bucket is empty.
  bool Take(double now);
  double tokens(double now);

 private:
  void Refill(double now);

  RateLimit limit_;
  double tokens_ = 0;
  double last_ = 0;
};

// A bucket for each source, the `kCapacity` heard most recently; the one
// heard least recently is forgotten first (and starts full when heard
// again).
class SourceBuckets {
 public:
  static constexpr size_t kCapacity = 1000;

  explicit SourceBuckets(RateLimit limit = {}) : limit_(limit) {}
  // Takes a token of the source's bucket (the source as text, "N0CALL-9");
  // false when its bucket is empty.
  bool Take(std::string_view source, double now);
  size_t size() const { return index_.size(); }

 private:
  struct Entry {
    std::string source;
    TokenBucket bucket;
    RecencyLinks links;
  };

  RateLimit limit_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, uint32_t> index_;
  RecencyOrder order_;
};

struct Routing {
  // ROUTES given: a channel repeats only on the channels its rule lists.
  bool routed = false;
  // For each channel (by index), where a frame heard on it goes: the
  // channel itself first when its rule lists it, then the others in the
  // order listed. Empty: receive-only.
  std::array<ChannelList, kChannels> routes{};

  // CALLS given: the call of each channel (a 7-byte address), empty for a
  // channel that uses MYCALL.
  bool calls_given = false;
  std::array<std::string, kChannels> calls{};
  // The calls of CALLS, each once, for the own-call check, and MYCALL.
  std::vector<std::string> station_calls;
  std::string my_call;

  std::array<std::optional<RateLimit>, kChannels> channel_limits{};
  // Whether any channel has a limit.
  bool channel_limited = false;
  std::optional<RateLimit> source_limit;
  // The buckets, made full at start-up.
  std::array<TokenBucket, kChannels> channel_buckets{};
  SourceBuckets source_buckets;

  // Whether what went out is held in the duplicate table per channel:
  // with ROUTES or CALLS a frame goes to some channels and not others, or
  // differs from channel to channel.
  bool PerChannel() const { return routed || calls_given; }
  bool Limited() const { return channel_limited || source_limit; }
};

}  // namespace hopstone

#endif  // HOPSTONE_STATION_ROUTING_H_
