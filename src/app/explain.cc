// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/explain.h"

#include <algorithm>

#include "ax25/address.h"
#include "ax25/frame_view.h"
#include "ax25/traffic.h"
#include "base/rounding.h"
#include "base/text.h"
#include "console/line_text.h"
#include "digi/duplicates.h"
#include "digi/housekeeping.h"
#include "digi/path_policy.h"
#include "digi/routing.h"
#include "igate/igate.h"
#include "serial/kiss.h"
#include "station/clock_tick.h"

namespace hopstone {
namespace {

// Two blanks set the details apart from the "line N:" heading they belong to.
void AddLine(std::string& out, std::string_view text) {
  out += "  ";
  out += text;
  out.push_back('\n');
}

// An address as text, any byte that is not printable ASCII escaped.
std::string AddressText(std::string_view address) {
  std::string text;
  AppendEscaped(AddressToMonitorText(address), text);
  return text;
}

// The first digipeater that has not repeated the frame, as text; empty when
// there is none.
std::string ExaminedAddress(std::string_view frame) {
  FrameView view(frame);
  FrameView::Digipeaters walk = view.WalkDigipeaters();
  // The walk skips destination and source. In a path where the first digipeater has repeated the
  // frame and the second has not, the second is returned. An empty result means either that there
  // is no path or that it is used up, and the caller's fate tells which.
  for (size_t i = kFirstDigipeaterAddress; i < walk.end(); ++i) {
    if (!view.Repeated(i)) return AddressText(view.Address(i));
  }
  return {};
}

// `examined` is the encoded address as it was heard, before the relay changed it. It must hold a
// whole address, since the SSID is read from its byte 6.
std::string RuleText(const State& state, RelayRule rule,
                     std::string_view examined) {
  const std::string address = AddressText(examined);
  // With SSID 0 no hop is left: the own call replaces the alias under
  // either rule.
  bool spent = (static_cast<unsigned char>(examined[6]) & kSsidBits) == 0;
  // Handled ahead of the switch, whose flood and trace texts speak of a hop counted down. An alias
  // with SSID 1 goes on to the switch, one with SSID 0 ends here.
  if ((rule == RelayRule::kFlood || rule == RelayRule::kTrace) && spent) {
    return std::string(rule == RelayRule::kFlood ? "the flood alias "
                                                 : "the trace alias ") +
           address + ", no hop left to count down, replaced by the own call";
  }
  switch (rule) {
    case RelayRule::kOwnCall:
      return "the own call " + address;
    case RelayRule::kAlias:
      return "the own alias " + address + ", replaced by the own call";
    case RelayRule::kFlood:
      return "the flood alias " + address +
             ", one hop counted down, the own call in place of the previous "
             "repeater";
    case RelayRule::kTrace:
      return "the trace alias " + address +
             ", one hop counted down, the own call added to the path";
    case RelayRule::kDirectional:
      return "the directional alias " + address +
             ", the path replaced by the configured one";
    case RelayRule::kTrapped:
      return "the alias " + address + ", more hops than MAXHOPS " +
             std::to_string(state.policy.max_hops) +
             ": trapped, the own call in its place, no hop onward";
  }
  return {};
}

// "A/0 as N0CALL-10, A/1 as N0CALL-12": the channels, each with the call
// the frame carries there.
std::string ChannelsAndCalls(const State& state, ChannelSet channels) {
  std::string text;
  for (int index = 0; index < kChannels; ++index) {
    Channel channel = Channel::OfIndex(index);
    if (!channels.Contains(channel)) continue;
    if (!text.empty()) text += ", ";
    text += ChannelText(channel) + " as " +
            AddressText(ChannelCall(state, channel));
  }
  return text;
}

}  // namespace

// Replays frames through a station that has already started up, on a clock of its own: now_ moves
// only in AdvanceTo, so hold times and duplicate times follow the input and not the time the
// program takes.
Explainer::Explainer(OffAirStation& station, double step)
    : station_(station), step_(step) {
  // The explainer is about paths: the identification stays silent.
  station_.state.beacon_interval = 0;
  // Run once at the starting time, after the beacon interval is set to 0, so that this first tick
  // cannot send an identification either.
  RunClockHandler(station_.state, now_);
  // What start-up sent (the parameter frames, the start-up frame) is no
  // input frame's.
  std::string start_up;
  // TakeSent empties the recorders as it reads them, and the text it gives here is thrown away.
  TakeSent(start_up);
}

// Appends what the station has sent since the last call and clears the recorders, so each frame is
// shown once. For a port in TNC mode it reads the console lines instead, so callers have to clear
// those before the action they want to see.
void Explainer::TakeSent(std::string& out) {
  State& state = station_.state;
  for (int port : {kPortA, kPortB}) {
    if (state.port_mode[port] == kNotOpen) continue;
    int com =
        state.config.Value(port == kPortA ? kComPortA : kComPortB)[0] - '0';
    std::string& written = station_.opener.recorder(com).written;
    const char* name = port == kPortA ? "A " : "B ";
    if (state.port_mode[port] == kKissMode) {
      // The recorder holds raw KISS bytes, possibly of several frames in a row. Feed returns true
      // at the end of each, and the decoder then holds that frame.
      KissDecoder decoder;
      for (char byte : written) {
        if (decoder.Feed(byte)) {
          AddLine(out,
                  "OUT" + std::string(name) + FormatFrameLine(decoder.frame()));
        }
      }
    } else {
      // A terminal gets the monitor line of each frame heard as well; what
      // the station sends it are the transmission's console lines.
      std::string prefix = "SER" + std::string(1, name[0]) + ":";
      for (const std::string& line : station_.console.lines) {
        // Finding the prefix at position 0 means the line begins with it. On port A a line
        // "SERA:text" is shown as "SERA text".
        if (line.rfind(prefix, 0) != 0) continue;
        std::string shown = "SER" + std::string(name);
        AppendEscapedLine(std::string_view(line).substr(prefix.size()), shown);
        AddLine(out, shown);
      }
    }
    // Cleared in TNC mode too, although the bytes themselves were not shown.
    written.clear();
  }
}

// Moves the clock in steps, each to the nearest of three points: the time asked for, the next
// whole second, and the next release of a held frame. From 3.4 to 6 with a release due in 0.3 s,
// the steps end at 3.7, 4, 5 and 6.
void Explainer::AdvanceTo(double time, std::string& out) {
  State& state = station_.state;
  FramePath& path = station_.frame_path;
  while (now_ < time) {
    double target = std::min(time, Floor(now_) + 1);
    if (std::optional<double> release = path.SecondsToNextRelease(state)) {
      target = std::min(target, now_ + *release);
    }
    // Makes sure the clock moves. A release due in 0 s, or one lost in rounding, would otherwise
    // leave target equal to now_ and the loop would not end.
    target = std::max(target, NextUp(now_));
    if (Floor(target) != Floor(now_)) {
      // A new second: the clock's tick, and the duplicates age.
      RunClockHandler(state, target);
      RunTickStage(state);
    }
    now_ = target;
    // Both clocks of the state have to be set before ReleaseDue, which is handed that state to
    // find what is due.
    state.now = now_;
    state.monotonic = now_;
    // Leaves only the lines of this release for TakeSent to find.
    station_.console.lines.clear();
    int released = path.ReleaseDue(state);
    if (released == 0) continue;
    std::string sent;
    TakeSent(sent);
    // held_ is kept in the order the frames were held, so the entries at its front belong to the
    // frames just released.
    for (int i = 0; i < released && !held_.empty(); ++i) {
      const Held& held = held_.front();
      out +=
          "line " + std::to_string(held.line) + ", held " +
          std::to_string(static_cast<int>(RoundHalfAway(now_ - held.since))) +
          " s: " +
          (sent.empty() ? "not sent, a duplicate within HOLD\n" : "sent now\n");
      // Remembered only if something was sent, so that a later duplicate can name the line it
      // repeats.
      if (!sent.empty()) sent_by_[held.signature] = held.line;
      held_.pop_front();
    }
    out += sent;
  }
}

// Takes one line of input: an error is reported, a line without a frame only adds to the pause,
// and a frame is passed through the station and explained. Lines without a frame do not move the
// clock themselves.
void Explainer::Line(std::string_view line, int number, std::string& out) {
  Traffic traffic = ParseTraffic(line);
  if (!traffic.errors.empty()) {
    out += "line " + std::to_string(number) + ": ";
    AppendEscapedLine(traffic.errors.front().message, out);
    out.push_back('\n');
    return;
  }
  if (traffic.frames.empty()) {
    pause_ += traffic.final_pause;
    return;
  }
  // The first frame is heard at the starting time, and a pause before it is dropped. Later ones
  // come step_ seconds plus the collected pauses after the one before: a step of 1 with pauses of
  // 5 and 10 gives 16 s. Held frames that fall due in between are reported first.
  if (!first_) AdvanceTo(now_ + step_ + pause_, out);
  first_ = false;
  pause_ = 0;
  const std::string& frame = traffic.frames.front().frame;
  // The frame as the notation writes it: the sub-port shown, any byte that
  // is not printable ASCII escaped.
  out += "line " + std::to_string(number) + ": " + FormatFrameLine(frame);
  out.push_back('\n');
  // The KISS decoder drops a longer frame before anything looks at it.
  if (frame.size() > kMaxFrameBytes + 2) {
    // The frame's size counts its two FENDs, so 2 is taken off for the report. The clock has moved
    // on already, so a frame that is not heard still takes up its time.
    AddLine(out, "nothing: not heard, " + std::to_string(frame.size() - 2) +
                     " bytes between the FENDs, more than the " +
                     std::to_string(kMaxFrameBytes) + " a frame may have");
    return;
  }
  // Explain and TakeSent read the console after Handle, so lines left from an earlier frame must
  // not be there.
  station_.console.lines.clear();
  FrameFate fate = station_.frame_path.Handle(station_.state, kPortA, frame);
  Explain(frame, fate, number, out);
  ExplainIgate(frame, out);
}

// The fate of the frame as a digipeater plays no part here: a frame that is not repeated can still
// be uploaded.
void Explainer::ExplainIgate(std::string_view frame, std::string& out) {
  const std::optional<IgateSettings>& igate = station_.igate;
  if (!igate) return;
  int sub_port = SubPortOfFrame(frame);
  if (!igate->Receives(kPortA, sub_port)) {
    AddLine(out, "iGate: not gated, A/" + std::to_string(sub_port) +
                     " is not in IGRX");
    return;
  }
  AirGating gating{IgateOwnCalls(station_.state, *igate), igate->login,
                   igate->transmit.has_value()};
  std::string line;
  // GateFromAir either returns the reason for refusing or fills `line` with the text to upload, so
  // `line` is used only after this test.
  if (std::optional<NotGated> refused = GateFromAir(frame, gating, line)) {
    AddLine(out, "iGate: not gated, " + std::string(NotGatedText(*refused)));
    return;
  }
  std::string shown = "iGate: uploaded as ";
  AppendEscapedLine(line, shown);
  AddLine(out, shown);
}

// The signature links a frame to earlier copies: sent_by_ maps it to the line that sent it, and
// held_ lists the frames still waiting. The cases below keep both in step with what the frame path
// did, since AdvanceTo and later frames rely on them.
void Explainer::Explain(std::string_view frame, FrameFate fate, int number,
                        std::string& out) {
  const State& state = station_.state;
  const Relay& relay = station_.frame_path.relay();
  std::string examined = ExaminedAddress(frame);
  std::string signature = FrameSignature(frame);
  auto sent_by = [&](std::string_view what) {
    auto found = sent_by_.find(signature);
    return found == sent_by_.end() ? std::string(what)
                                   : std::string(what) + " of line " +
                                         std::to_string(found->second);
  };
  auto held_line = [&] {
    auto found = std::find_if(held_.begin(), held_.end(), [&](const Held& h) {
      return h.signature == signature;
    });
    return found == held_.end() ? 0 : found->line;
  };
  // The console lines the frame path printed beyond its monitor lines (a
  // tracker report, a held frame dropped) are shown as they are.
  for (const std::string& line : station_.console.lines) {
    // Lines that begin like monitor output are left out, since the frame itself and what was sent
    // are shown in other ways.
    if (line.empty() || line.rfind(" IN:", 0) == 0 ||
        line.rfind("OUT", 0) == 0 || line.rfind("SER", 0) == 0) {
      continue;
    }
    std::string shown = "console: ";
    AppendEscapedLine(line, shown);
    AddLine(out, shown);
  }
  switch (fate) {
    case FrameFate::kSent:
      TakeSent(out);
      sent_by_[signature] = number;
      // relay.position counts from 1, so position 17 reads from offset 16. The address is taken
      // from the frame as heard, because the relayed one may already have the own call there.
      AddLine(out, "by " + RuleText(state, relay.rule,
                                    frame.substr(relay.position - 1,
                                                 kAddressLength)));
      if (state.routing.PerChannel()) {
        AddLine(out,
                "on " + ChannelsAndCalls(state, station_.frame_path.sent()));
      }
      return;
    case FrameFate::kHeld:
      // Appended at the end, which keeps held_ in the order that AdvanceTo takes entries from the
      // front.
      held_.push_back({signature, number, now_});
      AddLine(out,
              "held for VISCOUS " +
                  std::to_string(state.policy.viscous_seconds) +
                  " s, then sent unless another station repeats it; by " +
                  RuleText(state, relay.rule,
                           frame.substr(relay.position - 1, kAddressLength)));
      return;
    case FrameFate::kHeldAlready:
      AddLine(out, "nothing more: the same packet is held from line " +
                       std::to_string(held_line()));
      return;
    case FrameFate::kCancelsHeld: {
      int line = 0;
      for (auto it = held_.begin(); it != held_.end(); ++it) {
        if (it->signature != signature) continue;
        line = it->line;
        // Erasing makes the iterator invalid, so the loop has to stop here. Were the entry left
        // in, AdvanceTo would match it to the next frame released.
        held_.erase(it);
        break;
      }
      // The signature is credited to the line that was held, so a further copy reported as a
      // duplicate names that line.
      sent_by_[signature] = line;
      AddLine(out,
              "nothing: another station has repeated it, so the frame held "
              "from line " +
                  std::to_string(line) + " is dropped and this copy too");
      return;
    }
    case FrameFate::kDuplicate:
      AddLine(out, "nothing: " + sent_by("a duplicate") + " within HOLD " +
                       state.config.Value(kHold) + " s");
      return;
    case FrameFate::kNotForUs:
      AddLine(out, examined.empty()
                       ? "nothing: not for this station (no digipeater path)"
                       : "nothing: not for this station (" + examined +
                             " is none of its calls or aliases)");
      return;
    case FrameFate::kFromStation:
      AddLine(out,
              "nothing: its source is one of the station's calls, heard "
              "back");
      return;
    case FrameFate::kReceiveOnly:
      AddLine(out, "nothing: " + ChannelText({kPortA, SubPortOfFrame(frame)}) +
                       " is receive-only, ROUTES has no rule for it");
      return;
    case FrameFate::kRateLimited:
      AddLine(out, "nothing: refused by a rate limit");
      return;
    case FrameFate::kAlreadyRepeated:
      AddLine(out, "nothing: already repeated by every digipeater of its path");
      return;
    case FrameFate::kDirectOnly:
      AddLine(out,
              "nothing: refused by DIRECTONLY, another station has repeated "
              "it");
      return;
    case FrameFate::kTooLong:
      // Two limits lead to this fate, and the relayed frame shows which one it was: the number of
      // digipeaters is tested first, and otherwise the length is reported without the two FENDs.
      if (FrameView(relay.frame).WalkDigipeaters().count > kMaxDigipeaters) {
        AddLine(out,
                "nothing: refused, repeated it would carry more than 8 "
                "digipeaters");
      } else {
        AddLine(out, "nothing: refused, repeated it would have " +
                         std::to_string(relay.frame.size() - 2) +
                         " bytes between the FENDs, more than " +
                         std::to_string(kMaxFrameBytes));
      }
      return;
    case FrameFate::kMalformed:
      AddLine(out, "nothing: malformed, its address field breaks off");
      return;
  }
}

// The input may arrive in pieces of any size, since the unfinished line and the last CR are kept
// between calls. CR, LF and CR LF each end one line: in "a\r\nb" the CR ends "a" and the LF is
// skipped.
void Explainer::Feed(std::string_view bytes, std::string& out) {
  for (char byte : bytes) {
    bool lf_after_cr = byte == '\n' && after_cr_;
    after_cr_ = byte == '\r';
    if (lf_after_cr) continue;
    if (byte != '\r' && byte != '\n') {
      // Bytes beyond the limit are dropped, which bounds the memory used, but the flag is kept so
      // that EndLine does not treat the cut line as a whole one.
      if (partial_.size() < kMaxLineBytes) {
        partial_.push_back(byte);
      } else {
        overlong_ = true;
      }
      continue;
    }
    EndLine(out);
  }
}

void Explainer::EndLine(std::string& out) {
  // Each line counts, blank and overlong ones too, so the numbers agree with those an editor
  // shows.
  ++lines_;
  if (overlong_) {
    out += "line " + std::to_string(lines_) + ": longer than " +
           std::to_string(kMaxLineBytes) + " bytes, skipped\n";
  } else {
    Line(partial_, lines_, out);
  }
  partial_.clear();
  overlong_ = false;
}

// Ends the last line if it has no line end, then lets the clock run past the first release by
// kViscousLimit, so that frames held after that one can fall due and be reported too.
void Explainer::Finish(std::string& out) {
  if (!partial_.empty()) EndLine(out);
  if (std::optional<double> release =
          station_.frame_path.SecondsToNextRelease(station_.state)) {
    AdvanceTo(now_ + *release + kViscousLimit, out);
  }
}

// Finish has to follow Feed, or an unended last line and the frames still held would be missing
// from the text.
std::string ExplainTraffic(OffAirStation& station, std::string_view text,
                           double step) {
  Explainer explainer(station, step);
  std::string out;
  explainer.Feed(text, out);
  explainer.Finish(out);
  return out;
}

}  // namespace hopstone
