#include "serial/transmit.h"

#include <string_view>

#include "ax25/monitor_line.h"
#include "serial/kiss.h"

namespace hopstone {
namespace {

// The console line is the prefix and the monitor line; all prefixes have
// this length.
constexpr size_t kPrefixLength = 5;

}  // namespace

bool SubPortSends(std::string_view mask, int sub_port) {
  return static_cast<size_t>(sub_port) < mask.size() &&
         static_cast<unsigned char>(mask[sub_port]) > '1';
}

void PortTransmitter::RenderLine(State& state, std::string_view prefix) {
  line_.assign(prefix);
  AppendMonitorLine(state.out_frame, line_);
}

bool PortTransmitter::SendOnKissPort(State& state, int port, int mask_slot,
                                     std::string_view prefix) {
  std::string_view mask = state.config.Value(mask_slot);
  bool sent = false;
  for (int sub_port = 0; sub_port < kSubPorts; ++sub_port) {
    if (!SubPortSends(mask, sub_port)) continue;
    SendCopy(state, port, sub_port, prefix);
    sent = true;
  }
  return sent;
}

void PortTransmitter::SendCopy(State& state, int port, int sub_port,
                               std::string_view prefix) {
  std::string& frame = state.out_frame;
  if (frame.size() < 2) frame.resize(2);
  frame[0] = kFend;
  frame[1] = static_cast<char>(sub_port << 4);
  if (ByteChannel* channel = state.ports[port]) {
    wire_.clear();
    AppendKissEncoded(frame, wire_);
    AppendKissFrameEnd(*channel, wire_);
    channel->Write(wire_);
  }
  RenderLine(state, prefix);
  state.console->PrintLine(line_);
  state.sub_port_counters[sub_port] += static_cast<double>(frame.size());
  state.statistics.Count(port, sub_port, Counter::kSent);
  state.sent_on[port] |= static_cast<uint16_t>(1u << sub_port);
}

void PortTransmitter::TransmitOn(State& state, int port, int sub_port) {
  state.sent_on = {};
  if (state.port_mode[port] == kKissMode) {
    SendCopy(state, port, sub_port, port == kPortA ? "OUTA:" : "OUTB:");
    return;
  }
  if (state.port_mode[port] != kTncMode) return;
  RenderLine(state, port == kPortA ? "SERA:" : "SERB:");
  state.console->PrintLine(line_);
  if (ByteChannel* channel = state.ports[port]) {
    std::string text = line_.substr(kPrefixLength);
    text.append("\n\r");
    channel->Write(text);
  }
}

void PortTransmitter::Transmit(State& state) {
  // After the KISS ports line_ holds the monitor line of out_frame as they
  // left it, which is what the TNC-mode ports get.
  bool rendered = false;
  state.sent_on = {};
  if (state.port_mode[kPortA] == kKissMode) {
    rendered |= SendOnKissPort(state, kPortA, kPortAMask, "OUTA:");
  }
  if (state.port_mode[kPortB] == kKissMode) {
    rendered |= SendOnKissPort(state, kPortB, kPortBMask, "OUTB:");
  }
  bool tnc_a = state.port_mode[kPortA] == kTncMode;
  bool tnc_b = state.port_mode[kPortB] == kTncMode;
  if (!tnc_a && !tnc_b) return;
  if (!rendered) RenderLine(state, "SERA:");
  if (tnc_a) {
    line_.replace(0, kPrefixLength, "SERA:");
    state.console->PrintLine(line_);
  }
  if (tnc_b) {
    line_.replace(0, kPrefixLength, "SERB:");
    state.console->PrintLine(line_);
  }
  WriteToTncPorts(state, std::string_view(line_).substr(kPrefixLength));
}

void TransmitFrame(State& state) {
  PortTransmitter transmitter;
  transmitter.Transmit(state);
}

}  // namespace hopstone
