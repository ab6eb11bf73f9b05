// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/off_air.h"

#include <utility>

#include "digi/identity.h"
#include "serial/ports.h"
#include "station/module_id.h"

namespace hopstone {

// Runs the configuration stages of start-up and keeps what they produce in memory.
// OffAirStation::StartUp reads and converts the text, then checks and opens the ports against
// recorders. A Failure on the way is thrown again with its number and system error kept and the
// file name put before its message, unless the message already contains it.
Failure NamingConfigFile(const Failure& failure, std::string_view file_name) {
  if (failure.message().find(file_name) != std::string::npos) return failure;
  return Failure(failure.number(),
                 std::string(file_name) + ": " + failure.message(),
                 failure.os_error());
}

std::optional<IgateSettings> ReadAndConvertConfig(State& state,
                                                  std::string_view config,
                                                  MonitorOutput& console,
                                                  std::string_view file_name,
                                                  ConfigEcho echo) {
  try {
    // Set before each step, and left as it is on a throw, so the caller can tell which stage
    // failed.
    state.module_id = module_id::kReadConfig;
    ReadConfigText(config, state.config, console, echo);
    state.module_id = module_id::kConvertCalls;
    SetUpStationIdentity(state);
    std::optional<IgateSettings> igate = ReadIgateSettings(state.config);
    state.igate.configured = igate.has_value();
    return igate;
  } catch (const Failure& failure) {
    throw NamingConfigFile(failure, file_name);
  }
}

void LineList::PrintLine(std::string_view text) {
  partial_.append(text);
  lines.push_back(std::move(partial_));
  // A moved-from string has unspecified contents; clearing it makes the next line start empty.
  partial_.clear();
}

RecordingOpener::RecordingOpener(std::string com1, std::string com2)
    : devices_{std::move(com1), std::move(com2)} {}

bool RecordingOpener::UsesSpeed(int com_number) const {
  return PortKindOf(device(com_number)).uses_speed;
}

ByteChannel* RecordingOpener::Open(int com_number, int baud) {
  // Ports count from 1, the arrays from 0; com_number must be 1 or 2. The returned recorder stays
  // owned by this opener.
  size_t index = static_cast<size_t>(com_number - 1);
  speeds_[index] = baud;
  ports_[index].ends_with_cr =
      PortKindOf(device(com_number)).ends_kiss_frames_with_cr;
  return &ports_[index];
}

OffAirStation::OffAirStation(std::string com1, std::string com2)
    : opener(std::move(com1), std::move(com2)) {
  // State holds pointers into this same object, so the object must stay where it was built.
  state.console = &console;
  state.transmitter = &transmitter;
}

bool OffAirStation::StartUp(std::string_view config,
                            std::string_view file_name) {
  // Outside the try because ReadAndConvertConfig names the file itself.
  igate = ReadAndConvertConfig(state, config, console, file_name);
  try {
    state.module_id = module_id::kOpenPorts;
    CheckPortSettings(state, opener);
    return OpenPorts(state, opener) == OpenPortsResult::kOpened;
  } catch (const Failure& failure) {
    throw NamingConfigFile(failure, file_name);
  }
}

}  // namespace hopstone
