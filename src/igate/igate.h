// SPDX-License-Identifier: GPL-2.0-or-later
// The iGate: one connection to an APRS-IS server, the login, what the
// station hears passed up, messages for the stations it hears sent back on
// the air, over the station's clock.
//
// The connection goes through its stages: waiting to connect, connecting
// (the name lookup and the TCP connection, given 30 s), logged in and
// waiting for the server's "# logresp", then verified (lines are uploaded)
// or not (nothing is uploaded, lines are still received). A "#" comment goes
// to the server after 30 s without sending; 120 s without anything received
// drop the connection. A lost connection is tried again after 5 s, doubling
// to 300 s, back to 5 s after a verified connection that lasted a minute.
// Nothing is kept for later: what is heard while no connection is verified
// is not uploaded.
#ifndef HOPSTONE_IGATE_IGATE_H_
#define HOPSTONE_IGATE_IGATE_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"
#include "igate/from_air.h"
#include "igate/from_internet.h"
#include "igate/settings.h"
#include "station/state.h"

namespace hopstone {

inline constexpr double kFirstRetrySeconds = 5;
inline constexpr double kLastRetrySeconds = 300;
inline constexpr double kConnectSeconds = 30;
inline constexpr double kKeepAliveSeconds = 30;
inline constexpr double kSilenceSeconds = 120;
inline constexpr double kSteadySeconds = 60;

// The line sent after connecting, CR LF included.
std::string LoginLine(const IgateSettings& settings);

// The station's own calls as text: the own call, the calls of its channels
// (CALLS) and the login.
std::vector<std::string> IgateOwnCalls(const State& state,
                                       const IgateSettings& settings);

class Igate {
 public:
  // Sends a frame from the Internet (a held frame, both FENDs included) on
  // the channel through the duplicate check; returns whether it went out.
  using SendFrame =
      std::function<bool(State& state, std::string& frame, Channel on)>;

  Igate(const State& state, IgateSettings settings, LineConnection& link,
        SendFrame send);

  // A frame heard on the air on the port (decoded, both FENDs included).
  void Heard(State& state, int port, std::string_view frame);
  // The events of the connection (a bounded number) and the timers; returns
  // whether there was anything to do.
  bool Run(State& state);
  // Seconds from state.now until a timer of the iGate is due.
  double SecondsToNextDeadline(const State& state) const;

  const IgateSettings& settings() const { return settings_; }
  const InternetGate& internet() const { return internet_; }
  // The gating rules from the air, for --explain.
  const AirGating& air() const { return air_; }
  double retry_seconds() const { return retry_seconds_; }

 private:
  enum class Stage {
    kWaiting,
    kConnecting,
    kLoggingIn,
    kVerified,
    kUnverified
  };

  // Seconds that never go back, from the station's clock that is never set
  // (state.monotonic): a time of day set back or on moves no timer. A clock
  // that has no such clock of its own gives its time of day, which starts
  // again at midnight; that is counted as a day passed.
  double Elapsed(const State& state);
  void Say(State& state, const std::string& text);
  void SendLine(State& state, std::string_view line);
  void Connected(State& state, const std::string& peer);
  void Received(State& state, const std::string& line);
  void Lose(State& state, const std::string& reason);
  void FromInternet(State& state, const std::string& line);

  IgateSettings settings_;
  LineConnection& link_;
  SendFrame send_;
  AirGating air_;
  InternetGate internet_;
  Stage stage_ = Stage::kWaiting;
  // When the stage's timers started, in elapsed seconds.
  double next_connect_ = 0;
  double started_ = 0;
  double connected_at_ = 0;
  double last_sent_ = 0;
  double last_received_ = 0;
  double retry_seconds_ = kFirstRetrySeconds;
  bool told_unverified_ = false;
  // The clock's unwrapping: the last reading seen, and the days passed.
  double last_clock_ = -1;
  double days_ = 0;
  std::string line_;
  std::string info_;
  std::string frame_;
};

}  // namespace hopstone

#endif  // HOPSTONE_IGATE_IGATE_H_
