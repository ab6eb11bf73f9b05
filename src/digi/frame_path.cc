#include "digi/frame_path.h"

#include "digi/duplicates.h"
#include "digi/intake.h"
#include "digi/tracker.h"

namespace hopstone {

void FramePath::Handle(State& state, std::string_view frame) {
  if (!IntakeFrame(state, frame, line_)) return;
  if (!DecideDigipeat(state, frame, relay_)) return;
  // The hop match of the latest flood or trace decision outlives the frame.
  if (relay_.hop_match) state.hop_match = *relay_.hop_match;
  ClassifyTrackerPacket(state, relay_);
  if (!PassesDupeCheck(state, relay_.frame, signature_)) return;
  state.out_frame.swap(relay_.frame);
  state.transmitter->Transmit(state);
}

}  // namespace hopstone
