// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/program.h"

#include <cmath>
#include <utility>

#include "app/off_air.h"
#include "base/failure.h"
#include "config/config_reader.h"
#include "console/fatal_report.h"
#include "console/layout.h"
#include "console/statistics_report.h"
#include "digi/duplicates.h"
#include "digi/frame_path.h"
#include "digi/housekeeping.h"
#include "digi/identity.h"
#include "serial/link.h"
#include "station/metrics_text.h"
#include "station/module_id.h"

namespace hopstone {
namespace {

const std::string kF10{"\0\x44", 2};

// A frame from the Internet goes out through the duplicate check, on its
// one channel; whether it went out there (the channel sends).
bool SendFromInternet(State& state, std::string& frame, Channel on) {
  if (state.port_mode[on.port] == kNotOpen) return false;
  std::string signature;
  if (!PassesDupeCheck(state, frame, signature)) return false;
  ChannelList targets;
  targets.Add(on);
  return !state.transmitter->Transmit(state, frame, targets).empty();
}

}  // namespace

Program::Program(const ProgramIo& io) : io_(io), seconds_(*io.clock) {
  state_.console = &screen_;
  state_.transmitter = &transmitter_;
  state_.line_outputs = io.line_outputs;
  if (io_.monitor_line) {
    screen_.SetLineListener(
        [this](std::string_view line) { io_.monitor_line(line, reporting_); });
  }
}

void Program::Stage(const char* id) {
  now_ = seconds_.Check(state_);
  state_.module_id = id;
}

void Program::PaintNow() {
  if (io_.painter) io_.painter->Paint(screen_);
  paint_throttle_.Painted(now_);
  painted_version_ = screen_.Version();
  traffic_since_paint_ = false;
  painted_at_ = now_;
}

void Program::FlushOutputs() {
  for (ByteChannel* port : state_.ports) {
    if (port != nullptr) port->Flush();
  }
  if (io_.flush) io_.flush();
}

void Program::StartUp() {
  screen_.ClearScreen();
  state_.module_id = module_id::kReadConfig;
  configuration_fault_ = true;
  std::optional<IgateSettings> igate = ReadAndConvertConfig(
      state_, io_.read_config(), screen_, io_.config_name, io_.config_echo);
  configuration_fault_ = false;
  if (igate && io_.igate_link != nullptr) {
    igate_.emplace(state_, std::move(*igate), *io_.igate_link,
                   SendFromInternet);
  }
  state_.module_id = module_id::kStartClock;
  seconds_.Start(state_);
  Stage(module_id::kOpenPorts);
  PaintNow();
  try {
    CheckPortSettings(state_, *io_.opener);
  } catch (const Failure& failure) {
    configuration_fault_ = true;
    throw NamingConfigFile(failure, io_.config_name);
  }
  if (OpenPorts(state_, *io_.opener) == OpenPortsResult::kPortAMissing) {
    configuration_fault_ = true;
    ending_ = true;
    return;
  }
  Stage(module_id::kDrawScreen);
  DrawScreen(screen_);
  Stage(module_id::kStarted);
  screen_.PrintLine(state_.clock_text + " " + std::string(kVersionText) +
                    " initalized");
  Stage(module_id::kStartupFrame);
  TransmitWithDupeCheck(state_, state_.startup_frame);
  WriteMetrics();
  FlushOutputs();
  PaintNow();
}

bool Program::RunPass() {
  bool work = false;
  Stage(module_id::kKeyboard);
  std::string key = io_.keys->ReadKey();
  if (!key.empty()) {
    work = true;
    if (key == kF10) {
      screen_.PrintLine("");
      screen_.PrintLine(state_.clock_text + " EXITING HOPSTONE");
      return false;
    }
    if (command_line_.HandleKey(state_, key) == KeyResult::kEnd) return false;
  }
  auto step = [this] { now_ = seconds_.Check(state_); };
  // What is heard goes its way through the station, then to the iGate.
  auto intake_a = [this](std::string_view frame) {
    frame_path_.Handle(state_, kPortA, frame);
    if (igate_) igate_->Heard(state_, kPortA, frame);
  };
  auto intake_b = [this](std::string_view frame) {
    frame_path_.Handle(state_, kPortB, frame);
    if (igate_) igate_->Heard(state_, kPortB, frame);
  };
  // Whether the ports brought traffic: its changes to the screen are painted
  // at most every paint interval. A port that took less than its turn has
  // given all it had: the next bytes wake the wait, and no pass of its own
  // is needed to find none.
  bool traffic = false;
  auto took = [&](size_t bytes) {
    traffic |= bytes > 0;
    work |= bytes >= kTurnBytes;
  };
  Stage(module_id::kPortAKiss);
  if (state_.port_mode[kPortA] == kKissMode) {
    took(ReceiveKissPort(state_, kPortA, receivers_[kPortA], intake_a, step));
  }
  Stage(module_id::kPortATnc);
  if (state_.port_mode[kPortA] == kTncMode) {
    took(ReceiveTncPort(state_, kPortA, receivers_[kPortA], step));
  }
  work |= HandleLinkNotices(state_, kPortA, receivers_[kPortA]);
  Stage(module_id::kPortBTnc);
  if (state_.port_mode[kPortB] == kTncMode) {
    took(ReceiveTncPort(state_, kPortB, receivers_[kPortB], step));
  }
  Stage(module_id::kPortBKiss);
  if (state_.port_mode[kPortB] == kKissMode) {
    took(ReceiveKissPort(state_, kPortB, receivers_[kPortB], intake_b, step));
  }
  work |= HandleLinkNotices(state_, kPortB, receivers_[kPortB]);
  traffic_since_paint_ |= traffic;
  // The second's work (the clock, an identification) leaves with this pass's
  // flush and paint; it needs no pass of its own.
  Stage(module_id::kIgate);
  if (igate_) work |= igate_->Run(state_);
  Stage(module_id::kTick);
  work |= frame_path_.ReleaseDue(state_) > 0;
  RunTickStage(state_);
  if (io_.each_pass) {
    if (std::string notice = io_.each_pass(); !notice.empty()) {
      screen_.PrintLine("");
      screen_.PrintLine(state_.clock_text + " " + notice);
      work = true;
    }
  }
  if (io_.take_report_request()) {
    PrintStatistics(state_);
    PrintHeardList(state_);
    work = true;
  }
  if (io_.stop_signal() != 0) {
    screen_.PrintLine("");
    screen_.PrintLine(state_.clock_text + " EXITING HOPSTONE");
    return false;
  }
  if (std::optional<double> metrics = SecondsToMetrics();
      metrics && *metrics <= 0) {
    WriteMetrics();
  }
  // Everything this pass decided leaves in this pass, one write for each
  // descriptor.
  FlushOutputs();
  if (!work) {
    // Nothing to do: show the screen (at once, but for the changes of
    // traffic within the interval of the last paint: those when it has
    // passed), then sleep until a byte or a key may be waiting, or the next
    // deadline.
    // A clock that stands still (a frozen test clock) leaves nothing to
    // wait for.
    if (!traffic_since_paint_ || now_ == painted_at_ ||
        paint_throttle_.Due(now_)) {
      PaintNow();
    }
    io_.waiter->Wait(SecondsToNextDeadline());
  } else if (paint_throttle_.Due(now_)) {
    PaintNow();
  }
  return true;
}

double Program::SecondsToNextDeadline() {
  double next = std::floor(now_) + 1;
  if (io_.painter == nullptr && state_.dupe_table.entries.empty()) {
    // Without a screen to show the clock on, and with no duplicate to age,
    // nothing is due before the identification (or midnight, when the time
    // of day starts again).
    constexpr double kMidnight = 86400;
    next = kMidnight;
    if (state_.beacon_interval > 0) {
      double due =
          (std::floor(state_.clock_seconds / state_.beacon_interval) + 1) *
          state_.beacon_interval;
      next = std::min(next, due);
    }
  }
  if (std::optional<double> metrics = SecondsToMetrics()) {
    next = std::min(next, now_ + *metrics);
  }
  // The changes of traffic not painted yet are due when the interval has
  // passed.
  if (io_.painter != nullptr && traffic_since_paint_ &&
      screen_.Version() != painted_version_) {
    next = std::min(next, now_ + paint_throttle_.SecondsToDue(now_));
  }
  if (igate_)
    next = std::min(next, now_ + igate_->SecondsToNextDeadline(state_));
  // A held frame is due within its tenth of a second.
  if (std::optional<double> release =
          frame_path_.SecondsToNextRelease(state_)) {
    next = std::min(next, now_ + *release);
  }
  return std::max(next - now_, 0.001);
}

std::optional<double> Program::SecondsToMetrics() const {
  if (!io_.write_metrics) return std::nullopt;
  double since = state_.now - metrics_written_at_;
  // The time of day starts again at midnight.
  if (since < 0) since += 86400;
  return kMetricsSeconds - since;
}

void Program::WriteMetrics() {
  if (!io_.write_metrics) return;
  metrics_written_at_ = state_.now;
  FormatMetricsText(state_,
                    {frame_path_.held(), io_.start_unix_seconds, io_.version},
                    metrics_text_);
  std::string error = io_.write_metrics(metrics_text_);
  if (error.empty() != metrics_failing_) return;
  metrics_failing_ = !error.empty();
  screen_.PrintLine("");
  screen_.PrintLine(
      state_.clock_text + " " +
      (metrics_failing_
           ? error + ", trying again every " +
                 std::to_string(static_cast<int>(kMetricsSeconds)) + " s"
           : std::string("metrics file written again")));
}

void Program::CloseIgate() noexcept {
  if (io_.igate_link == nullptr) return;
  try {
    io_.igate_link->Close();
  } catch (...) {
  }
}

ProgramEnd Program::Run() noexcept {
  int number = 0;
  try {
    StartUp();
    if (ending_) {
      ProgramEnd end = Shutdown(1, std::string(kPortAMissingMessage));
      end.configuration_fault = true;
      return end;
    }
    while (RunPass()) {
    }
    WriteMetrics();
    return Shutdown(0, {});
  } catch (...) {
    CaughtFailure caught = CurrentFailure();
    number = caught.number;
    last_failure_ = std::move(caught.message);
  }
  return ReportFatalError(number);
}

ProgramEnd Program::Shutdown(int exit_status, std::string reason) noexcept {
  io_.opener->CloseAll();
  CloseIgate();
  state_.ports = {};
  try {
    ShutdownScreen(screen_);
    PaintNow();
  } catch (...) {
  }
  return {exit_status, std::move(reason), {}, false};
}

ProgramEnd Program::ReportFatalError(int number) noexcept {
  std::string reason = FatalReason(state_.module_id, number, last_failure_);
  reporting_ = true;
  // The ports close first: nothing is received or sent while the report
  // waits, and the wait sleeps on the keyboard alone.
  io_.opener->CloseAll();
  CloseIgate();
  state_.ports = {};
  try {
    PrintFatalReport(screen_, state_.module_id, number, io_.wait_for_key);
    PaintNow();
    if (io_.wait_for_key) {
      while (io_.keys->ReadKey().empty() && io_.stop_signal() == 0) {
        io_.waiter->Wait(1.0);
      }
    }
    EndFatalReport(screen_);
    PaintNow();
  } catch (...) {
  }
  reporting_ = false;
  return {1, reason, last_failure_, true, configuration_fault_};
}

}  // namespace hopstone
