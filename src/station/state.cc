#include "station/state.h"

#include <cstring>

namespace hopstone {

bool SubPortSends(std::string_view mask, int sub_port) {
  return static_cast<size_t>(sub_port) < mask.size() &&
         static_cast<unsigned char>(mask[sub_port]) > '1';
}

bool ChannelSends(const State& state, Channel channel) {
  if (state.port_mode[channel.port] != kKissMode) return false;
  return SubPortSends(state.config.Value(kPortMaskSlots[channel.port]),
                      channel.sub_port);
}

ChannelSet TransmitOnEveryChannel(State& state, std::string_view frame) {
  return state.transmitter->Transmit(state, frame, SendingChannels(state));
}

ChannelList SendingChannels(const State& state) {
  ChannelList channels;
  for (int index = 0; index < kChannels; ++index) {
    Channel channel = Channel::OfIndex(index);
    if (ChannelSends(state, channel)) channels.Add(channel);
  }
  return channels;
}

void WriteToTncPorts(State& state, std::string_view line) {
  constexpr std::string_view kEnding = "\n\r";
  // Lines of usual length are put together on the stack, without an
  // allocation.
  char small[512];
  std::string large;
  std::string_view text;
  if (line.size() + kEnding.size() <= sizeof small) {
    std::memcpy(small, line.data(), line.size());
    std::memcpy(small + line.size(), kEnding.data(), kEnding.size());
    text = std::string_view(small, line.size() + kEnding.size());
  } else {
    large.reserve(line.size() + kEnding.size());
    large.append(line).append(kEnding);
    text = large;
  }
  for (int port : {kPortA, kPortB}) {
    if (state.port_mode[port] == kTncMode && state.ports[port] != nullptr) {
      state.ports[port]->Write(text);
    }
  }
}

}  // namespace hopstone
