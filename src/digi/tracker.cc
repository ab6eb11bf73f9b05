// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/tracker.h"

#include <string_view>

#include "ax25/address.h"
#include "ax25/frame_view.h"

namespace hopstone {
namespace {

constexpr std::string_view kTrackerMark{"\x8E\x20\xA6", 3};
// The position (counted from 1) of the second digipeater address.
constexpr size_t kSecondDigipeater =
    FrameView::AddressPosition(kFirstDigipeaterAddress + 1);

// The message for the compression mode of GPSCOMPRESS; empty for none.
std::string_view CompressionMessage(std::string_view mode) {
  if (mode == "CONV") return "COMPRESSING BY CONVERSION- not implemented";
  if (mode == "YYY") return "COMPRESSING BY /YYYXXX_$- not implemented";
  if (mode == "CST") return "COMPRESSING BY CST - not implemented";
  return {};
}

void MarkEligibleFrame(State& state, std::string& frame) {
  // The information field runs up to the closing FEND, the frame's last
  // byte.
  size_t start = FrameView(frame).InformationStart();
  if (start == std::string::npos) return;
  if (frame.size() < start + 2) return;  // no information byte to replace
  std::string_view body =
      std::string_view(frame).substr(start, frame.size() - start - 2);
  std::string_view message =
      CompressionMessage(state.config.Value(kGpsCompress));
  if (!message.empty()) {
    state.console->PrintLine(message);
    state.console->PrintLine(body);
  }
  frame[frame.size() - 2] = '\r';
  frame[frame.size() - 1] = '\xC0';
}

}  // namespace

void ClassifyTrackerPacket(State& state, Relay& relay) {
  std::string_view frame = relay.frame;
  if (frame.size() < kDestinationIndex + kTrackerMark.size() ||
      frame.substr(kDestinationIndex, kTrackerMark.size()) != kTrackerMark) {
    return;
  }
  state.console->PrintLine("TRACKER TYPE PACKET");
  if (relay.position <= kSecondDigipeater && state.hop_match == 1) {
    state.console->PrintLine("         ELLIGIBLE FOR COMPRESSION");
    MarkEligibleFrame(state, relay.frame);
  } else {
    state.console->PrintLine("         NOT A COMPRESSIBLE PACKET");
  }
}

}  // namespace hopstone
