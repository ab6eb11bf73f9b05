#include "digi/frame_path.h"

#include <iterator>
#include <optional>

#include "ax25/address.h"
#include "ax25/frame_view.h"
#include "digi/duplicates.h"
#include "digi/intake.h"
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
    {FrameFate::kAlreadyRepeated, Counter::kNotForUs, false},
    {FrameFate::kDirectOnly, Counter::kRefused, false},
    {FrameFate::kTooLong, Counter::kRefused, false},
    {FrameFate::kCancelsHeld, Counter::kDuplicate, false},
    {FrameFate::kHeld, std::nullopt, true},
    {FrameFate::kHeldAlready, Counter::kDuplicate, true},
    {FrameFate::kDuplicate, Counter::kDuplicate, true},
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
  // ends where it should.
  FrameView view(frame);
  FrameView::Digipeaters walk = view.WalkDigipeaters();
  if (!walk.complete) return;
  size_t digipeaters = walk.count;
  for (size_t i = kFirstDigipeaterAddress; i < walk.end(); ++i) {
    if (view.Repeated(i)) return;
  }
  statistics.heard().Heard(
      view.Address(1),
      frame.substr(kFirstDigipeaterIndex, digipeaters * kAddressLength), port,
      sub_port, state.now);
}

FrameFate FramePath::Follow(State& state, int port, std::string_view frame) {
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
    held_.Hold(relay_.frame, signature_, port, state.now,
               state.policy.viscous_seconds);
    return FrameFate::kHeld;
  }
  return Send(state, relay_.frame) ? FrameFate::kSent : FrameFate::kDuplicate;
}

int FramePath::ReleaseDue(State& state) {
  int released = 0;
  int port = 0;
  while (held_.TakeDue(state.now, released_, port)) {
    // The held frame keeps the command byte it was heard with.
    int sub_port = SubPortOfFrame(released_);
    state.statistics.Count(
        port, sub_port,
        Send(state, released_) ? Counter::kRepeated : Counter::kDuplicate);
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
  state.statistics.Count(port, SubPortOfFrame(released_), Counter::kDuplicate);
  state.console->PrintLine("HELD FRAME DROPPED, REPEATED BY " +
                           AddressToMonitorText(view.Address(repeater)));
  // Recorded as if sent, so that further copies within the hold time are
  // not repeated either.
  PassesDupeCheck(state, released_, signature_);
  return true;
}

bool FramePath::Send(State& state, std::string_view frame) {
  if (!PassesDupeCheck(state, frame, signature_)) return false;
  state.transmitter->Transmit(state, frame, SendingChannels(state));
  return true;
}

}  // namespace hopstone
