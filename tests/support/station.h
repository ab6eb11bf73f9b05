// SPDX-License-Identifier: GPL-2.0-or-later
// A station for the engine's tests and benchmarks: a fresh state wired to
// fake ports, a fake console and the transmission, configured slot by slot
// with the CALL stage run over it. Frames for it come from frames.h.
#ifndef HOPSTONE_TESTS_SUPPORT_STATION_H_
#define HOPSTONE_TESTS_SUPPORT_STATION_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "digi/frame_path.h"
#include "digi/identity.h"
#include "fakes.h"
#include "serial/transmit.h"
#include "station/state.h"
#include "support/frames.h"

namespace hopstone {

// The transmission, noting the frames handed to it.
class RecordingTransmitter final : public FrameTransmitter {
 public:
  ChannelSet Transmit(State& state, std::string_view frame,
                      const ChannelList& targets) override {
    handed.emplace_back(frame);
    return ports_.Transmit(state, frame, targets);
  }
  // Every frame handed to transmission, in order.
  std::vector<std::string> handed;

 private:
  PortTransmitter ports_;
};

class Station {
 public:
  Station() {
    state.console = &console;
    state.transmitter = &transmitter;
    state.ports = {&port_a, &port_b};
  }

  // Sets the given slots, runs the CALL stage and forgets what it printed.
  void Configure(
      std::initializer_list<std::pair<int, std::string_view>> settings) {
    Set(settings);
    SetUpStationIdentity(state);
    console = FakeConsole();
  }

  // The station of the worked examples: own call NOCLUE-10, alias RELAY,
  // flood alias WIDE, trace alias TRACE, UINORTH DIGIN,WIDE2-2; `more`
  // settings come on top.
  void ConfigureExampleStation(
      std::initializer_list<std::pair<int, std::string_view>> more = {}) {
    Set({{kMyCall, "NOCLUE-10"},
         {kMyAlias, "RELAY"},
         {kUiFlood, "WIDE"},
         {kUiTrace, "TRACE"},
         {kUiNorth, "DIGIN,WIDE2-2"}});
    Configure(more);
  }

  // Takes a received frame, heard on `port`, all the way through the
  // station.
  FrameFate Receive(std::string_view frame, int port = kPortA) {
    return frame_path.Handle(state, port, frame);
  }

  void Set(std::initializer_list<std::pair<int, std::string_view>> settings) {
    for (const auto& [slot, value] : settings)
      state.config.SetValue(slot, std::string(value));
  }

  RecordingTransmitter transmitter;
  FramePath frame_path;
  State state;
  FakeConsole console;
  FakeChannel port_a;
  FakeChannel port_b;
};

}  // namespace hopstone

#endif  // HOPSTONE_TESTS_SUPPORT_STATION_H_
