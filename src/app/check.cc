#include "app/check.h"

#include <utility>
#include <vector>

#include "ax25/address.h"
#include "ax25/monitor_line.h"
#include "base/failure.h"
#include "console/fatal_report.h"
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

bool IsUnset(std::string_view address) {
  return address.size() < kAddressLength ||
         address.substr(0, kBlankCallsign.size()) == kBlankCallsign;
}

void AddLine(std::string& out, std::string_view subject,
             std::string_view text) {
  std::string line = "  " + std::string(subject);
  line.resize(19, ' ');
  out += line;
  out += text;
  out.push_back('\n');
}

std::string HopAliasText(const State& state, int slot, bool flood) {
  const std::string& alias = state.config.Value(slot);
  if (IsUnset(alias)) return "none";
  std::string letters = AddressToMonitorText(alias);
  letters = letters.substr(0, letters.find('-'));
  std::string text = letters + "n-N: one hop counted down, ";
  text += flood ? "the own call in place of the previous repeater"
                : "every repeater kept in the path";
  if (state.policy.max_hops > 0) {
    text += "; more than " + std::to_string(state.policy.max_hops) +
            " hops (MAXHOPS) trapped here";
  }
  return text;
}

std::string PortText(const OffAirStation& station, int port) {
  const State& state = station.state;
  if (state.port_mode[port] == kNotOpen) return "not used";
  int com_slot = port == kPortA ? kComPortA : kComPortB;
  int mask_slot = port == kPortA ? kPortAMask : kPortBMask;
  int com = state.config.Value(com_slot)[0] - '0';
  const std::string& device = station.opener.device(com);
  std::string text = "serial port " + std::to_string(com) + " (" + device;
  if (station.opener.UsesSpeed(com)) {
    text += ", " + std::to_string(station.opener.speed(com)) + " baud";
  }
  text += "), ";
  if (state.port_mode[port] == kTncMode) {
    return text + "TNC mode: monitor text out, typed lines sent as frames";
  }
  std::string sub_ports;
  for (int k = 0; k < kSubPorts; ++k) {
    if (!SubPortSends(state.config.Value(mask_slot), k)) continue;
    sub_ports += (sub_ports.empty() ? "" : ", ") + std::to_string(k);
  }
  text += "KISS mode, ";
  return text + (sub_ports.empty() ? "sends on no sub-port (receive only)"
                                   : "sends on KISS sub-port " + sub_ports);
}

// The channels of a receive mask, "A/0, A/1"; "every channel" for all.
std::string ChannelsText(const IgateSettings& settings) {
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
  login += igate->passcode == -1
               ? ", passcode -1: logged in unverified, nothing uploaded"
               : ", passcode given (IGPASS " + std::string(kMaskedValue) + ")";
  if (!igate->filter.empty()) login += ", filter " + igate->filter;
  AddLine(out, "iGate", login);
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

std::string StationSummary(const OffAirStation& station,
                           std::string_view file_name) {
  const State& state = station.state;
  const ConfigTable& config = state.config;
  std::string out =
      "WHAT THE STATION OF " + std::string(file_name) + " WILL DO\n";
  AddLine(out, "own call", AddressToMonitorText(config.Value(kMyCall)));
  std::string aliases;
  for (int slot : kSlotsOfKind<SlotKind::kCallsign>) {
    if (slot == kMyCall || IsUnset(config.Value(slot))) continue;
    if (!aliases.empty()) aliases += ", ";
    aliases += AddressToMonitorText(config.Value(slot));
  }
  AddLine(out, "own aliases",
          aliases.empty() ? "none" : aliases + ": replaced by the own call");
  AddLine(out, "flood alias", HopAliasText(state, kUiFlood, true));
  AddLine(out, "trace alias", HopAliasText(state, kUiTrace, false));
  bool any_direction = false;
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
  AddLine(out, "duplicates",
          hold.empty() || hold == "0"
              ? "no check (HOLD not set)"
              : "a packet sent is not sent again within " + hold + " s");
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
  AddIgateLines(state, station.igate, out);
  return out;
}

CheckResult StartOffAir(OffAirStation& station,
                        const std::function<std::string()>& read_config,
                        std::string_view file_name) {
  CheckResult result;
  int number = 0;
  std::string detail;
  try {
    station.state.module_id = module_id::kReadConfig;
    if (!station.StartUp(read_config(), file_name)) {
      result.exit_status = 1;
      result.reason = std::string(kPortAMissingMessage);
    }
  } catch (...) {
    CaughtFailure caught = CurrentFailure();
    number = caught.number;
    detail = std::move(caught.message);
  }
  if (number != 0) {
    result.exit_status = 1;
    result.reason = FatalReason(station.state.module_id, number, detail);
  }
  for (const std::string& line : station.console.lines) {
    result.out += line;
    result.out.push_back('\n');
  }
  return result;
}

CheckResult CheckConfiguration(const std::function<std::string()>& read_config,
                               std::string_view file_name,
                               const std::string& com1,
                               const std::string& com2) {
  OffAirStation station(com1, com2);
  CheckResult result = StartOffAir(station, read_config, file_name);
  if (result.exit_status == 0) {
    result.out.push_back('\n');
    result.out += StationSummary(station, file_name);
  }
  return result;
}

}  // namespace hopstone
