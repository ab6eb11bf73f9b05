// SPDX-License-Identifier: GPL-2.0-or-later
// Frame transmission: the single way out of the station. A frame goes to the
// channels it is given, in their order, with the KISS command byte rewritten
// per sub-port, and its monitor text to every port in TNC mode.
#ifndef HOPSTONE_SERIAL_TRANSMIT_H_
#define HOPSTONE_SERIAL_TRANSMIT_H_

#include <string>
#include <string_view>

#include "station/state.h"

namespace hopstone {

// The transmission as the engine reaches it; it keeps its buffers from frame
// to frame, so that a frame costs no allocation once they have grown.
class PortTransmitter final : public FrameTransmitter {
 public:
  // Sends the frame on each target channel that sends (see ChannelSends),
  // then gives the TNC-mode ports its monitor text. On a KISS port each copy
  // is written as its KISS-escaped bytes followed by 0D (on a port that ends
  // KISS frames so) in one write; the sub-port's counter grows by the held
  // (unescaped) length, and the frame counts as sent on that channel. The
  // TNC-mode ports get the monitor text of the last copy sent, or of the
  // frame as given when no copy went out.
  ChannelSet Transmit(State& state, std::string_view frame,
                      const ChannelList& targets) override;
  // The frame as its copy is going out, with that copy's command byte; only
  // while it is being sent.
  std::string_view sending() const { return sending_; }

 private:
  // Renders the monitor line of sending_ behind the prefix in line_, and
  // notes the size of its information part.
  void RenderLine(std::string_view prefix);

  // A copy of the frame when its command byte is not that of the channel.
  std::string frame_;
  std::string_view sending_;
  std::string wire_;
  std::string line_;
  size_t information_ = 0;
};

}  // namespace hopstone

#endif  // HOPSTONE_SERIAL_TRANSMIT_H_
