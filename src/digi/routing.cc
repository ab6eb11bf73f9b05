// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/routing.h"

#include <algorithm>
#include <vector>

#include "ax25/address.h"
#include "ax25/frame_view.h"
#include "base/failure.h"
#include "digi/path_policy.h"

namespace hopstone {
namespace {

// Turns the ROUTES, CALLS, RATELIMIT and SRCRATELIMIT settings into the station's routing and
// applies it to frames on their way out. ReadRouting throws a Failure quoting the offending text,
// and stores the result only when everything has been read. For a received frame, the frame path
// then asks whether the station hears itself, which channels the frame goes to and which source
// its limit counts against. The transmit functions send one copy for each run of channels sharing
// a call. MYCALL must already be in address form, as calls are compared and copied as address
// bytes.
constexpr std::array<int, kPorts> kComPortSlots = {kComPortA, kComPortB};

// The words of a value, separated by blanks or tabs.
std::vector<std::string_view> Words(std::string_view text) {
  // The words are views into `text`, which must outlive them. A value of blanks alone gives no
  // words.
  std::vector<std::string_view> words;
  size_t at = 0;
  while (true) {
    at = text.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    size_t end = text.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

[[noreturn]] void Refuse(std::string_view key, std::string_view what,
                         std::string_view reason) {
  std::string text(key);
  text += " \"" + ShownValue(what) + "\" is not allowed: ";
  text += reason;
  throw Failure(kIllegalFunctionCall, text);
}

constexpr std::string_view kChannelValues = "channels A/0 to B/15";

// "CH:REST" split at its colon, the channel read; none when it is not so.
std::optional<std::pair<Channel, std::string_view>> ChannelAndValue(
    std::string_view word) {
  // "B/2:30/5" gives channel B/2 and the rest "30/5", which ReadLimit reads as 30 frames a minute
  // in bursts of 5. The rest may be empty; ReadCalls tests for that itself.
  size_t colon = word.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::optional<Channel> channel = ParseChannel(word.substr(0, colon));
  if (!channel) return std::nullopt;
  return std::pair{*channel, word.substr(colon + 1)};
}

// "N/B" with N 1 to 600 and B 1 to 100.
std::optional<RateLimit> ReadLimit(std::string_view text) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // WholeNumber takes digits only, so "30/5/2" fails on its burst "5/2", and a missing number
  // fails as empty text.
  std::optional<int> per_minute =
      WholeNumber(text.substr(0, slash), kMaxPerMinute);
  std::optional<int> burst = WholeNumber(text.substr(slash + 1), kMaxBurst);
  if (!per_minute || !burst) return std::nullopt;
  return RateLimit{*per_minute, *burst};
}

std::string LimitValues(std::string_view form) {
  return "give " + std::string(form) + ", N frames a minute from 1 to " +
         std::to_string(kMaxPerMinute) + " in bursts of B from 1 to " +
         std::to_string(kMaxBurst);
}

// Why a channel cannot be a route's FROM (or, `to`, its TO); empty when it
// can.
std::string RouteFault(const ConfigTable& config, Channel channel, bool to) {
  // The order matters for the reason given: ChannelSendsByConfig is also false for an undefined
  // port or one in TNC mode, so those two are told apart first.
  std::string text = ChannelText(channel);
  const std::string& com = config.Value(kComPortSlots[channel.port]);
  if (com != "1" && com != "2") {
    return text + " does not exist: port " + PortLetter(channel.port) +
           " is not defined";
  }
  if (config.Value(kPortMaskSlots[channel.port]) == "TNC") {
    return text + " takes no route: port " + PortLetter(channel.port) +
           " is in TNC mode";
  }
  if (to && !ChannelSendsByConfig(config, channel)) {
    return text + " does not send: its character of PORT" +
           PortLetter(channel.port) + " is not above 1";
  }
  return {};
}

void ReadRoutes(const ConfigTable& config, Routing& routing) {
  if (!config.Given(kRoutes)) return;
  // Set even when the value holds no rule: every route then stays empty, and FramePath answers
  // kReceiveOnly for every channel.
  routing.routed = true;
  std::array<bool, kChannels> has_rule{};
  for (std::string_view rule : Words(config.Value(kRoutes))) {
    auto refuse = [&](std::string_view reason) {
      Refuse("ROUTES rule", rule, reason);
    };
    size_t arrow = rule.find('>');
    std::optional<Channel> from = arrow == std::string_view::npos
                                      ? std::nullopt
                                      : ParseChannel(rule.substr(0, arrow));
    std::vector<Channel> to;
    if (from) {
      std::string_view rest = rule.substr(arrow + 1);
      while (true) {
        size_t comma = rest.find(',');
        // Without a comma, substr takes all that is left, so the last channel is read the same way
        // as the others.
        std::optional<Channel> channel = ParseChannel(rest.substr(0, comma));
        if (!channel) {
          // One channel that does not parse empties the whole list, so the rule is refused below
          // rather than taken in part.
          to.clear();
          break;
        }
        to.push_back(*channel);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
    if (!from || to.empty()) {
      refuse("give FROM>TO[,TO...], " + std::string(kChannelValues));
    }
    if (std::string fault = RouteFault(config, *from, false); !fault.empty()) {
      refuse(fault);
    }
    if (has_rule[static_cast<size_t>(from->Index())]) {
      refuse(ChannelText(*from) + " has a rule already");
    }
    has_rule[static_cast<size_t>(from->Index())] = true;
    ChannelList& route = routing.routes[static_cast<size_t>(from->Index())];
    for (Channel channel : to) {
      // A channel may be its own target, but it must then be able to send like any other TO. For
      // "A/0>B/1,A/0", A/0 is added here, ahead of B/1.
      if (std::string fault = RouteFault(config, channel, true);
          !fault.empty()) {
        refuse(fault);
      }
      // The channel the frame came from is served first.
      if (channel == *from) route.Add(channel);
    }
    for (Channel channel : to) route.Add(channel);
  }
}

void ReadCalls(const ConfigTable& config, Routing& routing) {
  // Every channel has a call: MYCALL unless CALLS gives it one.
  std::string_view own = config.Value(kMyCall);
  // Starting from the blank address keeps the call at its full length when MYCALL is empty or
  // short; PutCall and PutSource read its seventh byte.
  std::string my_call(kBlankAddress);
  for (size_t i = 0; i < kAddressLength && i < own.size(); ++i) {
    my_call[i] = own[i];
  }
  routing.calls.fill(my_call);
  routing.my_call = my_call;
  if (!config.Given(kCalls)) return;
  // Turns on the copies by call and the check for the station's own frames. Without CALLS, frames
  // go out as they are.
  routing.calls_given = true;
  std::array<bool, kChannels> given{};
  std::vector<std::pair<std::string, Channel>> calls;
  for (std::string_view word : Words(config.Value(kCalls))) {
    auto refuse = [&](std::string_view reason) {
      Refuse("CALLS", word, reason);
    };
    auto parsed = ChannelAndValue(word);
    if (!parsed || parsed->second.empty()) {
      refuse("give CHANNEL:CALL, " + std::string(kChannelValues));
    }
    auto [channel, text] = *parsed;
    if (given[static_cast<size_t>(channel.Index())]) {
      refuse(ChannelText(channel) + " has a call already");
    }
    given[static_cast<size_t>(channel.Index())] = true;
    std::string call;
    // The encoder's failure is caught so that the message names CALLS and the word at fault, with
    // the encoder's own reason in brackets.
    try {
      call = EncodeCallsign(text);
    } catch (const Failure& failure) {
      refuse("the call does not convert (" + failure.message() + ")");
    }
    // Later code reads the byte at index 6 of a call, so another length must not get into the
    // table.
    if (call.size() != kAddressLength) {
      refuse("the call does not convert");
    }
    // Only calls given by CALLS are compared, so a word may give a channel the same call as
    // MYCALL.
    for (const auto& [other, other_channel] : calls) {
      if (AddressesMatch(other, call)) {
        refuse(AddressToMonitorText(call) + " is the call of " +
               ChannelText(other_channel) + " already");
      }
    }
    calls.emplace_back(call, channel);
    routing.calls[static_cast<size_t>(channel.Index())] = call;
    routing.station_calls.push_back(call);
  }
}

void ReadLimits(const ConfigTable& config, double now, Routing& routing) {
  std::array<bool, kChannels> given{};
  if (config.Given(kRateLimit)) {
    for (std::string_view word : Words(config.Value(kRateLimit))) {
      auto parsed = ChannelAndValue(word);
      // A bad channel and a bad limit both end as none here and share one message, which states
      // the form and both ranges.
      std::optional<RateLimit> limit =
          parsed ? ReadLimit(parsed->second) : std::nullopt;
      if (!limit) {
        Refuse("RATELIMIT", word,
               LimitValues("CHANNEL:N/B") + ", " + std::string(kChannelValues));
      }
      size_t index = static_cast<size_t>(parsed->first.Index());
      if (given[index]) {
        Refuse("RATELIMIT", word,
               ChannelText(parsed->first) + " has a limit already");
      }
      given[index] = true;
      routing.channel_limits[index] = limit;
      routing.channel_limited = true;
      // `now` is state.monotonic, the clock that later calls of Take are given. The bucket's times
      // would not compare if the two came from different clocks.
      routing.channel_buckets[index] = TokenBucket(*limit, now);
    }
  }
  if (config.Given(kSrcRateLimit)) {
    std::string_view value = Trimmed(config.Value(kSrcRateLimit));
    std::optional<RateLimit> limit = ReadLimit(value);
    if (!limit) Refuse("SRCRATELIMIT", value, LimitValues("N/B"));
    routing.source_limit = limit;
    routing.source_buckets = SourceBuckets(*limit);
  }
}

}  // namespace

bool ChannelExists(const ConfigTable& config, Channel channel) {
  const std::string& com = config.Value(kComPortSlots[channel.port]);
  if (com != "1" && com != "2") return false;
  // A port in TNC mode has a single channel, sub-port 0; a KISS port has all of its sub-ports.
  return config.Value(kPortMaskSlots[channel.port]) != "TNC" ||
         channel.sub_port == 0;
}

bool ChannelSendsByConfig(const ConfigTable& config, Channel channel) {
  if (!ChannelExists(config, channel)) return false;
  const std::string& mask = config.Value(kPortMaskSlots[channel.port]);
  // "TNC" is a mode and not a mask, so it is ruled out before SubPortSends reads the value by
  // position.
  return mask != "TNC" && SubPortSends(mask, channel.sub_port);
}

void ReadRouting(State& state) {
  // Filled locally and moved in last: a setting that throws leaves state.routing unchanged, with
  // no half-read routes or limits.
  Routing routing;
  ReadRoutes(state.config, routing);
  ReadCalls(state.config, routing);
  ReadLimits(state.config, state.monotonic, routing);
  state.routing = std::move(routing);
}

ChannelList TargetsOf(const State& state, Channel heard) {
  // With ROUTES the list was fixed at start-up and may be empty, for a channel that only receives.
  // Without it, a frame goes to all sending channels, whichever channel it was heard on.
  if (state.routing.routed) {
    return state.routing.routes[static_cast<size_t>(heard.Index())];
  }
  return SendingChannels(state);
}

std::string_view ChannelCall(const State& state, Channel channel) {
  return state.routing.calls[static_cast<size_t>(channel.Index())];
}

void PutCall(std::string_view call, OwnCallSlot slot, std::string& frame) {
  // The npos test must come first: npos + 7 wraps round to 6, which would pass the size test for
  // nearly every frame. Without a slot the frame keeps its bytes.
  if (slot.at == std::string::npos || slot.at + kAddressLength > frame.size()) {
    return;
  }
  frame.replace(slot.at, 6, call.substr(0, 6));
  // The SSID byte is rebuilt, as the call's own byte does not carry the marks of its place in the
  // path. 0x62 becomes 0xE2 when repeated, and 0xE3 when it also ends the address field.
  frame[slot.at + 6] =
      static_cast<char>(static_cast<unsigned char>(call[6]) | kRepeatedBit |
                        (slot.ends_field ? kExtensionBit : 0));
}

void PutSource(std::string_view call, std::string& frame) {
  constexpr size_t kSsid = kSourceIndex + kAddressLength - 1;
  if (frame.size() <= kSsid) return;
  // The extension bit belongs to the frame, not the call: it tells whether digipeaters follow the
  // source. Taking it from the call could cut the path off or run the address field into the
  // control byte.
  unsigned char extension =
      static_cast<unsigned char>(frame[kSsid]) & kExtensionBit;
  frame.replace(kSourceIndex, 6, call.substr(0, 6));
  frame[kSsid] = static_cast<char>(
      (static_cast<unsigned char>(call[6]) & ~kExtensionBit) | extension);
}

namespace {

// The copies of `frame` by call, built in `copy`: `put` puts a channel's
// call into a copy.
template <typename Put>
ChannelSet TransmitByCall(State& state, std::string_view frame,
                          const ChannelList& targets, std::string& copy,
                          Put put) {
  if (!state.routing.calls_given) {
    return state.transmitter->Transmit(state, frame, targets);
  }
  ChannelSet sent;
  ChannelList group;
  for (size_t i = 0; i < targets.size();) {
    std::string_view call = ChannelCall(state, targets[i]);
    group.clear();
    // Only neighbours with the same call are grouped, which keeps the order of the targets. Calls
    // X, X, Y, X make three transmissions.
    for (; i < targets.size() && ChannelCall(state, targets[i]) == call; ++i) {
      group.Add(targets[i]);
    }
    // Each group starts again from the frame as given, so nothing of the previous call remains.
    // `frame` must not be a view of `copy`.
    copy.assign(frame);
    put(call, copy);
    sent.Add(state.transmitter->Transmit(state, copy, group));
  }
  return sent;
}

}  // namespace

ChannelSet TransmitRepeated(State& state, std::string_view frame,
                            OwnCallSlot slot, const ChannelList& targets,
                            std::string& copy) {
  return TransmitByCall(state, frame, targets, copy,
                        [slot](std::string_view call, std::string& out) {
                          PutCall(call, slot, out);
                        });
}

ChannelSet TransmitOwnFrame(State& state, std::string_view frame) {
  ChannelList targets = SendingChannels(state);
  Routing& routing = state.routing;
  for (Channel channel : targets) {
    size_t index = static_cast<size_t>(channel.Index());
    if (routing.channel_limits[index]) {
      // The result is ignored on purpose of the rule that the station's own frames are not held
      // back: they go out even with an empty bucket, but the token they take is then missing for
      // repeated frames.
      routing.channel_buckets[index].Take(state.monotonic);
    }
  }
  std::string copy;
  return TransmitByCall(state, frame, targets, copy, PutSource);
}

bool FromStation(const State& state, std::string_view frame) {
  if (!state.routing.calls_given) return false;
  FrameView view(frame);
  if (!view.HasAddress(1)) return false;
  std::string_view source = view.Address(1);
  // MYCALL is tested apart from the list, since CALLS may give every channel another call and
  // station_calls holds only those given.
  if (AddressesMatch(source, state.routing.my_call)) return true;
  for (const std::string& call : state.routing.station_calls) {
    if (AddressesMatch(source, call)) return true;
  }
  return false;
}

void AppendLimitedSource(std::string_view frame, std::string& out) {
  FrameView view(frame);
  std::string_view information = view.Information();
  // A third-party packet counts against the source inside it, not the station that passed it on:
  // "}NOCALL-7>APRS:..." appends "NOCALL-7". Otherwise one gateway's bucket would be shared by
  // everyone it relays.
  if (!information.empty() && information[0] == '}') {
    // The inner packet: "SOURCE>DESTINATION,PATH:...". A source is at most
    // a call of six and "-15" (APRS-IS takes nine characters): the rest of a
    // longer one, bytes from the air, is not kept.
    constexpr size_t kMaxSource = 9;
    std::string_view inner = information.substr(1);
    // When no separator is found, npos is the larger value and min gives 9, so at most nine bytes
    // are kept.
    size_t end = std::min(inner.find_first_of(">,:"), kMaxSource);
    out.append(inner.substr(0, end));
    return;
  }
  // The text is appended, so the caller clears `out` first, as FramePath::Send does. Without a
  // whole source address nothing is added.
  if (view.HasAddress(1)) AppendAddressText(view.Address(1), out);
}

}  // namespace hopstone
