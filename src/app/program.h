// SPDX-License-Identifier: GPL-2.0-or-later
// The program: the start-up stages in their order, each under its ModuleId,
// then the polling cycle until F10, END, a stop signal or a failure. Every
// failure ends in the fatal report under the ModuleId in force.
#ifndef HOPSTONE_APP_PROGRAM_H_
#define HOPSTONE_APP_PROGRAM_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/io.h"
#include "config/config_reader.h"
#include "console/command_line.h"
#include "console/paint_throttle.h"
#include "console/screen.h"
#include "digi/frame_path.h"
#include "igate/igate.h"
#include "serial/ports.h"
#include "serial/receive.h"
#include "serial/transmit.h"
#include "station/clock_tick.h"
#include "station/state.h"

namespace hopstone {

// The exit status of a program that ended because its configuration is
// wrong, headless (EX_CONFIG of sysexits.h): starting it again, as a
// supervisor does after a failure, would fail the same way.
inline constexpr int kConfigErrorStatus = 78;

struct ProgramIo {
  Clock* clock = nullptr;
  KeySource* keys = nullptr;
  PortOpener* opener = nullptr;
  Painter* painter = nullptr;
  Waiter* waiter = nullptr;
  // The bytes of the configuration file; throws Failure when it cannot be
  // read. The failures of its settings name `config_name`.
  std::function<std::string()> read_config;
  std::string config_name = "HOPSTONE.INI";
  // The signal that asked the program to stop, or 0.
  std::function<int()> stop_signal = [] { return 0; };
  // Whether the fatal report waits for a key (a terminal is on stdin).
  bool wait_for_key = true;
  // Which lines of the configuration start-up echoes.
  ConfigEcho config_echo = ConfigEcho::kEveryLine;
  // Hears every monitor line as it ends (the traffic log, the output of a
  // program without a terminal); `report` is true for the lines of the fatal
  // report.
  std::function<void(std::string_view line, bool report)> monitor_line;
  // Called once in every pass of the cycle, for the platform's own upkeep
  // (opening the traffic log again after SIGHUP); returns a line for the
  // monitor (the log could not be opened again), or an empty text.
  std::function<std::string()> each_pass;
  // The line outputs (stdout, the traffic log), for what STATS tells of
  // their lost lines; none in a test.
  const LineOutputs* line_outputs = nullptr;
  // Called at the end of every pass, before the screen is painted and the
  // cycle waits: sends what the pass queued for the line outputs (stdout,
  // the traffic log), one write each.
  std::function<void()> flush;
  // Whether the report of the statistics was asked for (SIGUSR1) since the
  // last call.
  std::function<bool()> take_report_request = [] { return false; };
  // Replaces the metrics file (--metrics FILE) with the text; returns why it
  // could not, or an empty text. Not set: there is no metrics file.
  std::function<std::string(std::string_view text)> write_metrics;
  // When the program started, in seconds since 1970 (UTC), and its version,
  // for the metrics.
  double start_unix_seconds = 0;
  std::string version;
  // The iGate's connection to its server; without it the iGate does not
  // run, whatever the configuration says.
  LineConnection* igate_link = nullptr;
};

struct ProgramEnd {
  int exit_status = 0;
  // Why it stopped, for stderr once the terminal is restored; empty after an
  // ordinary end.
  std::string reason;
  // After a fatal error: the failure's own text (the device and the system's
  // reason), the part of `reason` that the report's lines do not give.
  std::string detail;
  // Whether the fatal report was given.
  bool fatal_report = false;
  // Whether the configuration is what stopped it: a failure of reading or
  // converting it, a port setting it gives that cannot be, or no port A.
  // A device that cannot be opened is no fault of the configuration.
  bool configuration_fault = false;
};

class Program {
 public:
  // How often the metrics file is written, in seconds of the clock; also
  // once at the start and once at the orderly end.
  static constexpr double kMetricsSeconds = 10;

  explicit Program(const ProgramIo& io);

  // Runs start-up and the cycle to the end. Never throws.
  ProgramEnd Run() noexcept;

  // What Run does, a step at a time, for a test or a fuzz target with fakes:
  // the start-up stages, after which ending() tells whether the program ends
  // at once (port A is missing), and one pass of the cycle, which returns
  // false when the program is to end. Failures pass to the caller, with
  // state().module_id naming the stage that failed.
  void StartUp();
  bool RunPass();
  bool ending() const { return ending_; }

  const State& state() const { return state_; }
  const FramePath& frame_path() const { return frame_path_; }
  const PortTransmitter& transmitter() const { return transmitter_; }
  const Screen& screen() const { return screen_; }
  const Igate* igate() const { return igate_ ? &*igate_ : nullptr; }

 private:
  void Stage(const char* id);
  void PaintNow();
  // Sends what the stages queued for the ports and the line outputs.
  void FlushOutputs();
  // How long the cycle may sleep when it has nothing to do: to the next
  // second while the clock is shown or a duplicate is held, else to the next
  // identification. The waiter wakes earlier for what it watches.
  double SecondsToNextDeadline();
  // Writes the metrics file, and says on the monitor when writing it starts
  // to fail and when it works again.
  void WriteMetrics();
  // Seconds until the metrics file is due (0 or below: it is); none without
  // a metrics file.
  std::optional<double> SecondsToMetrics() const;
  ProgramEnd Shutdown(int exit_status, std::string reason) noexcept;
  void CloseIgate() noexcept;
  ProgramEnd ReportFatalError(int number) noexcept;

  ProgramIo io_;
  State state_;
  Screen screen_;
  CommandLine command_line_;
  SecondWatch seconds_;
  PortTransmitter transmitter_;
  FramePath frame_path_;
  std::array<PortReceiver, 2> receivers_;
  std::optional<Igate> igate_;
  bool ending_ = false;
  PaintThrottle paint_throttle_;
  // The screen's version at the last paint, and whether the ports brought
  // traffic since.
  uint64_t painted_version_ = 0;
  bool traffic_since_paint_ = false;
  double painted_at_ = -1;
  double now_ = 0;
  std::string last_failure_;
  bool reporting_ = false;
  bool configuration_fault_ = false;
  double metrics_written_at_ = 0;
  bool metrics_failing_ = false;
  std::string metrics_text_;
};

}  // namespace hopstone

#endif  // HOPSTONE_APP_PROGRAM_H_
