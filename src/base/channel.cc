// SPDX-License-Identifier: GPL-2.0-or-later
#include "base/channel.h"

namespace hopstone {

std::optional<Channel> ParseChannel(std::string_view text) {
  // The size test comes first, so text[0] and text[1] exist when they are read.
  if (text.size() < 3 || text.size() > 4 || text[1] != '/') return std::nullopt;
  int port = text[0] == 'A' ? kPortA : text[0] == 'B' ? kPortB : -1;
  if (port < 0) return std::nullopt;
  std::string_view digits = text.substr(2);
  // At most two digits are left here, so the sum below stays under 100. "A/07" fails on its
  // leading zero, while "A/0" passes.
  if (digits.find_first_not_of("0123456789") != std::string_view::npos ||
      (digits.size() == 2 && digits[0] == '0')) {
    return std::nullopt;
  }
  int sub_port = 0;
  for (char digit : digits) sub_port = sub_port * 10 + (digit - '0');
  // "A/16" gets past the digit checks and is refused here.
  if (sub_port >= kSubPorts) return std::nullopt;
  return Channel{port, sub_port};
}

std::string ChannelText(Channel channel) {
  std::string text(1, PortLetter(channel.port));
  text.push_back('/');
  text.append(std::to_string(channel.sub_port));
  return text;
}

const PortKindDefinition& PortKindOf(std::string_view device) {
  // The first match wins, so the row with the empty prefix must stay last: placed earlier, it
  // would take "tcp:" texts too.
  for (const PortKindDefinition& kind : kPortKinds) {
    if (device.starts_with(kind.prefix)) return kind;
  }
  return kPortKinds.back();
}

const PortKindDefinition& DefinitionOf(PortKind kind) {
  for (const PortKindDefinition& definition : kPortKinds) {
    if (definition.kind == kind) return definition;
  }
  return kPortKinds.back();
}

}  // namespace hopstone
