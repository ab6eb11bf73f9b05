// SPDX-License-Identifier: GPL-2.0-or-later
#include "serial/receive.h"

namespace hopstone {
namespace {

void SendLine(State& state, std::string_view line) {
  std::string frame(state.own_frame_header);
  frame.append(line);
  frame.push_back(kFend);
  TransmitOnEveryChannel(state, frame);
}

}  // namespace

size_t ReceiveKissPort(State& state, int port, PortReceiver& receiver,
                       const FrameHandler& handler, const StepHook& step) {
  ByteChannel* channel = state.ports[port];
  if (channel == nullptr) return 0;
  char chunk[kTurnBytes];
  size_t total = 0;
  while (total < kTurnBytes) {
    const size_t wanted = kTurnBytes - total;
    size_t n = channel->Read(chunk, wanted);
    if (n == 0) break;
    total += n;
    std::string_view rest(chunk, n);
    while (!rest.empty()) {
      bool complete = false;
      rest.remove_prefix(receiver.decoder.Feed(rest, complete));
      if (complete) handler(receiver.decoder.frame());
    }
    if (step) step();
    // A short read took what had come: what comes later wakes the wait.
    if (n < wanted) break;
  }
  return total;
}

size_t ReceiveTncPort(State& state, int port, PortReceiver& receiver,
                      const StepHook& step) {
  ByteChannel* channel = state.ports[port];
  if (channel == nullptr) return 0;
  char chunk[kTurnBytes];
  size_t total = 0;
  std::string echo;
  while (total < kTurnBytes) {
    const size_t wanted = kTurnBytes - total;
    size_t n = channel->Read(chunk, wanted);
    if (n == 0) break;
    total += n;
    // The echo of a run of bytes goes out in one write, in the order the
    // bytes came, before anything that a line end causes.
    echo.clear();
    for (size_t i = 0; i < n; ++i) {
      char byte = chunk[i];
      echo.push_back(byte);
      receiver.line.push_back(byte);
      if (byte == '\r') {
        echo.append("\n\r");
        channel->Write(echo);
        echo.clear();
        SendLine(state, receiver.line);
        receiver.line.clear();
      } else if (receiver.line.size() >= kMaxTncLine) {
        channel->Write(echo);
        echo.clear();
        SendLine(state, receiver.line);
        receiver.line.clear();
      }
    }
    if (!echo.empty()) channel->Write(echo);
    if (step) step();
    if (n < wanted) break;
  }
  return total;
}

}  // namespace hopstone
