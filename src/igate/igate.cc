// SPDX-License-Identifier: GPL-2.0-or-later
#include "igate/igate.h"

#include <algorithm>

#include "ax25/address.h"
#include "ax25/frame_view.h"
#include "base/channel.h"
#include "base/rounding.h"
#include "base/text.h"

namespace hopstone {
namespace {

// The most events of the connection taken in one pass, so that a server
// that floods leaves the ports their turn.
constexpr int kEventsPerPass = 64;
// Added once for each midnight that Elapsed counts, so that times noted before midnight can still
// be compared with times after it.
constexpr double kDay = 86400;

// Ignores case: the settings keep the login in capitals, while a server may answer in either case.
bool Is(std::string_view text, std::string_view word) {
  return UpperCase(text) == UpperCase(word);
}

// The words of a comment line after its "#".
std::vector<std::string_view> Words(std::string_view line) {
  // The words are views into `line` and are valid only as long as its text is.
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    // A comma ends a word as a blank does, so "# logresp N0CALL-10 verified, server X" yields
    // "verified" without the comma, as Received compares it.
    size_t end = line.find_first_of(" \t,", start);
    words.push_back(line.substr(start, end - start));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return words;
}

// Rounds to a whole number first, since to_string of a double prints six decimals: 5.0 gives "5",
// not "5.000000".
std::string SecondsText(double seconds) {
  return std::to_string(static_cast<long>(RoundHalfAway(seconds)));
}

}  // namespace

std::string LoginLine(const IgateSettings& settings) {
  std::string line = "user " + settings.login + " pass " +
                     std::to_string(settings.passcode) + " vers HOPSTONE " +
                     std::string(kVersionNumber);
  if (!settings.filter.empty()) line += " filter " + settings.filter;
  line += "\r\n";
  return line;
}

// A call already in the list is not added again, so a login equal to the own call appears once.
// Encoded calls shorter than a full address are left out before the conversion to text.
std::vector<std::string> IgateOwnCalls(const State& state,
                                       const IgateSettings& settings) {
  std::vector<std::string> calls;
  auto add = [&calls](std::string call) {
    if (std::find(calls.begin(), calls.end(), call) == calls.end()) {
      calls.push_back(std::move(call));
    }
  };
  const std::string& own = state.config.Value(kMyCall);
  if (own.size() >= kAddressLength) {
    add(AddressToMonitorText(std::string_view(own).substr(0, kAddressLength)));
  }
  // The calls of the channels (CALLS).
  for (const std::string& call : state.routing.station_calls) {
    if (call.size() >= kAddressLength) add(AddressToMonitorText(call));
  }
  add(settings.login);
  return calls;
}

// The rules for both directions are built from settings_, not from the parameter, which has been
// moved from by then; this relies on settings_ being declared before them. The own calls are read
// from `state` once, here. `link` is kept by reference and must outlive the iGate.
Igate::Igate(const State& state, IgateSettings settings, LineConnection& link,
             SendFrame send)
    : settings_(std::move(settings)),
      link_(link),
      send_(std::move(send)),
      air_{IgateOwnCalls(state, settings_), settings_.login,
           settings_.transmit.has_value()},
      internet_(IgateOwnCalls(state, settings_), settings_.login,
                settings_.per_minute, settings_.per_five_minutes) {}

double Igate::Elapsed(const State& state) {
  // A fall of more than a second counts as midnight: 86399 followed by 2 makes days_ 1 and the
  // result 86402. A smaller step back adds no day. The initial last_clock_ of -1 keeps the first
  // reading from being compared.
  if (last_clock_ >= 0 && state.monotonic < last_clock_ - 1) days_ += 1;
  last_clock_ = state.monotonic;
  return days_ * kDay + state.monotonic;
}

void Igate::Say(State& state, const std::string& text) {
  state.console->PrintLine("");
  state.console->PrintLine(state.clock_text + " " + text);
}

// Only a line the connection accepts restarts the keep-alive interval; a refused one is counted as
// dropped and not kept.
void Igate::SendLine(State& state, std::string_view line) {
  if (link_.Send(line)) {
    last_sent_ = Elapsed(state);
  } else {
    ++state.igate.dropped;
  }
}

void Igate::Heard(State& state, int port, std::string_view frame) {
  if (frame.size() < 2) return;
  int sub_port = SubPortOfFrame(frame);
  if (!settings_.Receives(port, sub_port)) return;
  FrameView view(frame);
  FrameView::Digipeaters walk = view.WalkDigipeaters();
  std::optional<size_t> end = view.AddressFieldEnd();
  // Only a frame with a complete address field followed by the expected control and PID bytes goes
  // further; the rest neither mark a station nor reach the server.
  if (!walk.complete || !end || frame.substr(*end, 2) != kControlPid) return;
  // The station's heard list has the frame's source already; the iGate
  // marks it as heard on one of its channels.
  if (HeardStation* station = state.statistics.heard().Find(view.Address(1))) {
    // Marked before the stage is checked, so stations heard while offline count once messages
    // arrive. The time comes from Elapsed, the same clock FromInternet passes to Decide; another
    // clock would break the one-hour window.
    station->igate_heard = Elapsed(state);
  }
  if (stage_ != Stage::kVerified) return;
  std::optional<NotGated> refused = GateFromAir(frame, air_, line_);
  if (refused) {
    ++state.igate.not_gated[static_cast<size_t>(*refused)];
    return;
  }
  line_.append("\r\n");
  // SendLine returns nothing, so an unchanged drop count is what shows that the line was accepted.
  size_t before = state.igate.dropped;
  SendLine(state, line_);
  if (state.igate.dropped == before) ++state.igate.uploaded;
}

void Igate::Connected(State& state, const std::string& peer) {
  double now = Elapsed(state);
  stage_ = Stage::kLoggingIn;
  connected_at_ = now;
  // Silence is measured from the connection on; a value left from the previous connection could
  // drop this one at once.
  last_received_ = now;
  ++state.igate.connects;
  state.igate.connected = true;
  state.igate.server = peer;
  state.igate.since = state.clock_text;
  state.igate.verified = false;
  state.igate.unverified = false;
  Say(state, "IGATE CONNECTED TO " + peer);
  SendLine(state, LoginLine(settings_));
}

// Any line, even an empty one or a comment, restarts the silence timer. Data lines are counted in
// every stage but used only once the login has been answered.
void Igate::Received(State& state, const std::string& line) {
  last_received_ = Elapsed(state);
  if (line.empty()) return;
  if (line[0] != '#') {
    ++state.igate.received;
    if (stage_ == Stage::kVerified || stage_ == Stage::kUnverified) {
      FromInternet(state, line);
    }
    return;
  }
  if (stage_ != Stage::kLoggingIn) return;
  std::vector<std::string_view> words = Words(std::string_view(line).substr(1));
  // Other comments, and answers to a different login, leave the stage at kLoggingIn, so a later
  // line can still settle it.
  if (words.size() < 3 || !Is(words[0], "logresp") ||
      !Is(words[1], settings_.login)) {
    return;
  }
  // With passcode -1 the session stays unverified whatever the server answers, and so Heard
  // uploads nothing.
  if (Is(words[2], "verified") && settings_.passcode != -1) {
    stage_ = Stage::kVerified;
    state.igate.verified = true;
    Say(state, "IGATE VERIFIED AS " + settings_.login);
    return;
  }
  stage_ = Stage::kUnverified;
  state.igate.unverified = true;
  // Said once: a server that keeps refusing does not fill the screen.
  if (!told_unverified_) Say(state, "IGATE NOT VERIFIED");
  told_unverified_ = true;
}

// Turns an accepted line into a KISS frame: FEND, command byte, destination, source, path, control
// and PID, information, FEND. An unverified login still gets here, as sending on the air depends
// on the transmit channel and Decide alone.
void Igate::FromInternet(State& state, const std::string& line) {
  if (!settings_.transmit) return;
  std::optional<NotSent> refused =
      internet_.Decide(line, state.statistics.heard(), Elapsed(state), info_);
  if (refused) {
    if (*refused == NotSent::kLimited) ++state.igate.limited;
    return;
  }
  const Channel channel = *settings_.transmit;
  frame_.assign(1, '\xC0');
  frame_.push_back(KissCommandByte(channel.sub_port));
  frame_.append(kAprsDestination);
  // From the channel's own call (CALLS), MYCALL unless it has one.
  const std::string& channel_call =
      state.routing.calls[static_cast<size_t>(channel.Index())];
  std::string source =
      (channel_call.size() >= kAddressLength ? channel_call
                                             : state.config.Value(kMyCall))
          .substr(0, kAddressLength);
  // 0x40 is a space shifted left one bit, the padding of an AX.25 address; it fills a call shorter
  // than a full address.
  source.resize(kAddressLength, '\x40');
  // Both flag bits are cleared first, because the extension bit may be set only on the last
  // address: on the source without a path, otherwise on the last digipeater.
  source.back() = static_cast<char>(source.back() & ~(kRepeatedBit | 1));
  if (settings_.transmit_path.empty()) {
    source.back() = static_cast<char>(source.back() | kExtensionBit);
  }
  frame_.append(source);
  frame_.append(settings_.transmit_path);
  if (!settings_.transmit_path.empty()) {
    frame_.back() = static_cast<char>(frame_.back() | kExtensionBit);
  }
  frame_.append(kControlPid);
  frame_.append(info_);
  frame_.push_back('\xC0');
  if (send_(state, frame_, channel)) ++state.igate.to_rf;
}

// Must see the old stage and connected_at_ before it changes the stage, as they decide whether the
// delay starts over. Successive failures wait 5, 10, 20, 40, 80, 160 and then 300 s, since 320 is
// capped.
void Igate::Lose(State& state, const std::string& reason) {
  double now = Elapsed(state);
  link_.Close();
  if (stage_ == Stage::kVerified && now - connected_at_ >= kSteadySeconds) {
    retry_seconds_ = kFirstRetrySeconds;
  }
  double delay = retry_seconds_;
  retry_seconds_ = std::min(retry_seconds_ * 2, kLastRetrySeconds);
  stage_ = Stage::kWaiting;
  next_connect_ = now + delay;
  state.igate.connected = false;
  state.igate.verified = false;
  state.igate.unverified = false;
  state.igate.server.clear();
  Say(state,
      "IGATE LOST: " + reason + "; RETRY IN " + SecondsText(delay) + " S");
}

// Starts a connection when one is due, takes the waiting events, then checks the timers of the
// stage they led to. next_connect_ starts at 0, so the first attempt is not delayed.
bool Igate::Run(State& state) {
  state.igate.configured = true;
  double now = Elapsed(state);
  bool work = false;
  if (stage_ == Stage::kWaiting) {
    if (now < next_connect_) return false;
    stage_ = Stage::kConnecting;
    started_ = now;
    link_.Connect(settings_.host, settings_.port);
    work = true;
  }
  for (int i = 0; i < kEventsPerPass; ++i) {
    std::optional<LineEvent> event = link_.Take();
    if (!event) break;
    work = true;
    switch (event->kind) {
      case LineEvent::Kind::kConnected:
        if (stage_ == Stage::kConnecting) Connected(state, event->text);
        break;
      case LineEvent::Kind::kLine:
        // Lines count only after Connected has sent the login; before that, or after a loss, they
        // are discarded.
        if (stage_ != Stage::kConnecting && stage_ != Stage::kWaiting) {
          Received(state, event->text);
        }
        break;
      case LineEvent::Kind::kLost:
        if (stage_ != Stage::kWaiting) Lose(state, event->text);
        break;
    }
    // Lose has closed the connection, so no further events are taken in this pass.
    if (stage_ == Stage::kWaiting) break;
  }
  now = Elapsed(state);
  if (stage_ == Stage::kConnecting && now - started_ >= kConnectSeconds) {
    Lose(state, "no connection within " + SecondsText(kConnectSeconds) + " s");
    return true;
  }
  // The silence and keep-alive timers apply only to an established connection; their times mean
  // nothing in these two stages.
  if (stage_ == Stage::kWaiting || stage_ == Stage::kConnecting) return work;
  if (now - last_received_ >= kSilenceSeconds) {
    Lose(state, "nothing received for " + SecondsText(kSilenceSeconds) + " s");
    return true;
  }
  if (now - last_sent_ >= kKeepAliveSeconds) {
    SendLine(state, "# HOPSTONE " + std::string(kVersionNumber) + "\r\n");
    // A comment that found no room (a server that stops reading) is tried
    // again one interval later, not in every pass.
    last_sent_ = now;
    work = true;
  }
  link_.Flush();
  return work;
}

// Uses the same limits as Run, so a caller that sleeps this long wakes when Run has a timer to act
// on. Events of the connection are not covered.
double Igate::SecondsToNextDeadline(const State& state) const {
  double now = days_ * kDay + state.monotonic;
  double next;
  switch (stage_) {
    case Stage::kWaiting:
      next = next_connect_;
      break;
    case Stage::kConnecting:
      next = started_ + kConnectSeconds;
      break;
    default:
      next = std::min(last_received_ + kSilenceSeconds,
                      last_sent_ + kKeepAliveSeconds);
      break;
  }
  // An overdue timer gives 0, not a negative wait.
  return std::max(next - now, 0.0);
}

}  // namespace hopstone
