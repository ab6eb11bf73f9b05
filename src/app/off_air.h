// SPDX-License-Identifier: GPL-2.0-or-later
// A station built from a configuration as start-up builds it, but off the
// air: the same reading, conversions and port set-up run over it, while its
// ports are recorders that open no device and its console is a list of
// lines. The configuration check and the explainer run on it.
#ifndef HOPSTONE_APP_OFF_AIR_H_
#define HOPSTONE_APP_OFF_AIR_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.h"
#include "base/failure.h"
#include "base/io.h"
#include "config/config_reader.h"
#include "digi/frame_path.h"
#include "igate/settings.h"
#include "serial/transmit.h"
#include "station/state.h"

namespace hopstone {

// A failure of reading or converting the configuration, its message led by
// the configuration file's name; one that names the file already is kept.
Failure NamingConfigFile(const Failure& failure, std::string_view file_name);

// The start-up stages of the configuration, each under its ModuleId: the
// file's bytes read into the table, with their echo on the console, and the
// conversions of the identity stage, which end with the iGate's settings
// (none without IGSERVER). Throws Failure naming `file_name`.
std::optional<IgateSettings> ReadAndConvertConfig(
    State& state, std::string_view config, MonitorOutput& console,
    std::string_view file_name, ConfigEcho echo = ConfigEcho::kEveryLine);

// The console as a list of lines.
class LineList : public MonitorOutput {
 public:
  void Print(std::string_view text) override { partial_.append(text); }
  void PrintLine(std::string_view text) override;
  void WriteOutsideMonitor(int, int, std::string_view, bool) override {}
  std::vector<std::string> lines;

 private:
  std::string partial_;
};

// A port that keeps everything written to it and never has a byte to read.
class RecordingPort : public ByteChannel {
 public:
  size_t Read(char*, size_t) override { return 0; }
  void Write(std::string_view bytes) override { written.append(bytes); }
  bool EndsKissFramesWithCr() const override { return ends_with_cr; }
  std::string written;
  bool ends_with_cr = true;
};

// Opens recorders for serial ports 1 and 2; each device name tells, as the
// real opener does, whether the port has a line speed and ends its KISS
// frames with 0D (a TNC over TCP does neither).
class RecordingOpener : public PortOpener {
 public:
  RecordingOpener(std::string com1, std::string com2);
  ByteChannel* Open(int com_number, int baud) override;
  void CloseAll() noexcept override {}
  bool UsesSpeed(int com_number) const override;
  const std::string& device(int com_number) const {
    return devices_[static_cast<size_t>(com_number - 1)];
  }
  RecordingPort& recorder(int com_number) {
    return ports_[static_cast<size_t>(com_number - 1)];
  }
  // The speed port 1 or 2 was opened with (0 for one without a line speed).
  int speed(int com_number) const {
    return speeds_[static_cast<size_t>(com_number - 1)];
  }

 private:
  std::array<std::string, 2> devices_;
  std::array<int, 2> speeds_{};
  std::array<RecordingPort, 2> ports_;
};

struct OffAirStation {
  OffAirStation(std::string com1, std::string com2);

  // Runs the start-up stages that read and convert the configuration and
  // set up the ports, with state.module_id naming each. Returns false, after
  // the console line that says so, when port A is not defined. Throws
  // Failure as start-up does, its message naming `file_name`.
  bool StartUp(std::string_view config, std::string_view file_name);

  State state;
  std::optional<IgateSettings> igate;
  LineList console;
  RecordingOpener opener;
  PortTransmitter transmitter;
  FramePath frame_path;
};

}  // namespace hopstone

#endif  // HOPSTONE_APP_OFF_AIR_H_
