// SPDX-License-Identifier: GPL-2.0-or-later
#include "serial/link.h"

#include <cstdio>

#include "serial/ports.h"

namespace hopstone {
namespace {

std::string FramesText(uint64_t count) {
  return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

// "5 s", "0.5 s".
std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

}  // namespace

std::string LinkNoticeLine(const std::string& clock_text,
                           const LinkNotice& notice) {
  std::string line = clock_text + " ";
  // A connection is named as one; a device by its path alone.
  const std::string link =
      notice.device ? notice.peer : "connection to " + notice.peer;
  switch (notice.kind) {
    case LinkNotice::Kind::kLost:
      line += link + " lost";
      if (!notice.reason.empty()) line += " (" + notice.reason + ")";
      if (notice.dropped > 0) {
        line += ", " + FramesText(notice.dropped) + " dropped";
      }
      line += ", retrying every " + SecondsText(notice.retry_seconds);
      break;
    case LinkNotice::Kind::kBack:
      line +=
          link + " back, " + FramesText(notice.dropped) + " dropped meanwhile";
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
  // Frames that never went out count where they were to go (a TNC-mode
  // port has no sub-ports and no counters).
  SubPortCounts dropped{};
  if (channel->TakeDroppedFrames(dropped) &&
      state.port_mode[port] == kKissMode) {
    for (int sub_port = 0; sub_port < kSubPorts; ++sub_port) {
      if (dropped[sub_port] == 0) continue;
      state.statistics.Count(port, sub_port, Counter::kDropped,
                             dropped[sub_port]);
    }
  }
  bool any = false;
  while (std::optional<LinkNotice> notice = channel->TakeNotice()) {
    any = true;
    state.console->PrintLine("");
    state.console->PrintLine(LinkNoticeLine(state.clock_text, *notice));
    if (notice->kind == LinkNotice::Kind::kLost) {
      state.statistics.LinkLost(port);
      // A frame or line half received before the drop never completes.
      receiver = PortReceiver{};
    } else if (notice->kind == LinkNotice::Kind::kBack) {
      state.statistics.LinkBack(port);
      if (state.port_mode[port] == kKissMode) SendKissParameters(*channel);
    }
  }
  return any;
}

}  // namespace hopstone
