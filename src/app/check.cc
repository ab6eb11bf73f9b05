// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/check.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "ax25/address.h"
#include "ax25/monitor_line.h"
#include "base/failure.h"
#include "base/number_text.h"
#include "base/text.h"
#include "config/config_lint.h"
#include "console/fatal_report.h"
#include "digi/routing.h"
#include "igate/igate.h"
#include "platform/tcp_port.h"
#include "serial/ports.h"
#include "station/module_id.h"

namespace hopstone {
namespace {

// The directional slots in SSID order, from 8, with the direction each is
// named for.
constexpr std::string_view kDirections[] = {
    "north",      "south",      "east",      "west",
    "north-west", "south-west", "east-west", "west-west"};

// The keys of the channels, whose table the check shows when one is given.
constexpr int kRoutingSlots[] = {kRoutes, kCalls, kRateLimit, kSrcRateLimit};

// A slot is unset in either of two forms: it is too short to hold one encoded address, or it
// begins with the blank callsign. In the second case the bytes after the callsign are not looked
// at.
bool IsUnset(std::string_view address) {
  return address.size() < kAddressLength ||
         address.substr(0, kBlankCallsign.size()) == kBlankCallsign;
}

// The text starts at a fixed column: "port A" takes 2 + 6 characters and gets 11 blanks to make
// 19. The resize would also cut a subject of more than 17 characters, so new subjects have to stay
// shorter than that. An empty subject gives 19 blanks, which lines up a further line under the one
// before it.
void AddLine(std::string& out, std::string_view subject,
             std::string_view text) {
  std::string line = "  " + std::string(subject);
  line.resize(19, ' ');
  out += line;
  out += text;
  out.push_back('\n');
}

// The alias is stored as an encoded address, so it is turned into text and cut at the hyphen: one
// shown as WIDE-2 is reported as "WIDEn-N". Without a hyphen, find gives npos and substr keeps the
// whole text.
std::string HopAliasText(const State& state, int slot, bool flood) {
  const std::string& alias = state.config.Value(slot);
  if (IsUnset(alias)) return "none";
  std::string letters = AddressToMonitorText(alias);
  letters = letters.substr(0, letters.find('-'));
  std::string text = letters + "n-N: one hop counted down, ";
  text += flood ? "the own call in place of the previous repeater"
                : "every repeater kept in the path";
  // A max_hops of 0 means no limit, and then the clause about trapping is left out.
  if (state.policy.max_hops > 0) {
    text += "; more than " + std::to_string(state.policy.max_hops) +
            " hops (MAXHOPS) trapped here";
  }
  return text;
}

// Describes one port from its mode and the serial port its slot names. The check for kNotOpen has
// to come first, as the lines after it count on the slot holding a port digit.
std::string PortText(const OffAirStation& station, int port) {
  const State& state = station.state;
  if (state.port_mode[port] == kNotOpen) return "not used";
  int com_slot = port == kPortA ? kComPortA : kComPortB;
  int mask_slot = port == kPortA ? kPortAMask : kPortBMask;
  // The slot holds the serial port as text and its first character is the digit: "2" gives 2.
  int com = state.config.Value(com_slot)[0] - '0';
  const std::string& device = station.opener.device(com);
  std::string text = "serial port " + std::to_string(com) + " (" + device;
  // The speed is shown only for a device that uses one.
  if (station.opener.UsesSpeed(com)) {
    text += ", " + std::to_string(station.opener.speed(com)) + " baud";
  }
  text += "), ";
  if (state.port_mode[port] == kTncMode) {
    return text + "TNC mode: monitor text out, typed lines sent as frames";
  }
  std::string sub_ports;
  for (int k = 0; k < kSubPorts; ++k) {
    // The mask decides which sub-ports send: with 0 and 3 enabled the list becomes "0, 3". If none
    // is enabled the list stays empty, and the port is reported as receive only.
    if (!SubPortSends(state.config.Value(mask_slot), k)) continue;
    sub_ports += (sub_ports.empty() ? "" : ", ") + std::to_string(k);
  }
  text += "KISS mode, ";
  return text + (sub_ports.empty() ? "sends on no sub-port (receive only)"
                                   : "sends on KISS sub-port " + sub_ports);
}

// The text of a callsign as the file gives it, as the station would show it
// if nothing changed: blanks around it and an SSID 0 do not count.
std::string PlainCall(std::string_view call) {
  std::string text(Trim(call));
  // More than two characters are required so that a bare "-0" is not cut down to nothing.
  // "N0CALL-0" becomes "N0CALL", while "N0CALL-10" ends in "10" and is kept whole.
  if (text.size() > 2 && text.substr(text.size() - 2) == "-0") {
    text.resize(text.size() - 2);
  }
  return text;
}

// Brings a comma-separated path to the form the station shows, one entry at a time: "RELAY,
// WIDE-0" becomes "RELAY,WIDE". Case is left alone, so a call in the wrong case still differs from
// the converted one.
std::string PlainPath(std::string_view path) {
  std::string text;
  for (size_t start = 0; start <= path.size();) {
    // For the last entry find gives npos, and min turns that into the end of the path. The next
    // start is then size + 1, which ends the loop.
    size_t comma = std::min(path.find(',', start), path.size());
    if (!text.empty()) text.push_back(',');
    text += PlainCall(path.substr(start, comma - start));
    start = comma + 1;
  }
  return text;
}

// The SSID is ignored, so "N0CALL-12" counts as a placeholder too. The comparison is by exact
// case, and the caller passes the text of the converted address.
bool IsPlaceholderCall(std::string_view call) {
  std::string_view base = call.substr(0, call.find('-'));
  return base == "NOCLUE" || base == "N0CALL" || base == "NOCALL";
}

// The warnings of a station that has started up: the values that the
// conversion changed, with what they became, and the settings it should not
// go on the air with. `given` holds the values as the file gives them.
void AddStationWarnings(const State& state, const ConfigTable& given,
                        ConfigLint& lint) {
  auto warn = [&](int slot, const std::string& text) {
    int line = slot < 0 ? 0 : lint.line_of[static_cast<size_t>(slot)];
    lint.warnings.push_back({line, text});
  };
  auto key = [](int slot) { return std::string(kConfigKeyNames[slot]); };
  const ConfigTable& config = state.config;
  for (int slot = 0; slot < kConfigSlots; ++slot) {
    if (lint.line_of[static_cast<size_t>(slot)] == 0) continue;
    SlotKind kind = KindOfSlot(slot);
    const std::string& value = given.Value(slot);
    std::string became;
    std::string as_given;
    // Both sides are brought to the same plain form before they are compared, so that only a real
    // change is reported: "N0CALL-0" in the file and N0CALL on the air count as equal.
    if (kind == SlotKind::kCallsign) {
      became = AddressToMonitorText(config.Value(slot));
      as_given = PlainCall(value);
    } else if (kind == SlotKind::kPath) {
      // The beacon path's slot holds the whole identification by now; the
      // path is that of the station's own frames.
      std::string_view field = config.Value(slot);
      if (slot == kBeaconPath) {
        constexpr size_t kBefore = 2 + 2 * kAddressLength;  // C0 00, two calls
        // What is left between the two calls and the last two bytes of the header is the path.
        // With 7-byte addresses, 2 + 14 = 16 bytes go from the front, so a 32-byte header leaves
        // 32 - 16 - 2 = 14 bytes, which is two path addresses.
        field = state.own_frame_header;
        field = field.substr(kBefore, field.size() - kBefore - 2);
      }
      // An empty path is a plain way to ask for none, so it gives no warning.
      if (Trim(value).empty()) continue;
      became = FieldToMonitorText(field);
      as_given = PlainPath(value);
    } else if (kind == SlotKind::kHopAlias) {
      // Only the letters of a hop alias are compared. Both sides are cut at the hyphen, so
      // "WIDE-7" in the file is treated as "WIDE", and an alias that the conversion left unset
      // becomes an empty text, reported as "nothing".
      became = IsUnset(config.Value(slot))
                   ? ""
                   : AddressToMonitorText(config.Value(slot));
      became = became.substr(0, became.find('-'));
      as_given = PlainCall(value);
      as_given = as_given.substr(0, as_given.find('-'));
    } else {
      continue;
    }
    // An empty MYCALL gets a warning of its own in place of the general one, which would only
    // quote an empty value.
    if (slot == kMyCall && Trim(value).empty()) {
      warn(slot, "MYCALL is empty: the station would send from a blank call");
      continue;
    }
    if (as_given == became) continue;
    warn(slot, key(slot) + " \"" + std::string(Trim(value)) +
                   "\" goes on the air as " +
                   (became.empty() ? std::string("nothing") : became));
  }
  std::string call = AddressToMonitorText(config.Value(kMyCall));
  // The two cases exclude each other: a default call gives only the "not set" warning, even when
  // it is one of the placeholder names. The call shown is the converted one, so it is what would
  // really be sent.
  if (lint.line_of[kMyCall] == 0) {
    warn(-1, "MYCALL is not set: the station would go on the air as " + call +
                 ", which is no station's call");
  } else if (IsPlaceholderCall(call)) {
    warn(kMyCall, "MYCALL " + call +
                      " is a placeholder, no station's call: give your own");
  }
  // Both settings switch a function off at 0, and the warning tells three cases apart: a key that
  // is not in the file, reported for the file as a whole, a key given without a value, and a key
  // given as 0.
  for (auto [slot, what] :
       {std::pair{kHold,
                  "no duplicate check: every copy of a packet heard "
                  "again is repeated again"},
        std::pair{kBeaconInterval, "the station never identifies itself"}}) {
    if (ReadNumber(config.Value(slot)) > 0) continue;
    if (lint.line_of[static_cast<size_t>(slot)] == 0) {
      warn(-1, key(slot) + " is not set: " + what);
    } else {
      warn(slot, key(slot) + " " +
                     (Trim(given.Value(slot)).empty() ? "is empty" : "is 0") +
                     ": " + what);
    }
  }
  // What the example stations advise against together.
  if (state.policy.viscous_seconds > 0 && !state.policy.direct_only) {
    warn(kViscous,
         "VISCOUS without DIRECTONLY ON: a fill-in station holds only what "
         "it hears directly; without it, frames that other stations have "
         "repeated are held and repeated once more");
  }
  // Both aliases have to be unset for this warning, because either one alone gives the limit
  // something to act on.
  if (state.policy.max_hops > 0 && IsUnset(config.Value(kUiFlood)) &&
      IsUnset(config.Value(kUiTrace))) {
    warn(kMaxHops,
         "MAXHOPS without UIFLOOD or UITRACE does nothing: it limits the "
         "requests of the flood and trace aliases");
  }
}

// "A/1 as N0CALL-12".
std::string ChannelAsCall(const State& state, Channel channel) {
  return ChannelText(channel) + " as " +
         AddressToMonitorText(ChannelCall(state, channel));
}

// Example: a limit of 1 per minute with a burst of 3 reads "at most 1 frame a minute, in bursts of
// 3".
std::string LimitText(const RateLimit& limit) {
  return "at most " + std::to_string(limit.per_minute) +
         (limit.per_minute == 1 ? " frame" : " frames") +
         " a minute, in bursts of " + std::to_string(limit.burst);
}

// The routing table: for each channel that sends or has a rule, where what
// it hears goes and the call on each channel; the rate limits.
void AddRouting(const State& state, std::string& out) {
  const Routing& routing = state.routing;
  // The list starts with the channels that send and gains those that have a route. A channel that
  // qualifies both ways still gets one line, because the loop that prints goes by channel index
  // and only asks whether the list contains it.
  ChannelList shown = SendingChannels(state);
  for (int index = 0; index < kChannels; ++index) {
    Channel channel = Channel::OfIndex(index);
    if (!routing.routes[static_cast<size_t>(index)].empty()) {
      shown.Add(channel);
    }
  }
  // The label goes on the first line printed and is blanked after that, so the lines that follow
  // are indented under it.
  const char* subject = "routes";
  for (int index = 0; index < kChannels; ++index) {
    Channel channel = Channel::OfIndex(index);
    if (!shown.Contains(channel)) continue;
    std::string text = ChannelAsCall(state, channel);
    ChannelList targets = TargetsOf(state, channel);
    // A channel that sends can still have no targets for what it hears, and is then shown as
    // receive-only.
    if (targets.empty()) {
      text += ": receive-only";
    } else {
      text += " -> ";
      for (size_t i = 0; i < targets.size(); ++i) {
        if (i > 0) text += ", ";
        text += ChannelAsCall(state, targets[i]);
      }
    }
    AddLine(out, subject, text);
    subject = "";
  }
  // If no channel was printed above, subject still holds "routes", so this line carries the label
  // itself.
  if (routing.routed) {
    AddLine(out, subject, "every other channel: receive-only");
  }
  subject = "rate limits";
  for (int index = 0; index < kChannels; ++index) {
    const std::optional<RateLimit>& limit =
        routing.channel_limits[static_cast<size_t>(index)];
    if (!limit) continue;
    AddLine(out, subject,
            ChannelText(Channel::OfIndex(index)) + ": " + LimitText(*limit));
    subject = "";
  }
  // This limit is not tied to a channel, so it comes after the loop. It carries the "rate limits"
  // label when no channel has a limit of its own.
  if (routing.source_limit) {
    AddLine(
        out, subject,
        "each source, over all channels: " + LimitText(*routing.source_limit));
  }
}

// The channels of a receive mask, "A/0, A/1"; "every channel" for all.
std::string ChannelsText(const IgateSettings& settings) {
  // Each port has a 16-bit mask, one bit a sub-port. Only when both are full is the short form
  // used; one full port is still listed channel by channel.
  if (settings.receive[0] == 0xFFFF && settings.receive[1] == 0xFFFF) {
    return "every channel";
  }
  std::string text;
  for (int port : {kPortA, kPortB}) {
    for (int sub_port = 0; sub_port < kSubPorts; ++sub_port) {
      if (!settings.Receives(port, sub_port)) continue;
      if (!text.empty()) text += ", ";
      text += ChannelText({port, sub_port});
    }
  }
  return text;
}

void AddIgateLines(const State& state,
                   const std::optional<IgateSettings>& igate,
                   std::string& out) {
  if (!igate) {
    AddLine(out, "iGate", "none (IGSERVER not set)");
    return;
  }
  std::string login = "to " + igate->Server() + " as " + igate->login;
  // The passcode itself is not printed, only the mask text, so the summary can be shown to others
  // without giving it away. The value -1 is no secret and is named as it is.
  login += igate->passcode == -1
               ? ", passcode -1: logged in unverified, nothing uploaded"
               : ", passcode given (IGPASS " + std::string(kMaskedValue) + ")";
  if (!igate->filter.empty()) login += ", filter " + igate->filter;
  AddLine(out, "iGate", login);
  // The construct in the uploaded line depends on whether a transmit channel is set: qAR with one,
  // qAO without.
  AddLine(out, "iGate from air",
          "frames heard on " + ChannelsText(*igate) +
              " uploaded once the server verifies the login, as " +
              (igate->transmit ? "qAR" : "qAO"));
  if (!igate->transmit) {
    AddLine(out, "iGate to air", "none: receive-only (IGTX not set)");
    return;
  }
  std::string path = igate->transmit_path.empty()
                         ? "direct"
                         : "via " + FieldToMonitorText(igate->transmit_path);
  // The settings can name a channel that is unable to send. The path and limits are still shown
  // then, and the last clause says that nothing goes out.
  AddLine(out, "iGate to air",
          "messages for stations heard within the hour, and their senders' "
          "next position, on " +
              ChannelText(*igate->transmit) + ", " + path + ", at most " +
              std::to_string(igate->per_minute) + " a minute and " +
              std::to_string(igate->per_five_minutes) + " in 5 minutes" +
              (ChannelSends(state, *igate->transmit)
                   ? ""
                   : "; but " + ChannelText(*igate->transmit) +
                         " does not send (its port is not in KISS mode or its "
                         "sub-port mask leaves it out): nothing goes out"));
}

}  // namespace

// Reads the converted values of the started station rather than the file's text, so it must only
// be called after a start-up that went well. The order of the calls here is the order of the
// printed lines.
std::string StationSummary(const OffAirStation& station,
                           std::string_view file_name) {
  const State& state = station.state;
  const ConfigTable& config = state.config;
  std::string out =
      "WHAT THE STATION OF " + std::string(file_name) + " WILL DO\n";
  AddLine(out, "own call", AddressToMonitorText(config.Value(kMyCall)));
  std::string aliases;
  for (int slot : kSlotsOfKind<SlotKind::kCallsign>) {
    // MYCALL is of the same slot kind as the aliases and has its own line above, so it is left out
    // here.
    if (slot == kMyCall || IsUnset(config.Value(slot))) continue;
    if (!aliases.empty()) aliases += ", ";
    aliases += AddressToMonitorText(config.Value(slot));
  }
  AddLine(out, "own aliases",
          aliases.empty() ? "none" : aliases + ": replaced by the own call");
  AddLine(out, "flood alias", HopAliasText(state, kUiFlood, true));
  AddLine(out, "trace alias", HopAliasText(state, kUiTrace, false));
  bool any_direction = false;
  // The index ties three things together: the path slot, its SSID and its name in kDirections.
  // Counting from SSID 8, index 4 is SSID 12, "north-west". The two arrays have to keep the same
  // order and length.
  for (size_t i = 0; i < std::size(kDirectionalPathSlots); ++i) {
    int slot = kDirectionalPathSlots[i];
    if (IsUnset(config.Value(slot))) continue;
    AddLine(out, any_direction ? "" : "directional",
            "SSID " + std::to_string(kFirstDirectionalSsid + i) + " (" +
                std::string(config.KeyName(slot)) + ", " +
                std::string(kDirections[i]) + "): the path becomes " +
                FieldToMonitorText(config.Value(slot)));
    any_direction = true;
  }
  if (!any_direction) AddLine(out, "directional", "none");
  AddLine(out, "used-up alias",
          state.policy.mark_used ? "marked as repeated (MARKUSED ON)"
                                 : "left unmarked (MARKUSED OFF)");
  AddLine(out, "repeats",
          state.policy.direct_only
              ? "only frames heard directly, and any for the own call "
                "(DIRECTONLY ON)"
              : "frames heard directly or repeated before (DIRECTONLY OFF)");
  AddLine(out, "viscous delay",
          state.policy.viscous_seconds > 0
              ? std::to_string(state.policy.viscous_seconds) +
                    " s, dropped when another station repeats it meanwhile"
              : "none: frames go at once");
  const std::string& hold = config.Value(kHold);
  // Without HOLD there is no check. With it, the wording depends on the routing: duplicates are
  // counted either for each channel or for the station as a whole.
  AddLine(out, "duplicates",
          hold.empty() || hold == "0" ? "no check (HOLD not set)"
          : state.routing.PerChannel()
              ? "a packet sent on a channel is not sent there again within " +
                    hold + " s"
              : "a packet sent is not sent again within " + hold + " s");
  // The converted interval decides whether there is an identification, while the text shows the
  // file's own figure. The beacon path slot holds a complete frame after start-up, which is why it
  // can be rendered as a monitor line.
  if (state.beacon_interval > 0) {
    AddLine(out, "identification",
            "every " + config.Value(kBeaconInterval) + " s from midnight: " +
                RenderMonitorLine(config.Value(kBeaconPath)) +
                ", the activity and the time appended");
  } else {
    AddLine(out, "identification", "none (B not set)");
  }
  AddLine(out, "start-up frame", RenderMonitorLine(state.startup_frame));
  AddLine(out, "port A", PortText(station, kPortA));
  AddLine(out, "port B", PortText(station, kPortB));
  // The routing table is printed only if at least one of its keys is given, so a plain
  // configuration keeps a short summary.
  if (std::any_of(std::begin(kRoutingSlots), std::end(kRoutingSlots),
                  [&](int slot) { return config.Given(slot); })) {
    AddRouting(state, out);
  }
  AddIgateLines(state, station.igate, out);
  return out;
}

// Turns each way a start-up can fail into a result: StartUp returning false means the message
// about port A, and an exception means a numbered reason. No failure of reading or starting up
// passes on to the caller as an exception.
CheckResult StartOffAir(OffAirStation& station,
                        const std::function<std::string()>& read_config,
                        std::string_view file_name) {
  CheckResult result;
  int number = 0;
  std::string detail;
  try {
    // Set before read_config runs, since its call is evaluated ahead of StartUp. A file that
    // cannot be read is then reported under the reading stage; for later faults FatalReason uses
    // whatever stage the state names by that time.
    station.state.module_id = module_id::kReadConfig;
    if (!station.StartUp(read_config(), file_name)) {
      result.exit_status = 1;
      result.reason = std::string(kPortAMissingMessage);
    }
  } catch (...) {
    // CurrentFailure looks at the exception being handled, so it has to be called inside the catch
    // block. The reason is put together afterwards from the saved number and message.
    CaughtFailure caught = CurrentFailure();
    number = caught.number;
    detail = std::move(caught.message);
  }
  if (number != 0) {
    result.exit_status = 1;
    result.reason = FatalReason(station.state.module_id, number, detail);
  }
  // Runs after a fault as well, so the echo shows how far the start-up came.
  for (const std::string& line : station.console.lines) {
    result.out += line;
    result.out.push_back('\n');
  }
  return result;
}

CheckResult CheckConfiguration(const std::function<std::string()>& read_config,
                               std::string_view file_name,
                               const std::string& com1, const std::string& com2,
                               const DeviceCheck& device_check) {
  OffAirStation station(com1, com2);
  // The file is read once; a failure to read it is the start-up's.
  std::optional<std::string> text;
  CheckResult result = StartOffAir(
      station,
      [&] {
        // Keeps a copy for the lint. If read_config throws, text stays empty, and that is how the
        // code below knows there is nothing to lint.
        text = read_config();
        return *text;
      },
      file_name);
  if (!text) return result;
  // The lint needs only the text, so its warnings are given even when the start-up failed.
  ConfigLint lint = LintConfigText(*text);
  if (result.exit_status == 0) {
    // The start-up has converted its own table in place, so the text is read again into a fresh
    // one to get the values as written. The lines this second reading gives are dropped, so they
    // do not appear in the result.
    ConfigTable given;
    LineList ignored;
    ReadConfigText(*text, given, ignored);
    AddStationWarnings(station.state, given, lint);
  }
  // In the order of the lines, those of the file as a whole after them.
  std::stable_sort(lint.warnings.begin(), lint.warnings.end(),
                   [](const ConfigWarning& a, const ConfigWarning& b) {
                     return (a.line == 0 ? INT_MAX : a.line) <
                            (b.line == 0 ? INT_MAX : b.line);
                   });
  for (const ConfigWarning& warning : lint.warnings) {
    result.warnings.push_back(
        std::string(file_name) +
        (warning.line > 0 ? ":" + std::to_string(warning.line) : "") + ": " +
        warning.text);
  }
  if (result.exit_status == 0) {
    // The devices of the serial ports that the ports in use name.
    for (int port : {kPortA, kPortB}) {
      // Without a device_check, or for a port that is not open, there is no device to ask about.
      // The test also guards the digit read below, which needs a port that is in use.
      if (!device_check || station.state.port_mode[port] == kNotOpen) continue;
      int com = station.state.config.Value(port == kPortA ? kComPortA
                                                          : kComPortB)[0] -
                '0';
      const std::string& device = station.opener.device(com);
      if (PortKindOf(device).kind == PortKind::kTcp) continue;
      std::string problem = device_check(device);
      if (!problem.empty()) {
        // Added after the sort, so warnings about devices come after those about the file. They
        // leave the exit status at 0.
        result.warnings.push_back("--com" + std::to_string(com) + " " + device +
                                  ": " + problem);
      }
    }
  }
  if (result.exit_status == 0)
    result.summary = StationSummary(station, file_name);
  return result;
}

}  // namespace hopstone
