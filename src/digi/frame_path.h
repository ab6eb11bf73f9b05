// The way of a received frame through the station, in one place: intake,
// decision, tracker classification, duplicate check, transmission. Each step
// takes what the one before returned; a step that gives nothing ends the
// frame's way.
#ifndef HOPSTONE_DIGI_FRAME_PATH_H_
#define HOPSTONE_DIGI_FRAME_PATH_H_

#include <string>
#include <string_view>

#include "digi/decision.h"
#include "station/state.h"

namespace hopstone {

class FramePath {
 public:
  // Takes one received frame (decoded, both FENDs included) all the way:
  // when it is repeated, it has left through state.transmitter on return.
  void Handle(State& state, std::string_view frame);

 private:
  // The buffers of the steps, kept from frame to frame, so that a frame
  // costs no allocation once they have grown.
  std::string line_;
  Relay relay_;
  std::string signature_;
};

}  // namespace hopstone

#endif  // HOPSTONE_DIGI_FRAME_PATH_H_
