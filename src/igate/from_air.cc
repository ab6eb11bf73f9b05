// SPDX-License-Identifier: GPL-2.0-or-later
#include "igate/from_air.h"

#include "ax25/address.h"
#include "ax25/frame_view.h"
#include "base/text.h"

namespace hopstone {
namespace {

// The call without its SSID and a repeated mark.
std::string_view BareCall(std::string_view call) {
  if (!call.empty() && call.back() == '*') call.remove_suffix(1);
  return call.substr(0, call.find('-'));
}

bool IsOwnCall(std::string_view call, const AirGating& gating) {
  if (!call.empty() && call.back() == '*') call.remove_suffix(1);
  std::string upper = UpperCase(call);
  for (const std::string& own : gating.own_calls) {
    if (own == upper) return true;
  }
  return false;
}

// The information field up to its first CR or LF.
std::string_view CutAtLineEnd(std::string_view info) {
  return info.substr(0, info.find_first_of("\r\n"));
}

// A call of a third-party header: letters, digits and "-", one to nine.
bool IsHeaderCall(std::string_view call) {
  if (call.empty() || call.size() > 9) return false;
  for (char c : call) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Whether the call ("*" left aside) is a q construct (qAR, qAO, qAC, ...):
// the servers' own mark of who passed a packet on, which a packet from the
// air never carries; gated, it would name another iGate as the one that
// heard it.
bool IsQConstruct(std::string_view call) {
  if (!call.empty() && call.back() == '*') call.remove_suffix(1);
  return call.size() == 3 && call[0] == 'q' && call[1] == 'A';
}

std::string QConstruct(const AirGating& gating) {
  return std::string(gating.two_way ? ",qAR," : ",qAO,") + gating.login;
}

// A third-party packet's inner text `SRC>DST,PATH:info`: checked and, when
// it may go, its line.
std::optional<NotGated> GateInner(std::string_view packet,
                                  const AirGating& gating, int depth,
                                  std::string& line) {
  size_t colon = packet.find(':');
  if (colon == std::string_view::npos) return NotGated::kThirdParty;
  std::string_view header = packet.substr(0, colon);
  std::string_view info = packet.substr(colon + 1);
  size_t arrow = header.find('>');
  if (arrow == std::string_view::npos) return NotGated::kThirdParty;
  std::string_view source = header.substr(0, arrow);
  if (!IsHeaderCall(source)) return NotGated::kThirdParty;
  std::string_view rest = header.substr(arrow + 1);
  bool first = true;
  for (;;) {
    size_t comma = rest.find(',');
    std::string_view call = rest.substr(0, comma);
    std::string_view bare = call;
    if (!first && !bare.empty() && bare.back() == '*') bare.remove_suffix(1);
    if (!IsHeaderCall(bare)) return NotGated::kThirdParty;
    if (!first && (IsNoGateCall(call) || IsQConstruct(call))) {
      return NotGated::kPath;
    }
    first = false;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (IsOwnCall(source, gating)) return NotGated::kOwnCall;
  if (!info.empty() && info[0] == '?') return NotGated::kQuery;
  if (!info.empty() && info[0] == '}') {
    if (depth >= kMaxUnwrapping) return NotGated::kThirdParty;
    return GateInner(info.substr(1), gating, depth + 1, line);
  }
  line.assign(header);
  line.append(QConstruct(gating));
  line.push_back(':');
  line.append(info);
  if (line.size() > kMaxServerLine) return NotGated::kTooLong;
  return std::nullopt;
}

}  // namespace

std::string_view NotGatedText(NotGated reason) {
  switch (reason) {
    case NotGated::kPath:
      return "a digipeater is TCPIP, TCPXX, NOGATE, RFONLY or a q construct";
    case NotGated::kOwnCall:
      return "the source is one of the station's own calls";
    case NotGated::kQuery:
      return "a general query";
    case NotGated::kThirdParty:
      return "a third-party packet that cannot be unwrapped";
    case NotGated::kTooLong:
      return "the line would be longer than 510 bytes";
    case NotGated::kMalformed:
      return "an address is no call of letters and digits";
  }
  return "";
}

bool IsNoGateCall(std::string_view call) {
  std::string bare = UpperCase(BareCall(call));
  return bare == "TCPIP" || bare == "TCPXX" || bare == "NOGATE" ||
         bare == "RFONLY";
}

std::optional<NotGated> GateFromAir(std::string_view frame,
                                    const AirGating& gating,
                                    std::string& line) {
  line.clear();
  FrameView view(frame);
  FrameView::Digipeaters walk = view.WalkDigipeaters();
  std::optional<size_t> end = view.AddressFieldEnd();
  size_t info_start = end ? *end + kControlPid.size() : std::string_view::npos;
  if (!walk.complete || frame.substr(*end, 2) != kControlPid ||
      info_start >= frame.size()) {
    return NotGated::kMalformed;
  }
  std::string_view info =
      CutAtLineEnd(frame.substr(info_start, frame.size() - 1 - info_start));
  // Every address must read as a call: a byte that is none could pass for
  // the separators of the line's header.
  for (size_t i = 0; i < 2 + walk.count; ++i) {
    if (!IsHeaderCall(AddressToMonitorText(view.Address(i)))) {
      return NotGated::kMalformed;
    }
  }
  size_t last_repeated = 0;
  for (size_t i = 2; i < 2 + walk.count; ++i) {
    std::string call = AddressToMonitorText(view.Address(i));
    if (IsNoGateCall(call) || IsQConstruct(call)) return NotGated::kPath;
    if (view.Repeated(i)) last_repeated = i;
  }
  std::string source = AddressToMonitorText(view.Address(1));
  if (IsOwnCall(source, gating)) return NotGated::kOwnCall;
  if (!info.empty() && info[0] == '?') return NotGated::kQuery;
  if (!info.empty() && info[0] == '}') {
    return GateInner(info.substr(1), gating, 1, line);
  }
  line.append(source);
  line.push_back('>');
  line.append(AddressToMonitorText(view.Address(0)));
  for (size_t i = 2; i < 2 + walk.count; ++i) {
    line.push_back(',');
    line.append(AddressToMonitorText(view.Address(i)));
    if (i == last_repeated) line.push_back('*');
  }
  line.append(QConstruct(gating));
  line.push_back(':');
  line.append(info);
  if (line.size() > kMaxServerLine) return NotGated::kTooLong;
  return std::nullopt;
}

}  // namespace hopstone
