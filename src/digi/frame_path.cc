#include "digi/frame_path.h"

#include "ax25/address.h"
#include "ax25/frame_view.h"
#include "digi/duplicates.h"
#include "digi/intake.h"
#include "digi/tracker.h"

namespace hopstone {

void FramePath::Handle(State& state, std::string_view frame) {
  if (!IntakeFrame(state, frame, line_)) return;
  if (!held_.empty() && CancelsHeld(state, frame)) return;
  if (!DecideDigipeat(state, frame, relay_)) return;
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
    if (held_.Holds(signature_)) return;
    held_.Hold(relay_.frame, signature_, state.now,
               state.policy.viscous_seconds);
    return;
  }
  Send(state, relay_.frame);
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

void FramePath::Send(State& state, std::string& frame) {
  if (!PassesDupeCheck(state, frame, signature_)) return;
  state.out_frame.swap(frame);
  state.transmitter->Transmit(state);
}

}  // namespace hopstone
