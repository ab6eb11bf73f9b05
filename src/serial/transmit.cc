#include "serial/transmit.h"

#include <string_view>

#include "ax25/monitor_line.h"
#include "serial/kiss.h"

namespace hopstone {
namespace {

bool SubPortSends(std::string_view mask, int sub_port) {
  return static_cast<size_t>(sub_port) < mask.size() &&
         static_cast<unsigned char>(mask[sub_port]) > '1';
}

void SendOnKissPort(State& state, int port, int mask_slot,
                    std::string_view prefix) {
  std::string_view mask = state.config.Value(mask_slot);
  std::string& frame = state.out_frame;
  std::string& buffer = state.output_buffer;
  for (int sub_port = 0; sub_port < kSubPorts; ++sub_port) {
    if (!SubPortSends(mask, sub_port)) continue;
    if (frame.size() < 2) frame.resize(2);
    frame[0] = kFend;
    frame[1] = static_cast<char>(sub_port << 4);

    buffer.clear();
    AppendKissEncoded(frame, buffer);
    buffer.push_back('\r');
    if (state.ports[port] != nullptr) state.ports[port]->Write(buffer);

    buffer.assign(prefix);
    AppendMonitorLine(frame, buffer);
    state.console->PrintLine(buffer);

    state.sub_port_counters[sub_port] += static_cast<double>(frame.size());
  }
}

void SendOnTncPort(State& state, int port, std::string_view prefix) {
  std::string& buffer = state.output_buffer;
  buffer.assign(prefix);
  AppendMonitorLine(state.out_frame, buffer);
  state.console->PrintLine(buffer);
  if (state.ports[port] != nullptr) {
    buffer.push_back('\n');
    state.ports[port]->WriteLine(
        std::string_view(buffer).substr(prefix.size()));
  }
}

}  // namespace

void TransmitFrame(State& state) {
  if (state.port_mode[kPortA] == kKissMode) {
    SendOnKissPort(state, kPortA, kPortAMask, "OUTA:");
  }
  if (state.port_mode[kPortB] == kKissMode) {
    SendOnKissPort(state, kPortB, kPortBMask, "OUTB:");
  }
  if (state.port_mode[kPortA] == kTncMode)
    SendOnTncPort(state, kPortA, "SERA:");
  if (state.port_mode[kPortB] == kTncMode)
    SendOnTncPort(state, kPortB, "SERB:");
}

}  // namespace hopstone
