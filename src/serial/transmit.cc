// SPDX-License-Identifier: GPL-2.0-or-later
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
  information_ = AppendMonitorLine(sending_, line_);
}

ChannelSet PortTransmitter::Transmit(State& state, std::string_view frame,
                                     const ChannelList& targets) {
  sending_ = frame;
  ChannelSet sent;
  // After the KISS ports line_ holds the monitor line of the frame as it
  // left last, which is what the TNC-mode ports get.
  for (Channel channel : targets) {
    if (!ChannelSends(state, channel)) continue;
    const char command = KissCommandByte(channel.sub_port);
    if (sending_.size() < 2 || sending_[0] != kFend || sending_[1] != command) {
      // A frame heard on another sub-port goes out with this one's.
      if (sending_.data() != frame_.data()) frame_.assign(frame);
      if (frame_.size() < 2) frame_.resize(2);
      frame_[0] = kFend;
      frame_[1] = command;
      sending_ = frame_;
    }
    if (ByteChannel* port = state.ports[channel.port]) {
      // Encoded straight into the port's queue where it has one.
      std::string* queue = port->FrameBuffer();
      std::string& out = queue != nullptr ? *queue : wire_;
      if (queue == nullptr) wire_.clear();
      AppendKissEncoded(sending_, out);
      AppendKissFrameEnd(*port, out);
      if (queue != nullptr) {
        port->FrameBuilt(channel.sub_port);
      } else {
        port->WriteFrame(wire_, channel.sub_port);
      }
    }
    RenderLine(kOutPrefixes[channel.port]);
    state.console->PrintLine(line_);
    state.sub_port_counters[channel.sub_port] +=
        static_cast<double>(sending_.size());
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
                  information_);
  return sent;
}

}  // namespace hopstone
