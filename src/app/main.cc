// SPDX-License-Identifier: GPL-2.0-or-later
// hopstone [--com1 DEVICE] [--com2 DEVICE] [--config FILE] [--headless]
// [--log FILE] [--metrics FILE]: the digipeater on the terminal it is
// started in (or, headless, with its monitor lines on stdout), with
// HOPSTONE.INI from the working directory or the given file. --check and
// --explain read the configuration and answer without going on the air.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/check.h"
#include "app/explain.h"
#include "app/off_air.h"
#include "app/program.h"
#include "config/config_reader.h"
#include "config/config_table.h"
#include "console/fatal_report.h"
#include "console/line_text.h"
#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/line_sink.h"
#include "platform/metrics_file.h"
#include "platform/real_platform.h"
#include "platform/serial_port.h"
#include "platform/server_connection.h"
#include "platform/signals.h"
#include "platform/tcp_port.h"
#include "platform/terminal.h"
#include "platform/traffic_log.h"

namespace {

// How long the end waits for stdout, stderr and the log to take what is
// left, each.
constexpr double kLastWriteSeconds = 0.3;

// How long --check and --explain wait for a reader of their output that has
// stopped.
constexpr double kFilterWriteSeconds = 60;

constexpr char kUsage[] =
    "usage: hopstone [--com1 DEVICE] [--com2 DEVICE] [--config FILE]\n"
    "                [--headless] [--log FILE] [--metrics FILE]\n"
    "       hopstone [--config FILE] [--com1 DEVICE] [--com2 DEVICE] --check\n"
    "                [--strict]\n"
    "       hopstone [--config FILE] [--step SECONDS] --explain [FRAMES]\n"
    "       hopstone --help | --version\n"
    "\n"
    "Runs the digipeater in this terminal with HOPSTONE.INI from the working\n"
    "directory (or FILE). COMPORTA and COMPORTB of HOPSTONE.INI choose serial "
    "port 1 or "
    "2;\n"
    "these options say which device each one is: a serial device such as\n"
    "/dev/ttyUSB0, the pty of a software TNC, or tcp:HOST:PORT for a TNC\n"
    "that offers KISS over TCP, PORT from 1 to 65535. A lost connection or\n"
    "a device that fails is tried again every 5 seconds.\n"
    "\n"
    "  --com1 DEVICE   serial port 1 (default /dev/ttyS0)\n"
    "  --com2 DEVICE   serial port 2 (default /dev/ttyS1)\n"
    "  --config FILE   the configuration from FILE, not HOPSTONE.INI in the\n"
    "                  working directory\n"
    "  --check         read and convert the configuration as start-up does,\n"
    "                  show the start-up echo, a warning with its line for\n"
    "                  each mistake, what the station will do, and\n"
    "                  \"N warnings, M errors\"; status 0, or 1 after an\n"
    "                  error, with the reason on stderr; opens no port and\n"
    "                  no terminal\n"
    "  --strict        with --check: warnings end with status 1 too\n"
    "  --explain       read frames in the notation of kisssim's traffic\n"
    "                  files, one a line, from the file FRAMES or stdin, and\n"
    "                  tell for each what this configuration would send and\n"
    "                  by which rule, or why nothing goes out\n"
    "  --step SECONDS  the time from one frame to the next for --explain\n"
    "                  (default 1)\n"
    "  --headless      run without a terminal: every monitor line goes to\n"
    "                  stdout, a fatal error's report to stderr; SIGTERM or\n"
    "                  SIGINT ends it (also the way without a terminal)\n"
    "  --log FILE      append every monitor line to FILE behind its UTC date\n"
    "                  and time; SIGHUP opens FILE again (for logrotate)\n"
    "  --metrics FILE  write the counters to FILE every 10 seconds, in the\n"
    "                  Prometheus text format (through FILE.tmp, renamed)\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "SIGUSR1 shows the counters and the heard list, as STATS and HEARD do.\n"
    "F10 or the command END ends it (exit status 0); a fatal error or a "
    "missing\n"
    "port A ends it with exit status 1 and the reason on stderr; headless, a\n"
    "fault of the configuration (or of the command line) with status 78, "
    "which\n"
    "the unit does not restart on. A wrong command line is status 2.\n";

// The first line of --version, as people and scripts expect it: the name and
// the version of the package.
constexpr char kVersionLine[] = "hopstone " HOPSTONE_VERSION "\n";
constexpr char kLicenseLines[] =
    "Copyright 2026 The HOPSTONE developers.\n"
    "License GPL-2.0-or-later: GNU GPL version 2 or later.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The exit status of a wrong command line, on a terminal.
constexpr int kUsageStatus = 2;

struct Options {
  std::string com1 = "/dev/ttyS0";
  std::string com2 = "/dev/ttyS1";
  std::string config = std::string(hopstone::kConfigFileName);
  std::string log;
  std::string metrics;
  bool headless = false;
  // For --explain: the file of frames, empty for stdin, and the step.
  std::string frames;
  double step = 1;
  bool step_given = false;
  // For --check: warnings fail the check as errors do.
  bool strict = false;
};

// What the command line asks for.
struct Parsed {
  enum class Action { kRun, kCheck, kExplain, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  Options options;
  // For kUsageError: what is wrong.
  std::string error;
};

// What is wrong with a device text of the form tcp:HOST:PORT (no host, a
// port outside 1 to 65535); other device texts pass.
std::string DeviceFault(const std::string& device) {
  if (hopstone::PortKindOf(device).kind != hopstone::PortKind::kTcp) return {};
  return hopstone::TcpAddressFault(device);
}

// A step of 0 to 3600 seconds, as a plain decimal number: digits with a
// decimal point or without, nothing else (no sign, exponent or hex).
std::optional<double> ReadStep(const char* text) {
  std::string_view digits(text);
  size_t point = digits.find('.');
  std::string_view whole = digits.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? "" : digits.substr(point + 1);
  auto only_digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (whole.size() + fraction.size() == 0 || !only_digits(whole) ||
      !only_digits(fraction)) {
    return std::nullopt;
  }
  double value = std::strtod(text, nullptr);
  if (!(value >= 0 && value <= 3600)) return std::nullopt;
  return value;
}

Parsed ParseOptions(int argc, char** argv) {
  enum : int {
    kCom1 = 1,
    kCom2,
    kLog,
    kMetrics,
    kHeadless,
    kVersion,
    kConfig,
    kCheck,
    kExplain,
    kStep,
    kStrict
  };
  static const option kOptions[] = {
      {"com1", required_argument, nullptr, kCom1},
      {"com2", required_argument, nullptr, kCom2},
      {"config", required_argument, nullptr, kConfig},
      {"check", no_argument, nullptr, kCheck},
      {"explain", no_argument, nullptr, kExplain},
      {"step", required_argument, nullptr, kStep},
      {"strict", no_argument, nullptr, kStrict},
      {"log", required_argument, nullptr, kLog},
      {"metrics", required_argument, nullptr, kMetrics},
      {"headless", no_argument, nullptr, kHeadless},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  Parsed parsed;
  auto usage_error = [&](const std::string& what) {
    parsed.action = Parsed::Action::kUsageError;
    parsed.error = what;
    return parsed;
  };
  opterr = 0;  // the messages are ours
  optind = 1;
  for (;;) {
    // The word that getopt_long takes next, which its messages name: the
    // file of --explain and other words that are no option are passed over
    // (and moved behind the options).
    int index = optind;
    while (index < argc && (argv[index][0] != '-' || argv[index][1] == '\0')) {
      ++index;
    }
    int code = getopt_long(argc, argv, ":h", kOptions, nullptr);
    if (code == -1) break;
    const char* arg = index < argc ? argv[index] : "";
    switch (code) {
      case kCheck:
      case kExplain: {
        Parsed::Action action =
            code == kCheck ? Parsed::Action::kCheck : Parsed::Action::kExplain;
        if (parsed.action != Parsed::Action::kRun && parsed.action != action) {
          return usage_error("--check and --explain go one at a time");
        }
        parsed.action = action;
        break;
      }
      case kStep: {
        std::optional<double> step = ReadStep(optarg);
        if (!step) {
          return usage_error(std::string("not a number of seconds from 0 to "
                                         "3600 after '") +
                             arg + "'");
        }
        parsed.options.step = *step;
        parsed.options.step_given = true;
        break;
      }
      case kCom1:
      case kCom2:
      case kConfig:
      case kLog:
      case kMetrics: {
        if (*optarg == '\0') {
          return usage_error(std::string("missing value after '") + arg + "'");
        }
        std::string& target = code == kCom1     ? parsed.options.com1
                              : code == kCom2   ? parsed.options.com2
                              : code == kConfig ? parsed.options.config
                              : code == kLog    ? parsed.options.log
                                                : parsed.options.metrics;
        target = optarg;
        if (code == kCom1 || code == kCom2) {
          if (std::string fault = DeviceFault(target); !fault.empty()) {
            return usage_error(fault + " in '" + target + "'");
          }
        }
        break;
      }
      case kHeadless:
        parsed.options.headless = true;
        break;
      case kStrict:
        parsed.options.strict = true;
        break;
      case 'h':
        parsed.action = Parsed::Action::kHelp;
        return parsed;
      case kVersion:
        parsed.action = Parsed::Action::kVersion;
        return parsed;
      case ':':
        return usage_error(std::string("missing value after '") + arg + "'");
      default:
        return usage_error(std::string("unknown option '") + arg + "'");
    }
  }
  // --explain takes the file of frames after the options; "-" is stdin.
  if (parsed.action == Parsed::Action::kExplain && optind < argc) {
    std::string frames = argv[optind++];
    if (frames != "-") parsed.options.frames = frames;
  }
  if (optind < argc) {
    return usage_error(std::string("unknown option '") + argv[optind] + "'");
  }
  if (parsed.options.step_given && parsed.action != Parsed::Action::kExplain) {
    return usage_error("--step goes only with --explain");
  }
  if (parsed.options.strict && parsed.action != Parsed::Action::kCheck) {
    return usage_error("--strict goes only with --check");
  }
  // A file the station writes is none of the others it uses: the counters
  // would replace the configuration, or the log every 10 s.
  const Options& given = parsed.options;
  for (auto [option, path] : {std::pair{"--log", &given.log},
                              std::pair{"--metrics", &given.metrics}}) {
    if (!path->empty() && hopstone::NameOneFile(*path, given.config)) {
      return usage_error(std::string(option) +
                         " names the configuration file '" + *path + "'");
    }
  }
  if (!given.log.empty() && !given.metrics.empty() &&
      hopstone::NameOneFile(given.log, given.metrics)) {
    return usage_error("--log and --metrics name one file '" + given.log + "'");
  }
  return parsed;
}

// Whether the command line asks to run headless, as the service does: a
// wrong command line then counts as a fault of the configuration.
bool AsksForHeadless(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--headless") == 0) return true;
  }
  return false;
}

// Writes the help or the version text to stdout; a write that fails (a full
// disk, a closed pipe) is told on stderr and ends with status 1.
int WriteAnswer(std::string_view text, const char* what) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
      std::fflush(stdout) == 0) {
    return 0;
  }
  int error = errno;
  std::fprintf(stderr, "hopstone: cannot write the %s: %s\n", what,
               std::strerror(error != 0 ? error : EIO));
  return 1;
}

