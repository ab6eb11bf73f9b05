// SPDX-License-Identifier: GPL-2.0-or-later
// The statistics of the running station: counters for each port and KISS
// sub-port, and the list of the stations heard.
//
// The counters of a port and sub-port tell two sides of it. What was heard
// there counts where the frame came in (the port it was read from, the
// sub-port of its KISS command byte), whatever port its repeat then left on:
// frames heard, and of them those repeated (at once or after the viscous
// delay), held back as duplicates, not for this station, malformed, refused
// by a limit (direct-only repeating, more than eight digipeaters) and
// trapped by the hop limit (which are repeated too, once). What the station
// sends counts where it goes out: the port whose output took it or dropped
// it and the sub-port of the command byte it was sent with. A frame sent on
// two sub-ports is two frames sent; an identification counts on every port
// and sub-port it went out on; a frame dropped because the port's link was
// full or lost counts on the port and sub-port it was meant for, having
// counted as sent when it was handed to the port. A port in TNC mode (a
// terminal, no sub-ports) has no counters.
//
// The heard list keeps each station heard on the air, by the source of the
// frame (never a source inside a third-party packet): when it was last heard
// directly (no digipeater marked as repeated) and when last through
// digipeaters. Of a station heard directly it keeps as well its count of
// frames heard directly, the time of day it was first heard directly, where
// and with which digipeater path it was last heard directly; HEARD lists
// these stations, the one heard directly most recently first. The iGate
// marks in it when a station was last heard, either way, on a channel it
// gates from: its rules for messages from the Internet read that mark.
//
// It holds the 4096 stations heard most recently, either way (an hour of a
// busy channel); the one heard least recently gives way. A frame finds its
// station through a hash of the callsign and SSID in a table of twice as
// many slots as stations, searched on from the slot of the hash (a station
// that leaves is taken out so that every search still finds what it looks
// for), and a new station takes the place of the one that leaves, so a frame
// costs no allocation. The list is reserved whole at the start: about 180
// bytes a station and 8 a slot, some 770 KiB in all, of which only what the
// stations heard fill is touched (and the 32 KiB of the slots).
#ifndef HOPSTONE_STATION_STATISTICS_H_
#define HOPSTONE_STATION_STATISTICS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ax25/address.h"
#include "ax25/frame_view.h"
#include "base/io.h"
#include "station/recency.h"

namespace hopstone {

// Port A and port B.
inline constexpr int kStatisticsPorts = 2;

enum class Counter {
  kHeard,
  kRepeated,
  kDuplicate,
  kNotForUs,
  kMalformed,
  kRefused,
  kTrapped,
  kSent,
  kIdentification,
  kDropped,
  kRateLimited,
};
inline constexpr size_t kCounters = 11;

// How a counter is shown: the metric name (hopstone_NAME_total), the column
// heading of the STATS table and the metric's help text; a counter of the
// rate limits is shown only by a station that limits rates.
struct CounterDefinition {
  Counter counter;
  std::string_view metric;
  std::string_view column;
  std::string_view help;
  bool rate_limits_only = false;
};

inline constexpr std::array<CounterDefinition, kCounters> kCounterTable = {{
    {Counter::kHeard, "frames_heard", "HEARD",
     "Frames heard on a port and KISS sub-port."},
    {Counter::kRepeated, "frames_repeated", "REPEAT",
     "Frames heard on a port and sub-port that the station repeated."},
    {Counter::kDuplicate, "frames_duplicate", "DUPE",
     "Frames heard on a port and sub-port that were held back as "
     "duplicates."},
    // Not "not_for_us": a metric's "_us" reads as microseconds.
    {Counter::kNotForUs, "frames_not_for_station", "NOTUS",
     "Frames heard on a port and sub-port that were not for this station."},
    {Counter::kMalformed, "frames_malformed", "BAD",
     "Frames heard on a port and sub-port that were malformed."},
    {Counter::kRefused, "frames_refused", "REFUSE",
     "Frames heard on a port and sub-port that a limit refused (direct-only, "
     "more than eight digipeaters, a rate limit)."},
    {Counter::kTrapped, "frames_trapped", "TRAP",
     "Frames heard on a port and sub-port that asked for more hops than the "
     "hop limit and went out once, trapped."},
    {Counter::kSent, "frames_sent", "SENT",
     "Frames handed to a port to send on a sub-port, those dropped later "
     "included."},
    {Counter::kIdentification, "identifications", "IDENT",
     "Identifications sent on a port and sub-port."},
    {Counter::kDropped, "frames_dropped", "DROP",
     "Frames for a port and sub-port dropped because its link was full or "
     "lost."},
    {Counter::kRateLimited, "frames_rate_limited", "RATE",
     "Copies for a port and sub-port dropped by its rate limit, and frames "
     "heard there whose source's rate limit refused them.",
     true},
}};

// A station heard. Times are seconds since midnight of the station's clock,
// except `igate_heard`.
struct HeardStation {
  // Its address: the callsign and the SSID bits.
  std::array<char, kAddressLength> address{};
  // Frames heard directly; 0 for a station heard only through digipeaters.
  uint64_t frames = 0;
  // First and last heard directly.
  double first = 0;
  double last = 0;
  // Where it was last heard directly, and the digipeater addresses of that
  // frame, at most eight.
  int port = 0;
  int sub_port = 0;
  std::array<char, kMaxDigipeaters * kAddressLength> path{};
  size_t path_size = 0;
  // Last heard through digipeaters, when it was.
  bool heard_via = false;
  double last_via = 0;
  // When last heard, directly or not, on a channel the iGate gates from, in
  // the iGate's seconds (which never go back); never when not.
  double igate_heard = kNeverHeard;

