// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/intake.h"

#include "ax25/address.h"
#include "ax25/frame_view.h"
#include "ax25/monitor_line.h"

namespace hopstone {
namespace {

// Admits a received frame holding 03 F0: shows it, copies it to the TNC ports, counts it, and
// tells the caller whether its path needs a decision.
constexpr std::string_view kInPrefix = " IN:";

}  // namespace

bool IntakeFrame(State& state, std::string_view frame, std::string& line) {
  FrameView view(frame);
  const size_t control_pid = view.ControlPid();
  if (control_pid == std::string_view::npos) return false;

  line.assign(kInPrefix);
  const size_t information = AppendMonitorLine(frame, control_pid, line);
  state.console->PrintLine("");
  state.console->PrintLine(line);
  WriteToTncPorts(state, std::string_view(line).substr(kInPrefix.size()),
                  information);

  // The frame holds 03 F0, so it has at least two bytes.
  state.sub_port_counters[SubPortOfCommandByte(view.Byte(1))] += 1;

  // Without a whole source, or with the address field ending there, there is no digipeater to
  // decide on.
  return view.HasAddress(1) && !view.EndsAddressField(1);
}

}  // namespace hopstone
