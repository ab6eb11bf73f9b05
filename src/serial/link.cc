#include "serial/link.h"

#include "serial/ports.h"

namespace hopstone {
namespace {

std::string FramesText(uint64_t count) {
  return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

}  // namespace

std::string LinkNoticeLine(const std::string& clock_text,
                           const LinkNotice& notice) {
  std::string line = clock_text + " ";
  switch (notice.kind) {
    case LinkNotice::Kind::kLost:
      line += "connection to " + notice.peer + " lost";
      if (!notice.reason.empty()) line += " (" + notice.reason + ")";
      line += ", retrying every 5 s";
      break;
    case LinkNotice::Kind::kBack:
      line += "connection to " + notice.peer + " back, " +
              FramesText(notice.dropped) + " dropped meanwhile";
      break;
    case LinkNotice::Kind::kNotTaking:
      line += notice.peer + " does not read: frames to it are dropped";
      break;
    case LinkNotice::Kind::kTakingAgain:
      line += notice.peer + " reads again, " + FramesText(notice.dropped) +
              " dropped";
      break;
  }
  return line;
}

bool HandleLinkNotices(State& state, int port, PortReceiver& receiver) {
  ByteChannel* channel = state.ports[port];
  if (channel == nullptr) return false;
  bool any = false;
  while (std::optional<LinkNotice> notice = channel->TakeNotice()) {
    any = true;
    state.console->PrintLine("");
    state.console->PrintLine(LinkNoticeLine(state.clock_text, *notice));
    if (notice->kind == LinkNotice::Kind::kLost) {
      // A frame or line half received before the drop never completes.
      receiver = PortReceiver{};
    } else if (notice->kind == LinkNotice::Kind::kBack &&
               state.port_mode[port] == kKissMode) {
      SendKissParameters(*channel);
    }
  }
  return any;
}

}  // namespace hopstone