// Writes a reason to stderr with every line escaped as the monitor lines are,
// so that no byte of a configuration value or a device name reaches the
// terminal raw, nor splits the reason's lines; waits a moment at most.
void ReportOnStderr(std::string_view text) {
  std::string out;
  for (std::string_view line : hopstone::ReasonLines(text)) {
    hopstone::AppendEscapedLine(line, out);
    out.push_back('\n');
  }
  hopstone::WriteWithin(hopstone::kStandardError, out, kLastWriteSeconds);
}

// Writes text to stdout with every line escaped; false when no reader took
// it in time.
bool WriteOnStdout(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    size_t end = text.find('\n');
    hopstone::AppendEscapedLine(text.substr(0, end), out);
    out.push_back('\n');
    text = end == std::string_view::npos ? std::string_view()
                                         : text.substr(end + 1);
  }
  return hopstone::WriteWithin(hopstone::kStandardOutput, out,
                               kFilterWriteSeconds);
}

std::string ReadConfig(const Options& options) {
  return hopstone::ReadFileBytes(options.config, hopstone::kMaxConfigFileBytes);
}

// --check: the start-up echo and the summary on stdout; the reason of a
// fault on stderr.
int RunCheck(const Options& options) {
  hopstone::CheckResult result = hopstone::CheckConfiguration(
      [&] { return ReadConfig(options); }, options.config, options.com1,
      options.com2, hopstone::SerialDeviceProblem);
  WriteOnStdout(result.out);
  // Each warning on a line of its own, a line end in a name escaped.
  std::string warned;
  for (const std::string& warning : result.warnings) {
    hopstone::AppendEscapedLine("warning: " + warning, warned);
    warned.push_back('\n');
  }
  if (!warned.empty()) {
    hopstone::WriteWithin(hopstone::kStandardOutput, "\n" + warned,
                          kFilterWriteSeconds);
  }
  if (!result.summary.empty()) {
    // Its first line names the file, which may hold a line end of its own.
    constexpr std::string_view kHeaderEnd = " WILL DO\n";
    size_t header = result.summary.find(kHeaderEnd);
    header = header == std::string::npos ? 0 : header + kHeaderEnd.size();
    std::string text = "\n";
    if (header > 0) {
      hopstone::AppendEscapedLine(result.summary.substr(0, header - 1), text);
      text.push_back('\n');
    }
    hopstone::WriteWithin(hopstone::kStandardOutput, text, kFilterWriteSeconds);
    WriteOnStdout(std::string_view(result.summary).substr(header));
  }
  int errors = result.reason.empty() ? 0 : 1;
  if (!result.reason.empty()) ReportOnStderr(result.reason);
  // The log and the metrics file as start-up opens them, without making
  // either (a station may be running beside the check).
  try {
    if (!options.log.empty()) hopstone::TrafficLog::Check(options.log);
    if (!options.metrics.empty()) hopstone::MetricsFile::Check(options.metrics);
  } catch (const std::exception& error) {
    ReportOnStderr(std::string("hopstone: ") + error.what());
    ++errors;
  }
  size_t warnings = result.warnings.size();
  WriteOnStdout(std::to_string(warnings) +
                (warnings == 1 ? " warning, " : " warnings, ") +
                std::to_string(errors) + (errors == 1 ? " error" : " errors"));
  if (errors > 0) return 1;
  return options.strict && warnings > 0 ? 1 : 0;
}

