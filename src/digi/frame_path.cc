#include "digi/frame_path.h"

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

}  // namespace

FrameFate FramePath::Handle(State& state, std::string_view frame) {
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
    held_.Hold(relay_.frame, signature_, state.now,
               state.policy.viscous_seconds);
    return FrameFate::kHeld;
  }
  return Send(state, relay_.frame) ? FrameFate::kSent : FrameFate::kDuplicate;
}

int FramePath::ReleaseDue(State& state) {
  int released = 0;
  while (held_.TakeDue(state.now, released_)) {
    Send(state, released_);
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
  for (size_t i = 2; i < 2 + walk.count; ++i) {
    if (view.Repeated(i)) repeater = i;
  }
  if (repeater == 0) return false;
  signature_.clear();
  AppendFrameSignature(frame, signature_);
  if (!held_.Cancel(signature_, released_)) return false;
  state.console->PrintLine("HELD FRAME DROPPED, REPEATED BY " +
                           AddressToMonitorText(view.Address(repeater)));
  // Recorded as if sent, so that further copies within the hold time are
  // not repeated either.
  PassesDupeCheck(state, released_, signature_);
  return true;
}

bool FramePath::Send(State& state, std::string& frame) {
  if (!PassesDupeCheck(state, frame, signature_)) return false;
  state.out_frame.swap(frame);
  state.transmitter->Transmit(state);
  return true;
}

}  // namespace hopstone
