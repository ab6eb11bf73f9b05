// SPDX-License-Identifier: GPL-2.0-or-later
// The way of a received frame through the station, in one place: intake,
// decision, tracker classification, the viscous delay, duplicate check,
// transmission. Each step takes what the one before returned; a step that
// gives nothing ends the frame's way.
//
// With the viscous delay a frame taken by any rule but the own call waits
// before its duplicate check. A copy of the same packet heard meanwhile
// with a digipeater marked as repeated means that another station has
// repeated it: the held frame is dropped, and that copy is not repeated
// either.
#ifndef HOPSTONE_DIGI_FRAME_PATH_H_
#define HOPSTONE_DIGI_FRAME_PATH_H_

#include <optional>
#include <string>
#include <string_view>

#include "digi/decision.h"
#include "digi/viscous.h"
#include "station/state.h"

namespace hopstone {

// What became of a received frame. kMalformed: no 03 F0 pair, or an address
// field that breaks off. kNotForUs,
// kAlreadyRepeated, kDirectOnly and kTooLong are the decision's refusals
// (kNotForUs also for a frame without digipeaters). kFromStation: with
// CALLS, its source is one of the station's calls. kReceiveOnly: with
// ROUTES, its channel has no rule. kCancelsHeld: another
// station's repeat of a held frame, which drops both. kHeld: waiting out the
// viscous delay (kHeldAlready: a copy of a packet already held). kDuplicate:
// sent within the hold time on every channel it goes to. kRateLimited: the
// source's bucket, or that of every channel it goes to, was empty. kSent:
// it has left on at least one channel.
enum class FrameFate {
  kMalformed,
  kNotForUs,
  kFromStation,
  kReceiveOnly,
  kAlreadyRepeated,
  kDirectOnly,
  kTooLong,
  kCancelsHeld,
  kHeld,
  kHeldAlready,
  kDuplicate,
  kRateLimited,
  kSent
};

class FramePath {
 public:
  // Takes one received frame (decoded, both FENDs included), heard on
  // `port`, all the way: when it is repeated, it has left through
  // state.transmitter on return, or waits among the held frames. relay()
  // then tells by which rule. The frame is counted in state.statistics, and
  // its source in the heard list when it came directly.
  FrameFate Handle(State& state, int port, std::string_view frame);
  const Relay& relay() const { return relay_; }
  // The channels the latest frame that left went out on.
  ChannelSet sent() const { return sent_; }

  // Sends every held frame whose time is up at state.now, each counted as
  // repeated or as a duplicate where it was heard; returns how many. (A held
  // frame that another station's repeat cancels counts as a duplicate.)
  int ReleaseDue(State& state);
  // Seconds from state.now until the next held frame is due; none when no
  // frame is held.
  std::optional<double> SecondsToNextRelease(State& state);
  size_t held() const { return held_.size(); }

 private:
  FrameFate Follow(State& state, int port, std::string_view frame);
  // The counters of the frame's fate, and the heard list.
  void Count(State& state, int port, std::string_view frame, FrameFate fate);
  // When the frame, repeated by another station, cancels a held frame: says
  // so and returns true.
  bool CancelsHeld(State& state, std::string_view frame);
  // The frame's way out, from the duplicate check on: the channels it goes
  // to that its packet has not gone out on within the hold time, the
  // source's rate limit, each channel's rate limit, the copies with the
  // channels' calls, and the record of where it went.
  FrameFate Send(State& state, Channel heard, std::string_view frame,
                 OwnCallSlot slot);
  // A copy for `channel` dropped by its rate limit: counted there and told.
  void NoteRateLimited(State& state, Channel channel, std::string_view frame,
                       OwnCallSlot slot);

  // The buffers of the steps, kept from frame to frame, so that a frame
  // costs no allocation once they have grown.
  std::string line_;
  Relay relay_;
  std::string signature_;
  std::string released_;
  std::string source_;
  std::string copy_;
  std::string notice_;
  ViscousQueue held_;
  ChannelSet sent_;
};

}  // namespace hopstone

#endif  // HOPSTONE_DIGI_FRAME_PATH_H_
