// SPDX-License-Identifier: GPL-2.0-or-later
// The receive stages: a KISS port delivers KISS frames, which are assembled
// and handed on one by one; a TNC-mode port is a terminal that gets every
// byte echoed and has every line ended by a carriage return sent as a frame.
#ifndef HOPSTONE_SERIAL_RECEIVE_H_
#define HOPSTONE_SERIAL_RECEIVE_H_

#include <functional>
#include <string>
#include <string_view>

#include "serial/kiss.h"
#include "station/state.h"

namespace hopstone {

// The longest line a TNC-mode port collects: a line that reaches it is sent
// as a frame at once and the line starts afresh.
inline constexpr size_t kMaxTncLine = 256;

// What a receive stage keeps for its port between passes.
struct PortReceiver {
  KissDecoder decoder;
  std::string line;
};

using FrameHandler = std::function<void(std::string_view frame)>;
// Called between two reads, where the one-second clock may advance.
using StepHook = std::function<void()>;

// The most bytes a receive stage takes from its port in one pass, so that a
// port that floods leaves the other port, the clock and the keyboard their
// turn; what is left is read in the next pass.
inline constexpr size_t kTurnBytes = 4096;

// Reads the port for one turn (up to kTurnBytes, or until a read returns
// less than it asked for): every complete frame goes to the handler (the
// intake) before the next byte is looked at. Returns the number of bytes
// read; a turn of kTurnBytes may have left more.
size_t ReceiveKissPort(State& state, int port, PortReceiver& receiver,
                       const FrameHandler& handler, const StepHook& step = {});

// Reads a TNC-mode port for one turn: echoes each byte, answers a carriage
// return with 0A 0D, and sends each line as a frame on every sending channel.
// Returns the number of bytes read.
size_t ReceiveTncPort(State& state, int port, PortReceiver& receiver,
                      const StepHook& step = {});

}  // namespace hopstone

#endif  // HOPSTONE_SERIAL_RECEIVE_H_
