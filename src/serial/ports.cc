// SPDX-License-Identifier: GPL-2.0-or-later
#include "serial/ports.h"

#include <array>
#include <utility>

#include "base/failure.h"
#include "serial/kiss.h"

namespace hopstone {
namespace {

constexpr std::array kSupportedSpeeds = {75,   110,  150,  300,  600,  1200,
                                         1800, 2400, 4800, 9600, 19200};

struct PortSlots {
  int port;
  int baud_slot;
  int com_slot;
  int mode_slot;
};

bool Defined(const std::string& com) { return com == "1" || com == "2"; }

void OpenOnePort(State& state, PortOpener& opener, const PortSlots& slots) {
  const std::string& com = state.config.Value(slots.com_slot);
  const std::string& baud = state.config.Value(slots.baud_slot);
  const int com_number = com[0] - '0';
  // A TNC over TCP has no line speed: its BAUD setting is not looked at.
  const int speed = opener.UsesSpeed(com_number) ? PortSpeed(baud) : 0;
  ByteChannel* channel = opener.Open(com_number, speed);
  state.ports[slots.port] = channel;
  if (state.config.Value(slots.mode_slot) == "TNC") {
    state.port_mode[slots.port] = kTncMode;
    state.console->PrintLine("COMPORT " + com + " OPENED FOR TNC MODE");
    return;
  }
  state.port_mode[slots.port] = kKissMode;
  state.console->PrintLine("COMPORT " + com + " OPENED FOR KISS MODE");
  SendKissParameters(*channel);
}

}  // namespace

void SendKissParameters(ByteChannel& channel) {
  // Transmitter delay 500 ms, persistence 63, slot time 100 ms, on KISS port 0.
  constexpr std::pair<KissCommand, char> kParameters[] = {
      {KissCommand::kTxDelay, 50},
      {KissCommand::kPersistence, 63},
      {KissCommand::kSlotTime, 10}};
  for (auto [command, value] : kParameters) {
    std::string wire = {kFend, KissCommandByte(0, command), value, kFend};
    AppendKissFrameEnd(channel, wire);
    channel.Write(wire);
  }
}

int PortSpeed(const std::string& text) {
  if (text.empty()) return 300;
  if (text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    throw Failure(kBadFileName, "speed " + text + " is not a number");
  }
  int speed = std::stoi(text);
  for (int supported : kSupportedSpeeds) {
    if (speed == supported) return speed;
  }
  throw Failure(kBadFileName, "speed " + text + " is not supported");
}

void CheckPortSettings(const State& state, const PortOpener& opener) {
  const ConfigTable& config = state.config;
  for (auto [com_slot, baud_slot] :
       {std::pair{kComPortA, kBaudA}, std::pair{kComPortB, kBaudB}}) {
    const std::string& com = config.Value(com_slot);
    if (Defined(com) && opener.UsesSpeed(com[0] - '0')) {
      PortSpeed(config.Value(baud_slot));
    }
  }
  if (Defined(config.Value(kComPortA)) &&
      config.Value(kComPortB) == config.Value(kComPortA)) {
    throw Failure(kFileAlreadyOpen, "COMPORTB names the port of COMPORTA");
  }
}

OpenPortsResult OpenPorts(State& state, PortOpener& opener) {
  if (!Defined(state.config.Value(kComPortA))) {
    state.console->PrintLine(kPortAMissingMessage);
    return OpenPortsResult::kPortAMissing;
  }
  OpenOnePort(state, opener, {kPortA, kBaudA, kComPortA, kPortAMask});
  if (!Defined(state.config.Value(kComPortB))) {
    state.console->PrintLine("Port B not defined... Single Port Mode active.");
    return OpenPortsResult::kOpened;
  }
  if (state.config.Value(kComPortB) == state.config.Value(kComPortA)) {
    throw Failure(kFileAlreadyOpen, "COMPORTB names the port of COMPORTA");
  }
  OpenOnePort(state, opener, {kPortB, kBaudB, kComPortB, kPortBMask});
  return OpenPortsResult::kOpened;
}

}  // namespace hopstone
