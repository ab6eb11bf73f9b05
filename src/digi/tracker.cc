#include "digi/tracker.h"

#include <string_view>

#include "ax25/monitor_line.h"
#include "digi/duplicates.h"

namespace hopstone {
namespace {

constexpr std::string_view kTrackerMark{"\x8E\x20\xA6", 3};

// The message for the compression mode of GPSCOMPRESS; empty for none.
std::string_view CompressionMessage(std::string_view mode) {
  if (mode == "CONV") return "COMPRESSING BY CONVERSION- not implemented";
  if (mode == "YYY") return "COMPRESSING BY /YYYXXX_$- not implemented";
  if (mode == "CST") return "COMPRESSING BY CST - not implemented";
  return {};
}

void MarkEligibleFrame(State& state) {
  std::string& frame = state.out_frame;
  size_t control = FindControlPid(frame);
  // Zero-based index of the first information byte; the information field
  // runs up to the closing FEND, the frame's last byte.
  if (control == std::string::npos) return;
  size_t start = control + 2;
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

void ClassifyTrackerPacket(State& state) {
  std::string_view frame = state.out_frame;
  if (frame.size() >= 5 && frame.substr(2, 3) == kTrackerMark) {
    state.console->PrintLine("TRACKER TYPE PACKET");
    if (state.digi_position < 25 && state.hop_match == 1) {
      state.console->PrintLine("         ELLIGIBLE FOR COMPRESSION");
      MarkEligibleFrame(state);
    } else {
      state.console->PrintLine("         NOT A COMPRESSIBLE PACKET");
    }
  }
  TransmitWithDupeCheck(state);
}

}  // namespace hopstone
