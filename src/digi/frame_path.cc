// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/frame_path.h"

#include <iterator>
#include <optional>

#include "ax25/address.h"
#include "ax25/frame_view.h"
#include "ax25/monitor_line.h"
#include "base/channel.h"
#include "digi/duplicates.h"
#include "digi/intake.h"
#include "digi/routing.h"
#include "digi/tracker.h"

namespace hopstone {

namespace {

FrameFate FateOfRefusal(Refusal refusal) {
  switch (refusal) {
    case Refusal::kAlreadyRepeated:
      return FrameFate::kAlreadyRepeated;
    case Refusal::kDirectOnly:
      return FrameFate::kDirectOnly;
    case Refusal::kMalformed:
      return FrameFate::kMalformed;
    case Refusal::kTooLong:
      return FrameFate::kTooLong;
    case Refusal::kNone:
    case Refusal::kNotForUs:
      break;
  }
  return FrameFate::kNotForUs;
}

// What a frame of each fate counts where it was heard, besides frames heard
// (a held frame counts as repeated or as a duplicate when its time is up or
// another station's repeat cancels it), and whether a rule took it, in the
// order of the fates.
struct FateCount {
  FrameFate fate;
  std::optional<Counter> counter;
  bool taken;
};
constexpr FateCount kFateCounts[] = {
    {FrameFate::kMalformed, Counter::kMalformed, false},
    {FrameFate::kNotForUs, Counter::kNotForUs, false},
    {FrameFate::kFromStation, Counter::kNotForUs, false},
    {FrameFate::kReceiveOnly, Counter::kNotForUs, false},
    {FrameFate::kAlreadyRepeated, Counter::kNotForUs, false},
    {FrameFate::kDirectOnly, Counter::kRefused, false},
    {FrameFate::kTooLong, Counter::kRefused, false},
    {FrameFate::kCancelsHeld, Counter::kDuplicate, false},
    {FrameFate::kHeld, std::nullopt, true},
    {FrameFate::kHeldAlready, Counter::kDuplicate, true},
    {FrameFate::kDuplicate, Counter::kDuplicate, true},
    {FrameFate::kRateLimited, Counter::kRefused, true},
    {FrameFate::kSent, Counter::kRepeated, true},
};
constexpr bool FateCountsInOrder() {
  for (size_t i = 0; i < std::size(kFateCounts); ++i) {
    if (static_cast<size_t>(kFateCounts[i].fate) != i) return false;
  }
  return static_cast<size_t>(FrameFate::kSent) + 1 == std::size(kFateCounts);
}
static_assert(FateCountsInOrder());

}  // namespace

FrameFate FramePath::Handle(State& state, int port, std::string_view frame) {
  FrameFate fate = Follow(state, port, frame);
  Count(state, port, frame, fate);
  return fate;
}

void FramePath::Count(State& state, int port, std::string_view frame,
                      FrameFate fate) {
  Statistics& statistics = state.statistics;
  int sub_port = SubPortOfFrame(frame);
  statistics.Count(port, sub_port, Counter::kHeard);
  const FateCount& counted = kFateCounts[static_cast<size_t>(fate)];
  if (counted.counter) statistics.Count(port, sub_port, *counted.counter);
  // Without its source a malformed frame names no station either.
  if (fate == FrameFate::kMalformed) return;
  if (counted.taken && relay_.rule == RelayRule::kTrapped) {
    statistics.Count(port, sub_port, Counter::kTrapped);
  }
  // Heard directly: no digipeater has repeated it, in an address field that
  // ends where it should; else heard through digipeaters.
  FrameView view(frame);
  FrameView::Digipeaters walk = view.WalkDigipeaters();
  if (!walk.complete) return;
  size_t digipeaters = walk.count;
  for (size_t i = kFirstDigipeaterAddress; i < walk.end(); ++i) {
    if (view.Repeated(i)) {
      statistics.heard().HeardVia(view.Address(1), state.now);
      return;
    }
  }
  statistics.heard().Heard(
      view.Address(1),
      frame.substr(kFirstDigipeaterIndex, digipeaters * kAddressLength), port,
      sub_port, state.now);
}

FrameFate FramePath::Follow(State& state, int port, std::string_view frame) {
  const Channel heard{port, SubPortOfFrame(frame)};
  if (!IntakeFrame(state, frame, line_)) {
    // Without 03 F0, or without a whole source address, it is no frame the
    // station can take; with them, it has no digipeater path.
    FrameView view(frame);
    return view.ControlPid() == std::string_view::npos || !view.HasAddress(1)
               ? FrameFate::kMalformed
               : FrameFate::kNotForUs;
  }
  if (!held_.empty() && CancelsHeld(state, frame)) {
    return FrameFate::kCancelsHeld;
  }
  // The station hearing itself back across its channels.
  if (state.routing.calls_given && FromStation(state, frame)) {
    return FrameFate::kFromStation;
  }
  if (state.routing.routed &&
      state.routing.routes[static_cast<size_t>(heard.Index())].empty()) {
    return FrameFate::kReceiveOnly;
  }
  if (!DecideDigipeat(state, frame, relay_)) {
    return FateOfRefusal(relay_.refusal);
  }
  // The hop match of the latest flood or trace decision outlives the frame.
  if (relay_.hop_match) state.hop_match = *relay_.hop_match;
  ClassifyTrackerPacket(state, relay_);
  // What the own call takes goes at once; so does everything while the
  // queue is full.
  if (state.policy.viscous_seconds > 0 && !relay_.own_call && !held_.full()) {
    signature_.clear();
    AppendFrameSignature(relay_.frame, signature_);
    // A copy of a packet already held (its source sending again) waits for
    // nothing: the held one goes, or is cancelled, for both.
    if (held_.Holds(signature_)) return FrameFate::kHeldAlready;
    held_.Hold(relay_.frame, signature_, relay_.own_call_slot, port, state.now,
               state.policy.viscous_seconds);
    return FrameFate::kHeld;
  }
  return Send(state, heard, relay_.frame, relay_.own_call_slot);
}

int FramePath::ReleaseDue(State& state) {
  int released = 0;
  int port = 0;
  OwnCallSlot slot;
  while (held_.TakeDue(state.now, released_, slot, port)) {
    // The held frame keeps the command byte it was heard with.
    const Channel heard{port, SubPortOfFrame(released_)};
    FrameFate fate = Send(state, heard, released_, slot);
    state.statistics.Count(port, heard.sub_port,
                           *kFateCounts[static_cast<size_t>(fate)].counter);
    ++released;
  }
  return released;
}

std::optional<double> FramePath::SecondsToNextRelease(State& state) {
  return held_.SecondsToNext(state.now);
}

bool FramePath::CancelsHeld(State& state, std::string_view frame) {
  FrameView view(frame);
  FrameView::Digipeaters walk = view.WalkDigipeaters();
  // The station that repeated it is the last digipeater marked as repeated.
  size_t repeater = 0;
  for (size_t i = kFirstDigipeaterAddress; i < walk.end(); ++i) {
    if (view.Repeated(i)) repeater = i;
  }
  if (repeater == 0) return false;
  signature_.clear();
  AppendFrameSignature(frame, signature_);
  int port = 0;
  if (!held_.Cancel(signature_, released_, port)) return false;
  // The held frame is held back as a duplicate where it was heard.
  const Channel heard{port, SubPortOfFrame(released_)};
  state.statistics.Count(port, heard.sub_port, Counter::kDuplicate);
  state.console->PrintLine("HELD FRAME DROPPED, REPEATED BY " +
                           AddressToMonitorText(view.Address(repeater)));
  // Recorded as if sent, so that further copies within the hold time are
  // not repeated either.
  ChannelSet as_if_sent = ChannelSet::Every();
  if (state.routing.PerChannel()) {
    as_if_sent = TargetsOf(state, heard).set();
    as_if_sent.Add(heard);
  }
  RecordSent(state, signature_, SignatureHash(signature_), as_if_sent);
  return true;
}

void FramePath::NoteRateLimited(State& state, Channel channel,
                                std::string_view frame, OwnCallSlot slot) {
  state.statistics.Count(channel.port, channel.sub_port, Counter::kRateLimited);
  // The copy as it would have gone out on the channel.
  copy_.assign(frame);
  if (state.routing.calls_given) {
    PutCall(ChannelCall(state, channel), slot, copy_);
  }
  if (copy_.size() > 1) copy_[1] = KissCommandByte(channel.sub_port);
  notice_.assign("RATE LIMITED ON ");
  notice_.append(ChannelText(channel));
  notice_.push_back(' ');
  AppendMonitorLine(copy_, notice_);
  state.console->PrintLine(notice_);
}

FrameFate FramePath::Send(State& state, Channel heard, std::string_view frame,
                          OwnCallSlot slot) {
  Routing& routing = state.routing;
  signature_.clear();
  AppendFrameSignature(frame, signature_);
  // The channels of the frame that its packet has not gone out on within
  // the hold time.
  const uint64_t hash = SignatureHash(signature_);
  ChannelSet served = DuplicateChannels(state.dupe_table, signature_, hash);
  if (served == ChannelSet::Every()) return FrameFate::kDuplicate;
  ChannelList targets = TargetsOf(state, heard);
  if (!served.empty()) {
    targets.RemoveIf(
        [served](Channel channel) { return served.Contains(channel); });
    if (targets.empty()) return FrameFate::kDuplicate;
  }
  if (routing.source_limit) {
    source_.clear();
    AppendLimitedSource(frame, source_);
    if (!routing.source_buckets.Take(source_, state.monotonic)) {
      state.statistics.Count(heard.port, heard.sub_port, Counter::kRateLimited);
      state.console->PrintLine("RATE LIMITED FROM " + source_);
      return FrameFate::kRateLimited;
    }
  }
  // A limited channel's copy takes a token; without one it is dropped.
  if (routing.channel_limited && !targets.empty()) {
    targets.RemoveIf([&](Channel channel) {
      size_t index = static_cast<size_t>(channel.Index());
      if (!routing.channel_limits[index] ||
          routing.channel_buckets[index].Take(state.monotonic)) {
        return false;
      }
      NoteRateLimited(state, channel, frame, slot);
      return true;
    });
    if (targets.empty()) return FrameFate::kRateLimited;
  }
  ChannelSet sent = routing.calls_given
                        ? TransmitRepeated(state, frame, slot, targets, copy_)
                        : state.transmitter->Transmit(state, frame, targets);
  sent_ = sent;
  if (!routing.PerChannel()) {
    sent = ChannelSet::Every();
  } else {
    // A copy that another station repeats back from the far side is not
    // brought back onto the channel it came from.
    sent.Add(heard);
  }
  RecordSent(state, signature_, hash, sent);
  return FrameFate::kSent;
}

}  // namespace hopstone
