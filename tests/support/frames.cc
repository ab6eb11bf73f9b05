// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/frames.h"

#include "ax25/address.h"
#include "serial/kiss.h"

namespace hopstone {

// Builds AX.25 frames from callsign text. UiFrame strings together the addresses made by Address
// and Path and hands them to HeldFrame, which adds the framing bytes; OnWire turns that unescaped
// result into what travels on a port. One address must end the address field with the extension
// bit: the source when the path is empty, otherwise the last path entry. Address takes a trailing
// star off before encoding and then sets its flags in the seventh byte.
std::string Address(std::string_view text, bool last) {
  bool repeated = !text.empty() && text.back() == '*';
  if (repeated) text.remove_suffix(1);
  std::string address = EncodeCallsign(text);
  if (repeated) address[6] = static_cast<char>(address[6] | kRepeatedBit);
  if (last) address[6] = static_cast<char>(address[6] | kExtensionBit);
  return address;
}

std::string JoinPath(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) {
    if (!text.empty()) text += ',';
    text += entry;
  }
  return text;
}

std::string Path(const std::vector<std::string>& entries) {
  std::string field;
  for (size_t i = 0; i < entries.size(); ++i) {
    field += Address(entries[i], i + 1 == entries.size());
  }
  return field;
}

std::string HeldFrame(char command, std::string_view addresses,
                      std::string_view information,
                      std::string_view control_pid) {
  std::string frame;
  // Two bytes for the opening C0 and the command, one for the closing C0.
  frame.reserve(2 + addresses.size() + control_pid.size() + information.size() +
                1);
  frame.push_back(kFend);
  frame.push_back(command);
  frame += addresses;
  frame += control_pid;
  frame += information;
  frame.push_back(kFend);
  return frame;
}

std::string UiFrame(std::string_view source, std::string_view destination,
                    const std::vector<std::string>& path,
                    std::string_view information, char command,
                    std::string_view control_pid) {
  return HeldFrame(
      command,
      Address(destination) + Address(source, path.empty()) + Path(path),
      information, control_pid);
}

std::string OnWire(std::string_view held) { return KissEncode(held) + "\r"; }

}  // namespace hopstone
