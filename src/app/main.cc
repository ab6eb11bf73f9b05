// hopstone [--com1 DEVICE] [--com2 DEVICE] [--headless] [--log FILE]: the
// digipeater on the terminal it is started in (or, headless, with its monitor
// lines on stdout), with HOPSTONE.INI from the working directory.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/program.h"
#include "config/config_reader.h"
#include "config/config_table.h"
#include "platform/files.h"
#include "platform/real_platform.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/traffic_log.h"

namespace {

constexpr char kUsage[] =
    "usage: hopstone [--com1 DEVICE] [--com2 DEVICE] [--headless] [--log "
    "FILE]\n"
    "       hopstone --help | --version\n"
    "\n"
    "Runs the digipeater in this terminal with HOPSTONE.INI from the working\n"
    "directory. COMPORTA and COMPORTB of HOPSTONE.INI choose serial port 1 or "
    "2;\n"
    "these options say which device each one is: a serial device such as\n"
    "/dev/ttyUSB0, the pty of a software TNC, or tcp:HOST:PORT for a TNC\n"
    "that offers KISS over TCP (a lost connection is tried again every 5\n"
    "seconds).\n"
    "\n"
    "  --com1 DEVICE   serial port 1 (default /dev/ttyS0)\n"
    "  --com2 DEVICE   serial port 2 (default /dev/ttyS1)\n"
    "  --headless      run without a terminal: every monitor line goes to\n"
    "                  stdout, a fatal error's report to stderr; SIGTERM or\n"
    "                  SIGINT ends it (also the way without a terminal)\n"
    "  --log FILE      append every monitor line to FILE behind its UTC date\n"
    "                  and time; SIGHUP opens FILE again (for logrotate)\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "F10 or the command END ends it (exit status 0); a fatal error or a "
    "missing\n"
    "port A ends it with exit status 1 and the reason on stderr.\n";

struct Options {
  std::string com1 = "/dev/ttyS0";
  std::string com2 = "/dev/ttyS1";
  std::string log;
  bool headless = false;
};

// Parses the command line; exits for --help, --version and any error.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string* target = nullptr;
    std::optional<std::string> value;
    for (auto [name, field] : {std::pair{"--com1", &options.com1},
                               {"--com2", &options.com2},
                               {"--log", &options.log}}) {
      std::string prefix = std::string(name) + "=";
      if (arg == name) {
        target = field;
        if (i + 1 < argc) value = argv[++i];
      } else if (arg.rfind(prefix, 0) == 0) {
        target = field;
        value = arg.substr(prefix.size());
      }
    }
    if (target != nullptr && value && !value->empty()) {
      *target = *value;
      continue;
    }
    if (arg == "--headless") {
      options.headless = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (arg == "--version") {
      std::printf("%.*s\n", static_cast<int>(hopstone::kVersionText.size()),
                  hopstone::kVersionText.data());
      std::exit(0);
    }
    std::fprintf(stderr, "hopstone: %s '%s'\n%s",
                 target != nullptr ? "missing value after" : "unknown option",
                 argv[i], kUsage);
    std::exit(2);
  }
  return options;
}

// The keyboard of a program without a terminal: no key ever comes.
class NoKeys : public hopstone::KeySource {
 public:
  std::string ReadKey() override { return {}; }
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

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);

  // The log is opened before anything else starts, so that a wrong path is
  // told at once and nothing has been sent.
  std::optional<hopstone::TrafficLog> log;
  if (!options.log.empty()) {
    try {
      log.emplace(options.log);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "hopstone: %s\n", error.what());
      return 1;
    }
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
      std::fprintf(stderr, "hopstone: %s\n", error.what());
      return 1;
    }
    painter.emplace(terminal);
  }

  hopstone::SystemClock clock;
  hopstone::DevicePortOpener opener(options.com1, options.com2);
  hopstone::PollWaiter waiter(headless ? -1 : terminal.Fd(), opener);
  hopstone::ProgramIo io;
  io.clock = &clock;
  io.keys = headless ? static_cast<hopstone::KeySource*>(&no_keys) : &terminal;
  io.opener = &opener;
  io.painter = painter ? &*painter : nullptr;
  io.waiter = &waiter;
  io.read_config = [] {
    return hopstone::ReadFileBytes(std::string(hopstone::kConfigFileName));
  };
  io.stop_signal = [] { return hopstone::StopSignal(); };
  io.wait_for_key = !headless;
  if (headless || log) {
    io.monitor_line = [&log, headless](std::string_view line, bool report) {
      if (headless) {
        hopstone::WriteEscapedLine(
            report ? hopstone::kStandardError : hopstone::kStandardOutput,
            line);
      }
      if (log) log->Append(line);
    };
  }
  io.each_pass = [&log] {
    if (hopstone::TakeHangup() && log) log->Reopen();
  };

  hopstone::Program program(io);
  hopstone::ProgramEnd end = program.Run();
  terminal.Restore();
  // Headless, the report's lines are on stderr already; what is left to say
  // is the failure's own text.
  const std::string& why =
      headless && end.fatal_report ? end.detail : end.reason;
  if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
  return end.exit_status;
}
