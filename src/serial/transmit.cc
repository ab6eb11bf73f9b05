#include "serial/transmit.h"

#include <string_view>

#include "ax25/monitor_line.h"
#include "serial/kiss.h"

namespace hopstone {
namespace {

// The console line is the prefix and the monitor line; all prefixes have
// this length.
constexpr size_t kPrefixLength = 5;

bool SubPortSends(std::string_view mask, int sub_port) {
  return static_cast<size_t>(sub_port) < mask.size() &&
         static_cast<unsigned char>(mask[sub_port]) > '1';
}

// Renders the monitor line of out_frame behind the prefix in line_buffer.
void RenderLine(State& state, std::string_view prefix) {
  state.line_buffer.assign(prefix);
  AppendMonitorLine(state.out_frame, state.line_buffer);
}

// Sends on every sending sub-port of a KISS port; returns true when it sent.
bool SendOnKissPort(State& state, int port, int mask_slot,
                    std::string_view prefix) {
  std::string_view mask = state.config.Value(mask_slot);
  std::string& frame = state.out_frame;
  std::string& wire = state.wire_buffer;
  bool sent = false;
  for (int sub_port = 0; sub_port < kSubPorts; ++sub_port) {
    if (!SubPortSends(mask, sub_port)) continue;
    if (frame.size() < 2) frame.resize(2);
    frame[0] = kFend;
    frame[1] = static_cast<char>(sub_port << 4);

    if (ByteChannel* channel = state.ports[port]) {
      wire.clear();
      AppendKissEncoded(frame, wire);
      if (channel->EndsKissFramesWithCr()) wire.push_back('\r');
      channel->Write(wire);
    }
    RenderLine(state, prefix);
    state.console->PrintLine(state.line_buffer);
    state.sub_port_counters[sub_port] += static_cast<double>(frame.size());
    sent = true;
  }
  return sent;
}

// line_buffer holds a prefix and the monitor line of out_frame as it is now.
void SendOnTncPort(State& state, int port, std::string_view prefix) {
  std::string& line = state.line_buffer;
  line.replace(0, kPrefixLength, prefix);
  state.console->PrintLine(line);
  if (state.ports[port] != nullptr) {
    line.push_back('\n');
    state.ports[port]->WriteLine(std::string_view(line).substr(kPrefixLength));
    line.pop_back();
  }
}

}  // namespace

void TransmitFrame(State& state) {
  // After the KISS ports line_buffer holds the monitor line of out_frame as
  // they left it, which is what the TNC-mode ports get.
  bool rendered = false;
  if (state.port_mode[kPortA] == kKissMode) {
    rendered |= SendOnKissPort(state, kPortA, kPortAMask, "OUTA:");
  }
  if (state.port_mode[kPortB] == kKissMode) {
    rendered |= SendOnKissPort(state, kPortB, kPortBMask, "OUTB:");
  }
  bool tnc_a = state.port_mode[kPortA] == kTncMode;
  bool tnc_b = state.port_mode[kPortB] == kTncMode;
  if (!rendered && (tnc_a || tnc_b)) RenderLine(state, "SERA:");
  if (tnc_a) SendOnTncPort(state, kPortA, "SERA:");
  if (tnc_b) SendOnTncPort(state, kPortB, "SERB:");
}

}  // namespace hopstone
