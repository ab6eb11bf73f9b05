#include "digi/intake.h"

#include "ax25/address.h"
#include "ax25/monitor_line.h"
#include "digi/decision.h"

namespace hopstone {
namespace {

constexpr std::string_view kInPrefix = " IN:";
// Byte 16, counted from 1: the SSID byte of the source address.
constexpr size_t kSourceSsidPosition = 16;

}  // namespace

void IntakeFrame(State& state, std::string_view frame) {
  size_t control = FindControlPid(frame);
  if (control == std::string_view::npos) return;

  std::string& line = state.intake_buffer;
  line.assign(kInPrefix);
  AppendMonitorLine(frame, line);
  state.console->PrintLine("");
  state.console->PrintLine(line);

  line.push_back('\n');
  std::string_view text = std::string_view(line).substr(kInPrefix.size());
  for (int port : {kPortA, kPortB}) {
    if (state.port_mode[port] == kTncMode && state.ports[port] != nullptr) {
      state.ports[port]->WriteLine(text);
    }
  }

  // The frame holds 03 F0, so it has at least two bytes.
  state.sub_port_counters[static_cast<unsigned char>(frame[1]) >> 4] += 1;
  int info_start = static_cast<int>(control) + 3;

  if (frame.size() < kSourceSsidPosition) return;
  if (static_cast<unsigned char>(frame[kSourceSsidPosition - 1]) &
      kExtensionBit)
    return;
  DecideDigipeat(state, frame, info_start);
}

}  // namespace hopstone