// --explain: the station started up off the air, then the frames, line by
// line as they come.
int RunExplain(const Options& options) {
  hopstone::OffAirStation station(options.com1, options.com2);
  hopstone::CheckResult started = hopstone::StartOffAir(
      station, [&] { return ReadConfig(options); }, options.config);
  if (started.exit_status != 0) {
    ReportOnStderr(started.reason);
    return started.exit_status;
  }
  // stdout is looked at once, not for every write. The explainer's text is
  // escaped where it quotes a frame already.
  hopstone::OutputDescriptor stdout_output =
      hopstone::NonBlockingOutput(hopstone::kStandardOutput);
  auto write_explained = [&stdout_output](std::string_view text) {
    return hopstone::WriteWithin(stdout_output, text, kFilterWriteSeconds);
  };
  try {
    hopstone::Explainer explainer(station, options.step);
    std::string out;
    if (!options.frames.empty()) {
      explainer.Feed(hopstone::ReadFileBytes(options.frames), out);
    } else {
      // Line by line as they come: each answer goes out before the next
      // line is read.
      std::string input;
      while (hopstone::ReadInput(hopstone::kStandardInput, input)) {
        explainer.Feed(input, out);
        input.clear();
        if (!write_explained(out)) return 1;
        out.clear();
      }
    }
    explainer.Finish(out);
    return write_explained(out) ? 0 : 1;
  } catch (const hopstone::Failure& failure) {
    ReportOnStderr("hopstone: " + failure.message());
    return 1;
  }
}

