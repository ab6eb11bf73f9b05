// hopstone [--com1 DEVICE] [--com2 DEVICE]: the digipeater on the terminal it
// is started in, with HOPSTONE.INI from the working directory.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "config/config_reader.h"
#include "config/config_table.h"
#include "core/program.h"
#include "platform/files.h"
#include "platform/real_platform.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

// Turns the command line into two device names, wires the platform objects together and runs the
// digipeater until it ends. ParseOptions comes first, so a wrong command line exits before the
// terminal is touched. main then fills a ProgramIo with pointers to its own locals and hands it to
// Program. NoKeys and a null painter stand in where there is no terminal.
constexpr char kUsage[] =
    "usage: hopstone [--com1 DEVICE] [--com2 DEVICE]\n"
    "       hopstone --help | --version\n"
    "\n"
    "Runs the digipeater in this terminal with HOPSTONE.INI from the working\n"
    "directory. COMPORTA and COMPORTB of HOPSTONE.INI choose serial port 1 or "
    "2;\n"
    "these options say which device each one is: a serial device such as\n"
    "/dev/ttyUSB0, the pty of a software TNC, or tcp:HOST:PORT for a TNC\n"
    "that offers KISS over TCP.\n"
    "\n"
    "  --com1 DEVICE   serial port 1 (default /dev/ttyS0)\n"
    "  --com2 DEVICE   serial port 2 (default /dev/ttyS1)\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "F10 or the command END ends it (exit status 0); a fatal error or a "
    "missing\n"
    "port A ends it with exit status 1 and the reason on stderr.\n";

struct Options {
  std::string com1 = "/dev/ttyS0";
  std::string com2 = "/dev/ttyS1";
};

// Parses the command line; exits for --help, --version and any error.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string* target = nullptr;
    std::optional<std::string> value;
    // Each name is paired with a pointer into `options`, so one loop body serves both ports and an
    // accepted value is written straight to its field.
    for (auto [name, field] :
         {std::pair{"--com1", &options.com1}, {"--com2", &options.com2}}) {
      // The joined form: "--com1=/dev/ttyUSB0" starts with the seven characters "--com1=", and the
      // rest is the device.
      std::string prefix = std::string(name) + "=";
      if (arg == name) {
        target = field;
        if (i + 1 < argc) value = argv[++i];
      } else if (arg.rfind(prefix, 0) == 0) {
        target = field;
        value = arg.substr(prefix.size());
      }
    }
    // An empty or absent device is not accepted: "--com1=" falls through with `target` set, which
    // selects the "missing device after" message below. When an option is repeated, the last one
    // wins.
    if (target != nullptr && value && !value->empty()) {
      *target = *value;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (arg == "--version") {
      // The precision bounds the output, since a string view need not end in a null byte.
      std::printf("%.*s\n", static_cast<int>(hopstone::kVersionText.size()),
                  hopstone::kVersionText.data());
      std::exit(0);
    }
    std::fprintf(stderr, "hopstone: %s '%s'\n%s",
                 target != nullptr ? "missing device after" : "unknown option",
                 argv[i], kUsage);
    // Status 2 keeps usage errors apart from the 1 returned when the terminal cannot start.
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
  // Not owned: the terminal must outlive the painter, so main declares it first.
  hopstone::Terminal& terminal_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  hopstone::InstallStopSignals();

  // Without a terminal (run by a supervisor) the screen is kept but not shown.
  bool has_terminal = ::isatty(STDOUT_FILENO) && ::isatty(STDIN_FILENO);
  hopstone::Terminal terminal;
  NoKeys no_keys;
  std::optional<TerminalPainter> painter;
  if (has_terminal) {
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
  hopstone::PollWaiter waiter(has_terminal ? terminal.Fd() : -1, opener);
  hopstone::ProgramIo io;
  io.clock = &clock;
  // The two branches have unrelated pointer types; the cast gives them KeySource* in common.
  io.keys =
      has_terminal ? static_cast<hopstone::KeySource*>(&terminal) : &no_keys;
  io.opener = &opener;
  io.painter = painter ? &*painter : nullptr;
  io.waiter = &waiter;
  // The file is read when the program calls this, not here.
  io.read_config = [] {
    return hopstone::ReadFileBytes(std::string(hopstone::kConfigFileName));
  };
  io.stop_signal = [] { return hopstone::StopSignal(); };
  io.wait_for_key = has_terminal;

  hopstone::Program program(io);
  hopstone::ProgramEnd end = program.Run();
  // Comes before the message, so that the reason is printed to the restored terminal.
  terminal.Restore();
  if (!end.reason.empty()) std::fprintf(stderr, "%s\n", end.reason.c_str());
  return end.exit_status;
}