  static constexpr double kNeverHeard = -1e18;

  bool HeardDirectly() const { return frames > 0; }
  std::string_view Address() const { return {address.data(), address.size()}; }
  std::string_view Path() const { return {path.data(), path_size}; }
};

class HeardList {
 public:
  static constexpr size_t kCapacity = 4096;

  HeardList();

  // Counts a frame heard directly from the station of `address` (7 bytes)
  // at `now` with the digipeater field `path` (7 bytes an address; beyond
  // eight addresses it is cut).
  void Heard(std::string_view address, std::string_view path, int port,
             int sub_port, double now);
  // A frame from the station heard through digipeaters at `now`.
  void HeardVia(std::string_view address, double now);

  // The station of `address` (7 bytes), none when not in the list.
  HeardStation* Find(std::string_view address);
  const HeardStation* Find(std::string_view address) const;

  // The stations heard directly.
  size_t size() const { return direct_; }
  // All the stations kept, those heard only through digipeaters included.
  size_t stations() const { return entries_.size(); }

  // Calls `visit` with each station heard directly, the one heard directly
  // most recently first.
  template <typename Visit>
  void ForEachRecentFirst(Visit visit) const {
    for (uint32_t i = direct_order_.newest(); i != kNoEntry;
         i = entries_[i].direct_links.older) {
      visit(entries_[i].station);
    }
  }

 private:
  struct Entry {
    HeardStation station;
    // KeyOf(station.Address()).
    uint64_t key = 0;
    // In the order of any hearing, and of hearing directly.
    RecencyLinks links;
    RecencyLinks direct_links;
  };

  static uint64_t KeyOf(std::string_view address);
  // The slots: twice the capacity, a power of two.
  static constexpr size_t kSlots = 2 * kCapacity;
  static size_t SlotOf(uint64_t key);
  // The slot that holds the entry of `key`, or the empty slot where the
  // search for it ends.
  size_t Search(uint64_t key) const;
  // Empties the slot, moving back the entries further on that would no
  // longer be found past the gap.
  void EmptySlot(size_t slot);
  // The entry of the station, now the one heard most recently; a new one
  // when it was not in the list.
  uint32_t Touch(std::string_view address);
  template <typename Step>
  void InOrder(bool direct, Step step) {
    if (direct) {
      step(direct_order_, [this](uint32_t i) -> RecencyLinks& {
        return entries_[i].direct_links;
      });
    } else {
      step(order_,
           [this](uint32_t i) -> RecencyLinks& { return entries_[i].links; });
    }
  }
  void Unlink(uint32_t entry, bool direct) {
    InOrder(direct, [entry](RecencyOrder& order, auto links) {
      order.Unlink(entry, links);
    });
  }
  void MakeNewest(uint32_t entry, bool direct) {
    InOrder(direct, [entry](RecencyOrder& order, auto links) {
      order.MakeNewest(entry, links);
    });
  }

  std::vector<Entry> entries_;
  // The entry of each slot, or kNoEntry.
  std::vector<uint32_t> slots_;
  RecencyOrder order_;
  RecencyOrder direct_order_;
  size_t direct_ = 0;
};

class Statistics {
 public:
  void Count(int port, int sub_port, Counter counter, uint64_t n = 1) {
    counts_[port][sub_port][static_cast<size_t>(counter)] += n;
  }
  uint64_t Get(int port, int sub_port, Counter counter) const {
    return counts_[port][sub_port][static_cast<size_t>(counter)];
  }
  // The counter over both ports and every sub-port.
  uint64_t Total(Counter counter) const;
  // Whether any counter of the port and sub-port is above 0.
  bool Counted(int port, int sub_port) const;

  HeardList& heard() { return heard_; }
  const HeardList& heard() const { return heard_; }

  // The link of a port (its device or connection): down from the moment it
  // is lost until it is back, and how often it came back since the start.
  void LinkLost(int port) { link_down_[port] = true; }
  void LinkBack(int port) {
    link_down_[port] = false;
    ++reconnects_[port];
  }
  bool LinkUp(int port) const { return !link_down_[port]; }
  uint64_t Reconnects(int port) const { return reconnects_[port]; }

 private:
  std::array<std::array<std::array<uint64_t, kCounters>, kSubPorts>,
             kStatisticsPorts>
      counts_{};
  HeardList heard_;
  std::array<bool, kStatisticsPorts> link_down_{};
  std::array<uint64_t, kStatisticsPorts> reconnects_{};
};

}  // namespace hopstone

#endif  // HOPSTONE_STATION_STATISTICS_H_