// Opens the file of a path given on the command line, when one is; false
// after telling on stderr why it cannot be opened.
template <typename File>
bool OpenAtStart(const std::string& path, std::optional<File>& file) {
  if (path.empty()) return true;
  try {
    file.emplace(path);
  } catch (const std::exception& error) {
    ReportOnStderr(std::string("hopstone: ") + error.what());
    return false;
  }
  return true;
}

// The keyboard of a program without a terminal: no key ever comes.
class NoKeys : public hopstone::KeySource {
 public:
  std::string ReadKey() override { return {}; }
};

// What STATS tells of the lines that the line outputs lost.
class SinkLosses : public hopstone::LineOutputs {
 public:
  explicit SinkLosses(std::vector<const hopstone::LineSink*> sinks)
      : sinks_(std::move(sinks)) {}
  std::vector<std::string> LossLines() const override {
    std::vector<std::string> lines;
    for (const hopstone::LineSink* sink : sinks_) {
      if (std::string line = sink->LossLine(); !line.empty()) {
        lines.push_back(std::move(line));
      }
    }
    return lines;
  }

 private:
  std::vector<const hopstone::LineSink*> sinks_;
};

class TerminalPainter : public hopstone::Painter {
 public:
  explicit TerminalPainter(hopstone::Terminal& terminal)
      : terminal_(terminal) {}
  void Paint(const hopstone::Screen& screen) override {
    terminal_.Paint(screen);
  }

