// SPDX-License-Identifier: GPL-2.0-or-later
// The channels of a frame: where a frame heard on a channel is repeated
// (ROUTES), the call the station uses on each channel (CALLS), and the rate
// limits per channel (RATELIMIT) and per source (SRCRATELIMIT).
//
// ROUTES holds rules FROM>TO[,TO...]: a frame heard on FROM and taken by the
// decision goes to the channels listed, the channel itself first when it is
// listed, then the others in their order; a channel with no rule is
// receive-only. Without the key every frame goes to every sending channel.
// CALLS gives channels a call of their own (CH:CALL), which the decision
// takes as the own call and which a frame repeated on that channel carries.
// RATELIMIT (CH:N/B) and SRCRATELIMIT (N/B) allow N frames a minute in
// bursts of B, N 1 to 600, B 1 to 100.
#ifndef HOPSTONE_DIGI_ROUTING_H_
#define HOPSTONE_DIGI_ROUTING_H_

#include <string>
#include <string_view>

#include "digi/decision.h"
#include "station/state.h"

namespace hopstone {

inline constexpr int kMaxPerMinute = 600;
inline constexpr int kMaxBurst = 100;

// Reads the four keys into state.routing and fills its buckets at
// state.monotonic. Throws Failure 5 with a reason that names the key, and
// for ROUTES the rule, when a value is not allowed.
void ReadRouting(State& state);

// Whether a channel exists as the settings make it: its port is defined
// and in KISS mode (a port in TNC mode has channel 0 alone, which takes no
// route); and whether it sends (its character of PORTA or PORTB is above
// "1").
bool ChannelExists(const ConfigTable& config, Channel channel);
bool ChannelSendsByConfig(const ConfigTable& config, Channel channel);

// Where a frame heard on the channel goes: its route with ROUTES, every
// sending channel without.
ChannelList TargetsOf(const State& state, Channel heard);

// The call the station uses on the channel, seven bytes: its call of CALLS,
// or MYCALL.
std::string_view ChannelCall(const State& state, Channel channel);

// Puts `call` where the decision put the own call into `frame`.
void PutCall(std::string_view call, OwnCallSlot slot, std::string& frame);
// Puts `call` in place of the source of `frame`, keeping its extension bit.
void PutSource(std::string_view call, std::string& frame);

// Hands a repeated frame to transmission for `targets`. With CALLS each
// channel's copy carries that channel's call where the decision put the
// own call (`slot`), and channels of the same call go together; without,
// the frame goes to all of them at once. Returns the channels it went out
// on. `copy` is the caller's buffer for the copies.
ChannelSet TransmitRepeated(State& state, std::string_view frame,
                            OwnCallSlot slot, const ChannelList& targets,
                            std::string& copy);

// Hands a frame of the station's own (the start-up frame, the
// identification) to transmission on every sending channel, each copy with
// that channel's call as its source; it takes a token of a limited
// channel's bucket when there is one, and is never dropped by a limit.
ChannelSet TransmitOwnFrame(State& state, std::string_view frame);

// Whether the frame's source is one of the station's calls (MYCALL or one
// of CALLS); only with CALLS given.
bool FromStation(const State& state, std::string_view frame);

// The source that SRCRATELIMIT counts: the frame's source ("N0CALL-9"), or
// for a third-party frame (information beginning with "}") the inner
// packet's.
void AppendLimitedSource(std::string_view frame, std::string& out);

}  // namespace hopstone

#endif  // HOPSTONE_DIGI_ROUTING_H_
