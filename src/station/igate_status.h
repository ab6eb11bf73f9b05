// SPDX-License-Identifier: GPL-2.0-or-later
// What the iGate tells about itself: whether it runs, its connection to the
// server, and its counters since the start. The iGate keeps it up to date;
// STATS and the metrics file show it.
#ifndef HOPSTONE_STATION_IGATE_STATUS_H_
#define HOPSTONE_STATION_IGATE_STATUS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hopstone {

// Why a frame heard on the air was not passed to the server: a digipeater
// address that forbids it (or the Internet's own), one of the station's own
// calls as the source, a general query, a third-party packet that cannot be
// unwrapped, a line beyond the servers' length, an address that is no call
// of letters and digits.
enum class NotGated {
  kPath,
  kOwnCall,
  kQuery,
  kThirdParty,
  kTooLong,
  kMalformed
};
inline constexpr size_t kNotGatedReasons = 6;

// Each reason's label in the metrics file and in STATS, in the order above.
inline constexpr std::array<std::string_view, kNotGatedReasons>
    kNotGatedLabels = {"path",        "own_call", "query",
                       "third_party", "too_long", "malformed"};

struct IgateStatus {
  // Whether the configuration has an iGate at all (IGSERVER).
  bool configured = false;
  // Connected to `server` ("HOST:PORT") since `since` (a time of day).
  bool connected = false;
  std::string server;
  std::string since;
  // The server's answer to the login: verified (lines are uploaded), or
  // not (nothing is uploaded); neither before it answers.
  bool verified = false;
  bool unverified = false;

  uint64_t uploaded = 0;
  std::array<uint64_t, kNotGatedReasons> not_gated{};
  // Lines from the server other than its comments.
  uint64_t received = 0;
  // Frames from the Internet sent on the air, and those the limit refused.
  uint64_t to_rf = 0;
  uint64_t limited = 0;
  // Lines for the server dropped because it did not take them.
  uint64_t dropped = 0;
  uint64_t connects = 0;
};

}  // namespace hopstone

#endif  // HOPSTONE_STATION_IGATE_STATUS_H_