 private:
  hopstone::Terminal& terminal_;
};

// Before any constructor and before main: SIGUSR1 and SIGHUP wait until the
// handlers are in place.
[[gnu::section(".preinit_array"),
  gnu::used]] void (*const kHoldSignals)(int, char**,
                                         char**) = hopstone::HoldRequestSignals;

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a closed stdout must not become the serial
  // port, with monitor text going into the TNC link.
  hopstone::OpenMissingStandardDescriptors();
  Parsed parsed = ParseOptions(argc, argv);
  // Only the station sets handlers; anything else takes the signals as
  // any program does.
  if (parsed.action != Parsed::Action::kRun) hopstone::ReleaseRequestSignals();
  switch (parsed.action) {
    case Parsed::Action::kHelp:
      return WriteAnswer(kUsage, "help");
    case Parsed::Action::kVersion:
      // The start-up's own version text on the second line.
      return WriteAnswer(std::string(kVersionLine) +
                             std::string(hopstone::kVersionText) + "\n" +
                             kLicenseLines,
                         "version");
    case Parsed::Action::kUsageError:
      ReportOnStderr("hopstone: " + parsed.error);
      ReportOnStderr("Try 'hopstone --help'.");
      return AsksForHeadless(argc, argv) ? hopstone::kConfigErrorStatus
                                         : kUsageStatus;
    case Parsed::Action::kCheck:
      return RunCheck(parsed.options);
    case Parsed::Action::kExplain:
      return RunExplain(parsed.options);
    case Parsed::Action::kRun:
      break;
  }
  const Options& options = parsed.options;

  // The log and the metrics file are opened before anything else starts, so
  // that a wrong path is told at once and nothing has been sent.
  std::optional<hopstone::TrafficLog> log;
  std::optional<hopstone::MetricsFile> metrics;
  if (!OpenAtStart(options.log, log) ||
      !OpenAtStart(options.metrics, metrics)) {
    return 1;
  }

  // Without a terminal (run by a supervisor) the program is headless as
  // well: the screen is kept but not shown, and its lines go to stdout.
  bool headless = options.headless || !hopstone::StandardStreamsAreTerminal();
  hopstone::InstallStopSignals(/*hangup_ends=*/!headless);
  hopstone::Terminal terminal;
  NoKeys no_keys;
  std::optional<TerminalPainter> painter;
  if (!headless) {
    try {
      terminal.Start();
    } catch (const std::exception& error) {
      ReportOnStderr(std::string("hopstone: ") + error.what());
      return 1;
    }
    painter.emplace(terminal);
  }
  hopstone::LineSink out("stdout", /*stamped=*/false);
  hopstone::LineSink report("stderr", /*stamped=*/false);
  if (headless) {
    out.Attach(hopstone::kStandardOutput, /*owned=*/false);
    report.Attach(hopstone::kStandardError, /*owned=*/false);
  }

  hopstone::SystemClock clock;
  hopstone::DevicePortOpener opener(options.com1, options.com2);
  hopstone::ServerConnection igate_link;
  std::vector<hopstone::PollSource*> watched = {&opener, &igate_link};
  if (headless) {
    watched.push_back(&out);
    watched.push_back(&report);
  } else {
    watched.push_back(&terminal);
  }
  hopstone::PollWaiter waiter(watched);
  hopstone::ProgramIo io;
  io.clock = &clock;
  io.keys = headless ? static_cast<hopstone::KeySource*>(&no_keys) : &terminal;
  io.opener = &opener;
  io.painter = painter ? &*painter : nullptr;
  io.waiter = &waiter;
  io.read_config = [&options] { return ReadConfig(options); };
  io.config_name = options.config;
  io.stop_signal = [&terminal] {
    if (int signal_number = hopstone::StopSignal()) return signal_number;
    // A keyboard that hung up or ended ends the program as SIGHUP does.
    return terminal.HungUp() ? hopstone::HangupSignal() : 0;
  };
  io.wait_for_key = !headless;
  // Headless, every failed start writes its echo into the journal: the
  // lines that set a key tell what was read, the comments nothing.
  io.config_echo = headless ? hopstone::ConfigEcho::kSettingLines
                            : hopstone::ConfigEcho::kEveryLine;
  if (headless || log) {
    io.monitor_line = [&](std::string_view line, bool is_report) {
      if (headless) (is_report ? report : out).Append(line);
      if (log) log->Append(line);
    };
  }
  // SIGHUP opens the log again; one that could not be opened is tried
  // again now and then.
  double log_retry_at = 0;
  io.each_pass = [&log, &log_retry_at]() -> std::string {
    bool hangup = hopstone::TakeHangup();
    if (!log) return {};
    if (!hangup &&
        (!log->closed() || hopstone::MonotonicSeconds() < log_retry_at)) {
      return {};
    }
    std::string notice = log->Reopen();
    if (log->closed()) {
      log_retry_at =
          hopstone::MonotonicSeconds() + hopstone::TrafficLog::kRetrySeconds;
    }
    return notice;
  };
  std::vector<const hopstone::LineSink*> sinks = {&out, &report};
  if (log) sinks.push_back(&log->sink());
  SinkLosses losses(sinks);
  io.line_outputs = &losses;
  io.take_report_request = hopstone::TakeReportRequest;
  if (metrics) {
    io.write_metrics = [&metrics](std::string_view text) {
      return metrics->Replace(text);
    };
  }
  io.start_unix_seconds = hopstone::UnixSeconds();
  io.igate_link = &igate_link;
  io.version = HOPSTONE_VERSION;
  io.flush = [&] {
    if (!headless) terminal.Flush();
    out.Flush();
    report.Flush();
    if (log) log->Flush();
  };

  hopstone::Program program(io);
  hopstone::ProgramEnd end = program.Run();
  // A terminal that went away ended the program: stderr is told, when it is
  // somewhere else than that terminal.
  const bool terminal_gone = !headless && terminal.Gone();
  terminal.Restore();
  // What is left for a reader that is slow; one that does not read at all
  // costs a moment and not the end.
  out.FlushWithin(kLastWriteSeconds);
  report.FlushWithin(kLastWriteSeconds);
  if (log) log->sink().FlushWithin(kLastWriteSeconds);
  // Headless, the report's lines are on stderr already; what is left to say
  // is the failure's own text.
  const std::string& why =
      headless && end.fatal_report ? end.detail : end.reason;
  if (terminal_gone) ReportOnStderr("hopstone: the terminal went away");
  if (!why.empty()) ReportOnStderr(why);
  // Headless, a supervisor starts a program that failed again: one whose
  // configuration is wrong says so with a status of its own, which the unit
  // does not restart on.
  if (headless && end.configuration_fault) return hopstone::kConfigErrorStatus;
  return end.exit_status;
}
