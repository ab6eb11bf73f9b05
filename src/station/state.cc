// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/state.h"

#include <algorithm>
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
  SendingChannelsKept& kept = state.sending_channels;
  if (kept.stamp != state.config.Stamp() || kept.port_mode != state.port_mode) {
    kept.channels = WorkOutSendingChannels(state);
    kept.stamp = state.config.Stamp();
    kept.port_mode = state.port_mode;
  }
  return kept.channels;
}

ChannelList WorkOutSendingChannels(const State& state) {
  ChannelList channels;
  for (int port : {kPortA, kPortB}) {
    if (state.port_mode[port] != kKissMode) continue;
    std::string_view mask = state.config.Value(kPortMaskSlots[port]);
    int sub_ports = static_cast<int>(std::min<size_t>(mask.size(), kSubPorts));
    for (int sub_port = 0; sub_port < sub_ports; ++sub_port) {
      if (SubPortSends(mask, sub_port)) channels.Add({port, sub_port});
    }
  }
  return channels;
}

namespace {

// Whether a byte of the text is below 1C, eight bytes at a time: a byte
// below 1C is the one whose subtraction of 1C borrows from its high bit
// while that bit was clear.
bool HasControlByte(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word - kOnes * 0x1C) & ~word & kHighBits) return true;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x1C) return true;
  }
  return false;
}

}  // namespace

void WriteToTncPorts(State& state, std::string_view line, size_t information) {
  constexpr std::string_view kEnding = "\n\r";
  auto takes = [&state](int port) {
    return state.port_mode[port] == kTncMode && state.ports[port] != nullptr;
  };
  if (!takes(kPortA) && !takes(kPortB)) return;
  // Lines of usual length are put together on the stack, without an
  // allocation.
  char small[512];
  std::string large;
  char* text = small;
  if (line.size() + kEnding.size() > sizeof small) {
    large.resize(line.size() + kEnding.size());
    text = large.data();
  }
  // The information ends at its first CR or LF: what follows could pass for
  // a frame heard from another station.
  const size_t start = line.size() - std::min(information, line.size());
  const std::string_view information_part = line.substr(start);
  size_t cut =
      std::min(information_part.find('\r'), information_part.find('\n'));
  if (cut != std::string_view::npos) line = line.substr(0, start + cut);
  // The control bytes a terminal would obey are shown as '.'; 1C and above
  // stay, Mic-E positions use them. Most lines have none, and are copied as
  // they are.
  std::memcpy(text, line.data(), line.size());
  if (HasControlByte(line)) {
    for (size_t i = 0; i < line.size(); ++i) {
      if (static_cast<unsigned char>(line[i]) < 0x1C) text[i] = '.';
    }
  }
  std::memcpy(text + line.size(), kEnding.data(), kEnding.size());
  std::string_view written(text, line.size() + kEnding.size());
  for (int port : {kPortA, kPortB}) {
    if (takes(port)) state.ports[port]->Write(written);
  }
}

}  // namespace hopstone
