#include "serial/transmit.h"

#include <string_view>

#include "ax25/monitor_line.h"
#include "serial/kiss.h"

namespace hopstone {
namespace {

// The console line is the prefix and the monitor line; all prefixes have
// this length.
constexpr size_t kPrefixLength = 5;
constexpr std::array<std::string_view, kPorts> kOutPrefixes = {"OUTA:",
                                                               "OUTB:"};
constexpr std::array<std::string_view, kPorts> kTncPrefixes = {"SERA:",
                                                               "SERB:"};

}  // namespace

void PortTransmitter::RenderLine(std::string_view prefix) {
  line_.assign(prefix);
  AppendMonitorLine(frame_, line_);
}

ChannelSet PortTransmitter::Transmit(State& state, std::string_view frame,
                                     const ChannelList& targets) {
  frame_.assign(frame);
  ChannelSet sent;
  // After the KISS ports line_ holds the monitor line of the frame as it
  // left last, which is what the TNC-mode ports get.
  for (Channel channel : targets) {
    if (!ChannelSends(state, channel)) continue;
    if (frame_.size() < 2) frame_.resize(2);
    frame_[0] = kFend;
    frame_[1] = KissCommandByte(channel.sub_port);
    if (ByteChannel* port = state.ports[channel.port]) {
      wire_.clear();
      AppendKissEncoded(frame_, wire_);
      AppendKissFrameEnd(*port, wire_);
      port->WriteFrame(wire_, channel.sub_port);
    }
    RenderLine(kOutPrefixes[channel.port]);
    state.console->PrintLine(line_);
    state.sub_port_counters[channel.sub_port] +=
        static_cast<double>(frame_.size());
    state.statistics.Count(channel.port, channel.sub_port, Counter::kSent);
    sent.Add(channel);
  }
  bool tnc_a = state.port_mode[kPortA] == kTncMode;
  bool tnc_b = state.port_mode[kPortB] == kTncMode;
  if (!tnc_a && !tnc_b) return sent;
  if (sent.empty()) RenderLine(kTncPrefixes[kPortA]);
  for (int port : {kPortA, kPortB}) {
    if (state.port_mode[port] != kTncMode) continue;
    line_.replace(0, kPrefixLength, kTncPrefixes[port]);
    state.console->PrintLine(line_);
  }
  WriteToTncPorts(state, std::string_view(line_).substr(kPrefixLength),
                  MonitorInformationSize(frame_));
  return sent;
}

}  // namespace hopstone
