// SPDX-License-Identifier: GPL-2.0-or-later
// What the iGate makes of a line from the server: a message for a station
// heard on the air goes out as a third-party frame, and so does the next
// position of its sender; everything else stays on the Internet.
//
// A line is `SRC>DST,PATH:info`. It goes on the air when it is a message
// (":" then a 9-character addressee and ":", neither a bulletin nor an
// announcement nor telemetry metadata) for a station heard on the air in the
// last hour, from a sender not heard on the air in that hour, with nothing
// in its path that keeps it off the air, from none of the station's own
// calls, and while the limit allows. After a message from SRC is sent, the
// next position from SRC within ten minutes is sent too, once. The
// information of the frame sent is `}SRC>DST,TCPIP,LOGIN*:info`.
#ifndef HOPSTONE_IGATE_FROM_INTERNET_H_
#define HOPSTONE_IGATE_FROM_INTERNET_H_

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "station/statistics.h"

namespace hopstone {

// How long a station heard on the air counts as heard, in seconds.
inline constexpr double kHeardWindow = 3600;
// How long after a message its sender's position follows it, in seconds.
inline constexpr double kCourtesyWindow = 600;
// The most information bytes of a frame sent on the air.
inline constexpr size_t kMaxFrameInformation = 256;

enum class NotSent {
  kMalformed,    // no SRC>DST...:info
  kNotMessage,   // not a message (nor a courtesy position)
  kBulletin,     // a bulletin or announcement
  kTelemetry,    // telemetry metadata
  kNotHeard,     // the addressee was not heard on the air
  kSenderHeard,  // the sender was heard on the air: it can reach it itself
  kPath,         // TCPXX, NOGATE, RFONLY or qAX in its path
  kOwnCall,      // from one of the station's own calls
  kTooLong,      // more information than a frame carries
  kLimited,      // the limit refused it
};

// A short text of the reason, for --explain and the tests.
std::string_view NotSentText(NotSent reason);

class InternetGate {
 public:
  // The limit: at most `per_minute` frames in any 60 s and
  // `per_five_minutes` in any 300 s.
  InternetGate(std::vector<std::string> own_calls, std::string login,
               int per_minute, int per_five_minutes);

  // Whether the call (text, "N0CALL-7") was heard on the air within the
  // hour before `now` on a channel the iGate gates from, directly or
  // through digipeaters: the station's heard list, as the iGate marked it.
  // `now` counts seconds and never goes back.
  static bool HeardWithin(const HeardList& heard, std::string_view call,
                          double now);

  // Decides on the line (without CR LF) by what `heard` holds; when it
  // goes, `info` holds the information field of the frame to send and the
  // frame counts as sent in the limit's windows.
  std::optional<NotSent> Decide(std::string_view line, const HeardList& heard,
                                double now, std::string& info);

 private:
  // Whether the limit lets one more frame go at `now`.
  bool LimitAllows(double now);
  void Prune(double now);

  std::vector<std::string> own_calls_;
  std::string login_;
  int per_minute_;
  int per_five_minutes_;
  // The senders of messages sent, and when.
  std::unordered_map<std::string, double> courtesy_;
  std::deque<double> sent_;
};

}  // namespace hopstone

#endif  // HOPSTONE_IGATE_FROM_INTERNET_H_
