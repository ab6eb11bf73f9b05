// SPDX-License-Identifier: GPL-2.0-or-later
// kisssim: a simulated KISS TNC on a pseudo-terminal. It plays the frames of
// a traffic file into the pty as a TNC would deliver them from the air, each
// KISS-encoded (C0 00 ... C0, with C0 and DB escaped), with the file's pauses
// between them, and reads and decodes whatever the program on the other side
// sends back, so that the pty never fills up. Playback starts when the other
// side opens the pty and the simulator ends when it closes it again.
#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "ax25/traffic.h"
#include "base/failure.h"
#include "platform/files.h"
#include "platform/pty.h"
#include "serial/kiss.h"

namespace hopstone {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The name it is installed under, which its messages give.
constexpr char kName[] = "hopstone-kisssim";

// A raw string: \r or \xNN in it is printed as typed, and a closing parenthesis followed by a
// double quote would end it early.
constexpr std::string_view kHelp = R"(Usage: hopstone-kisssim [OPTION]...
A simulated KISS TNC: creates a pseudo-terminal and plays AX.25 UI frames
from a text file into it as a TNC on the air would deliver them, so that
HOPSTONE (or any KISS program) can be tried without a radio. Playback starts
when the other side opens the pty; it ends when that side closes it again.
It prints nothing but the pty path (with --print-path) and fatal errors.

Options:
  --link PATH        make PATH a symbolic link to the pty (removed at the end)
  --print-path       write the pty's device path, and nothing else, to stdout
  --file PATH        the traffic file (default: demo/traffic.txt next to the
                     build directory, or in the working directory)
  --loop             play the file again and again (the default)
  --once             play the file once, then keep the pty open
  --exit-after-once  play the file once and end after its last pause
  --speed FACTOR     play FACTOR times as fast: every pause is divided by it
  --capture FILE     write each frame the other side sends to FILE, one line
                     each, in the notation of the traffic file
  --parent PID       end when the process PID has gone
  --check            read the traffic file, report its faults, and end
  --help             show this text
  --version          show the version

It also ends on SIGTERM, SIGINT or SIGHUP. The exit status is 0, 1
after a fault (the reason goes to stderr), 2 for a wrong option.

The traffic file holds one frame a line in monitor notation:
  SOURCE>DEST,DIGI1,DIGI2*/K:INFO
  # a comment (a line whose first non-blank is #); blank lines are skipped
  pause SECONDS    wait before the next frame (pauses add up; those after
                   the last frame are the wait before the file starts again)
An address is a callsign (1 to 6 letters or digits, optional -SSID 0 to 15)
or 7 raw address bytes as 14 hex digits in braces, e.g. the tracker mark
destination {8E20A640404060}. As in monitor lines, a * after a digipeater
marks it and every digipeater before it as having repeated the frame:
DIGIA,DIGIB*,WIDE2-1 has been repeated by DIGIA and DIGIB. So a monitor
line from HOPSTONE's screen (after " IN:" or "OUTA:") can be pasted as it
is, once control bytes are written as escapes.
/K before the colon is the KISS sub-port 0 to 15 (default 0). The
information is everything after the first colon; \r \n \t \\ and \xNN stand
for CR, LF, TAB, a backslash and any byte.

Trying a configuration before going on the air:
  hopstone-kisssim --link /tmp/tnc --file my-frames.txt --once --capture sent.txt &
  cd my-station && hopstone --com1 /tmp/tnc
HOPSTONE shows every frame it hears and sends; sent.txt then holds exactly
what it would have transmitted, one frame a line (KISS parameter frames as
# comments with their bytes in hex). F10 ends HOPSTONE, and the simulator with it.
)";

// Set by the handler and tested by the loop in Play; 0 means that no stop was asked for, since
// signal numbers start at 1.
volatile sig_atomic_t stop_signal = 0;

void OnStopSignal(int signal_number) { stop_signal = signal_number; }

// errno is copied first, because building the message may change it. A caller that picks its own
// error sets errno before the call.
[[noreturn]] void ThrowSystemFailure(int number, const std::string& what) {
  int error = errno;
  throw Failure(number, what + ": " + std::strerror(error), error);
}

struct UsageError {
  std::string message;
};

// Empty strings and a parent of 0 stand for options not given. loop and exit_after_once together
// select a mode; Play looks at exit_after_once only when loop is false.
struct Options {
  std::string link;
  bool print_path = false;
  std::string file;
  bool loop = true;
  bool exit_after_once = false;
  double speed = 1;
  std::string capture;
  pid_t parent = 0;
  bool check = false;
  bool help = false;
  bool version = false;
};

// Throws UsageError for a command line it cannot take.
Options ParseOptions(int argc, char** argv) {
  enum : int {
    // Starting at 1 keeps these codes apart from what getopt_long returns by itself: -1 at the
    // end, ':' and '?' for faults, and the letter 'h'.
    kLink = 1,
    kPrintPath,
    kFile,
    kLoop,
    kOnce,
    kExitAfterOnce,
    kSpeed,
    kCapture,
    kParent,
    kCheck,
    kHelpOption,
    kVersionOption,
  };
  static const option kOptions[] = {
      {"link", required_argument, nullptr, kLink},
      {"print-path", no_argument, nullptr, kPrintPath},
      {"file", required_argument, nullptr, kFile},
      {"loop", no_argument, nullptr, kLoop},
      {"once", no_argument, nullptr, kOnce},
      {"exit-after-once", no_argument, nullptr, kExitAfterOnce},
      {"speed", required_argument, nullptr, kSpeed},
      {"capture", required_argument, nullptr, kCapture},
      {"parent", required_argument, nullptr, kParent},
      {"check", no_argument, nullptr, kCheck},
      {"help", no_argument, nullptr, kHelpOption},
      {"version", no_argument, nullptr, kVersionOption},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  // Keeps getopt_long from printing messages of its own beside those of UsageError. The leading
  // colon in ":h" makes it return ':' for a missing value, which tells that fault from an unknown
  // option.
  opterr = 0;
  int c;
  while ((c = ::getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1) {
    // The option as it was given, for the messages ("--speed" of
    // "--speed=x").
    std::string given = argv[optind - 1];
    given.erase(std::min(given.find('='), given.size()));
    switch (c) {
      case kLink:
        options.link = optarg;
        if (options.link.empty()) throw UsageError{"--link needs a path"};
        break;
      case kFile:
        options.file = optarg;
        break;
      case kCapture:
        options.capture = optarg;
        break;
      case kSpeed: {
        char* end = nullptr;
        options.speed = std::strtod(optarg, &end);
        // The first test catches an empty value, the second trailing text such as "2x". The range
        // is written as a negation so that "nan", which strtod accepts and which fails both
        // comparisons, is refused too.
        if (*optarg == '\0' || *end != '\0' ||
            !(options.speed > 0 && options.speed <= 1000)) {
          throw UsageError{"--speed needs a number above 0 and at most 1000"};
        }
        break;
      }
      case kParent: {
        char* end = nullptr;
        long pid = std::strtol(optarg, &end, 10);
        if (*optarg == '\0' || *end != '\0' || pid <= 0) {
          throw UsageError{"--parent needs a process id"};
        }
        options.parent = static_cast<pid_t>(pid);
        break;
      }
      case kPrintPath:
        options.print_path = true;
        break;
      case kLoop:
        options.loop = true;
        options.exit_after_once = false;
        break;
      case kOnce:
        options.loop = false;
        break;
      case kExitAfterOnce:
        options.loop = false;
        options.exit_after_once = true;
        break;
      case kCheck:
        options.check = true;
        break;
      case 'h':
      case kHelpOption:
        options.help = true;
        break;
      case kVersionOption:
        options.version = true;
        break;
      case ':':
        throw UsageError{given + " needs a value"};
      default:
        // An option that takes no value given one ("--once=x") and an
        // unknown option both end here.
        for (const option& known : kOptions) {
          // The closing table entry has a null name, which must not be made into a string. For
          // "--once=x", given is already cut to "--once" and matches here.
          if (known.name != nullptr && given == "--" + std::string(known.name))
            throw UsageError{given + " takes no value"};
        }
        throw UsageError{"unknown option " + std::string(argv[optind - 1])};
    }
  }
  if (optind < argc) {
    throw UsageError{"unknown option " + std::string(argv[optind])};
  }
  // Help, version and check end before a pty is made, so they need no way to find it.
  if (!options.help && !options.version && !options.check &&
      options.link.empty() && !options.print_path) {
    throw UsageError{
        "give --link PATH or --print-path, or nobody finds the pty"};
  }
  return options;
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The shipped sample: demo/ beside the directory of the executable (the
// build directory of the source tree), else demo/ of the working directory.
std::string DefaultTrafficFile() {
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    // readlink writes no terminating zero, so the length comes from its result. For
    // /src/build/hopstone-kisssim, dir becomes /src/build; the first candidate then resolves to
    // /src/demo/traffic.txt, the second to /src/build/demo/traffic.txt.
    std::string dir(exe, static_cast<size_t>(n));
    dir.erase(dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
    for (const char* candidate :
         {"/../demo/traffic.txt", "/demo/traffic.txt"}) {
      char* resolved = ::realpath((dir + candidate).c_str(), nullptr);
      if (resolved == nullptr) continue;
      std::string path = resolved;
      ::free(resolved);
      if (IsFile(path)) return path;
    }
  }
  if (IsFile("demo/traffic.txt")) return "demo/traffic.txt";
  throw Failure(kFileNotFound, "no demo/traffic.txt found; give --file PATH");
}

// The master side of a new pty whose slave is in raw mode.
class Pty {
 public:
  Pty() {
    // Closing the slave again leaves the master hung up until the other side
    // opens it, which is how playback knows when to start.
    RawPty pty = OpenRawPty();
    ::close(pty.slave);
    master_ = pty.master;
    slave_path_ = pty.slave_path;
  }
  ~Pty() { ::close(master_); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int master() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }

  // True while no one has the slave open.
  bool HungUp() const {
    // No events are asked for, because poll reports POLLHUP regardless; the zero timeout makes
    // this a look, not a wait.
    pollfd entry{master_, 0, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLHUP) != 0;
  }

 private:
  int master_ = -1;
  std::string slave_path_;
};

// A symbolic link to the pty, replaced atomically when a stale link is there
// and removed at the end if it still points to this pty.
class Link {
 public:
  Link(std::string path, std::string target)
      : path_(std::move(path)), target_(std::move(target)) {
    struct stat info {};
    // lstat looks at the link itself, so even a dangling link may be replaced, while a file or
    // directory at that path is refused and kept.
    if (::lstat(path_.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
      errno = EEXIST;
      ThrowSystemFailure(kFileAlreadyOpen, "cannot make the link " + path_);
    }
    // symlink fails on a name that exists, so the link is made under a temporary name and renamed
    // over path_. The process id keeps simulators running side by side apart; the unlink clears
    // what an earlier process with the same id left.
    std::string temporary = path_ + ".kisssim-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target_.c_str(), temporary.c_str()) != 0) {
      ThrowSystemFailure(kPathFileAccessError, "cannot make the link " + path_);
    }
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
      // unlink may change errno, so the error of rename is put back for the message.
      int error = errno;
      ::unlink(temporary.c_str());
      errno = error;
      ThrowSystemFailure(kPathFileAccessError, "cannot make the link " + path_);
    }
  }
  ~Link() {
    char target[4096];
    ssize_t n = ::readlink(path_.c_str(), target, sizeof target);
    // Keeps a link that has since been pointed at another pty, for example by a second simulator
    // given the same path. A negative length means that the link could not be read, for instance
    // because it is gone.
    if (n >= 0 && std::string_view(target, static_cast<size_t>(n)) == target_) {
      ::unlink(path_.c_str());
    }
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

 private:
  std::string path_;
  std::string target_;
};

class Capture {
 public:
  explicit Capture(const std::string& path) {
    if (path.empty()) return;
    file_ = ::fopen(path.c_str(), "we");
    if (file_ == nullptr)
      ThrowSystemFailure(kPathFileAccessError, "cannot write " + path);
  }
  ~Capture() {
    if (file_ != nullptr) ::fclose(file_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  void Write(std::string_view frame) {
    // Without a capture path file_ stays null and frames are dropped here, so Play need not ask.
    // Otherwise the flush after each line lets a reader follow the file while the simulator runs.
    if (file_ == nullptr) return;
    std::string line = FormatFrameLine(frame);
    line.push_back('\n');
    ::fwrite(line.data(), 1, line.size(), file_);
    ::fflush(file_);
  }

 private:
  FILE* file_ = nullptr;
};

// Signal 0 only tests for the process. EPERM would mean that it exists but may not be signalled,
// so only ESRCH counts as gone.
bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Pauses stay in file seconds until they are divided here: 3 seconds at speed 2 become 1.5.
SteadyClock::duration Scaled(double seconds, double speed) {
  return std::chrono::duration_cast<SteadyClock::duration>(
      std::chrono::duration<double>(seconds / speed));
}

// Reports each faulty line before it throws, so that one run shows them all. A returned Traffic
// has at least one frame, which Play relies on when it reads frames[0].
Traffic LoadTraffic(const std::string& path) {
  Traffic traffic = ParseTraffic(ReadFileBytes(path));
  for (const TrafficError& error : traffic.errors) {
    ::fprintf(stderr, "%s: %s:%d: %s\n", kName, path.c_str(), error.line,
              error.message.c_str());
  }
  if (!traffic.errors.empty()) {
    throw Failure(kIllegalFunctionCall, std::to_string(traffic.errors.size()) +
                                            " faulty line(s) in " + path);
  }
  if (traffic.frames.empty())
    throw Failure(kIllegalFunctionCall, "no frame in " + path);
  return traffic;
}

// Length of one pass before any speed factor: pauses of 1 and 2 before two frames and a final
// pause of 3 give 6.
double PassSeconds(const Traffic& traffic) {
  double seconds = traffic.final_pause;
  for (const TrafficFrame& frame : traffic.frames) seconds += frame.pause;
  return seconds;
}

// Stops on the signals that end the simulator. They stay blocked except
// while the loop waits in ppoll, so none is lost between a check and a wait.
sigset_t InstallSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    ::sigaction(signal_number, &action, nullptr);
    sigaddset(&stops, signal_number);
  }
  ::signal(SIGPIPE, SIG_IGN);
  // Receives the mask from before the block. The three signals are then taken out of it, since the
  // process may have been started with them blocked, and they could then not interrupt ppoll.
  sigset_t waiting;
  ::sigprocmask(SIG_BLOCK, &stops, &waiting);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
    sigdelset(&waiting, signal_number);
  return waiting;
}

// Sleeps until the timeout, an event on entry or a signal; ppoll puts the waiting mask in place
// for just that time. A null entry makes it a plain sleep. Interruption is no fault, as Play tests
// stop_signal next.
void Wait(pollfd* entry, SteadyClock::duration timeout,
          const sigset_t& waiting) {
  auto nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
  // A frame that is already due gives a negative time, which ppoll would refuse.
  if (nanoseconds < 0) nanoseconds = 0;
  timespec span{static_cast<time_t>(nanoseconds / 1000000000),
                static_cast<long>(nanoseconds % 1000000000)};
  if (::ppoll(entry, entry == nullptr ? 0 : 1, &span, &waiting) < 0 &&
      errno != EINTR) {
    ThrowSystemFailure(kDeviceIoError, "cannot wait for the pty");
  }
}

// Each turn of the loop queues at most one frame, writes what the pty takes, waits, and reads what
// came back. Stopping by a plain return, on a signal, a vanished parent, a hangup or the end of
// --exit-after-once, lets the objects in Run clean up.
void Play(const Options& options, const Traffic& traffic, Pty& pty,
          Capture& capture, const sigset_t& waiting) {
  constexpr auto kHangupCheck = std::chrono::milliseconds(100);
  constexpr auto kParentCheck = std::chrono::milliseconds(250);
  const int master = pty.master();
  bool connected = false;
  bool finished = false;  // played once, not looping
  size_t next = 0;        // the frame to send when `due` comes
  SteadyClock::time_point due;
  // Encoded bytes the pty has not taken yet. No new frame is queued until it is empty, so frames
  // never mix on the line.
  std::string pending;
  KissDecoder decoder;

  while (stop_signal == 0) {
    if (options.parent != 0 && ProcessGone(options.parent)) return;
    SteadyClock::time_point now = SteadyClock::now();
    if (!connected) {
      // Polling a master that is hung up would return at once, so this wait passes no descriptor
      // and looks again after 100 ms.
      if (pty.HungUp()) {
        Wait(nullptr, kHangupCheck, waiting);
        continue;
      }
      connected = true;
      due = now + Scaled(traffic.frames[0].pause, options.speed);
    }

    if (!finished && pending.empty() && now >= due) {
      if (next < traffic.frames.size()) {
        pending = KissEncode(traffic.frames[next].frame);
        ++next;
        // The pause of the following frame sets due; behind the last frame it is final_pause,
        // after which next equals the size and the branches below decide. With pauses 1 and 2 and
        // a final pause of 3, at speed 1, frames go out 1 and 3 seconds after the opening, the
        // file starts over at 6, and its first frame follows at 7.
        double pause = next < traffic.frames.size() ? traffic.frames[next].pause
                                                    : traffic.final_pause;
        due = now + Scaled(pause, options.speed);
      } else if (options.loop) {
        next = 0;
        due = now + Scaled(traffic.frames[0].pause, options.speed);
        continue;
      } else if (options.exit_after_once) {
        return;
      } else {
        // Nothing more is sent, but the loop goes on reading until the other side closes the pty.
        finished = true;
      }
    }

    while (!pending.empty()) {
      // write may take only part of the frame; the rest stays in pending for another try.
      ssize_t n = ::write(master, pending.data(), pending.size());
      if (n > 0) {
        pending.erase(0, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EIO)) {
        break;  // full, or the other side went away, which the poll shows
      } else {
        ThrowSystemFailure(kDeviceIoError, "cannot write to the pty");
      }
    }

    SteadyClock::duration timeout = std::chrono::hours(1);
    if (!finished && pending.empty()) timeout = due - SteadyClock::now();
    if (!pending.empty()) timeout = kParentCheck;
    // The end of the parent wakes no poll, so the wait is cut to 250 ms to check on it.
    if (options.parent != 0 && timeout > kParentCheck) timeout = kParentCheck;
    // POLLOUT is asked for only with bytes pending, since a pty with room would otherwise end each
    // wait at once. revents starts at 0, so an interrupted wait takes neither branch below.
    pollfd entry{master,
                 static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)),
                 0};
    Wait(&entry, timeout, waiting);

    // Input comes before the hangup test, so that frames sent just before the other side closed
    // are still read and captured.
    if ((entry.revents & POLLIN) != 0) {
      char buffer[4096];
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n < 0 && errno == EIO) return;  // the other side closed the pty
      for (ssize_t i = 0; i < n; ++i) {
        // A frame may be spread over several reads, so the decoder lives outside the loop and
        // keeps a partial one between them.
        if (decoder.Feed(buffer[i])) capture.Write(decoder.frame());
      }
    } else if ((entry.revents & (POLLHUP | POLLERR)) != 0) {
      return;
    }
  }
}

int Run(const Options& options) {
  if (options.help || options.version) {
    std::string text = options.help
                           ? std::string(kHelp)
                           : std::string(kName) + " " + HOPSTONE_VERSION + "\n";
    // fwrite may only fill the buffer, so a full disk or a closed pipe can first show in the
    // flush.
    if (::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
        ::fflush(stdout) == 0) {
      return 0;
    }
    ::fprintf(stderr, "%s: cannot write the %s: %s\n", kName,
              options.help ? "help" : "version", std::strerror(errno));
    return 1;
  }
  std::string path = options.file.empty() ? DefaultTrafficFile() : options.file;
  Traffic traffic = LoadTraffic(path);
  double pass = PassSeconds(traffic);
  if (options.check) {
    ::printf("%s: %zu frames, %.1f seconds a pass\n", path.c_str(),
             traffic.frames.size(), pass);
    return 0;
  }
  // With no pause at all, due would never lie in the future. The test comes after the --check
  // return, so such a file still passes the check.
  if (options.loop && pass <= 0) {
    throw Failure(kIllegalFunctionCall,
                  path +
                      " has no pause, so looping it would flood the "
                      "link; add a pause line or use --once");
  }

  // The order counts. Signals are caught first, so that a stop from here on runs the destructors
  // instead of killing the process with the link left behind. The capture file is opened before
  // the link is made, so a bad path leaves no link, and destruction in reverse removes the link
  // before the pty closes.
  sigset_t waiting = InstallSignals();
  Pty pty;
  Capture capture(options.capture);
  std::optional<Link> link;
  if (!options.link.empty()) link.emplace(options.link, pty.slave_path());
  // Comes once the link exists, so a reader of the path may use either. The flush matters because
  // stdout into a pipe is buffered and Play may run for a long time.
  if (options.print_path) {
    ::printf("%s\n", pty.slave_path().c_str());
    ::fflush(stdout);
  }
  Play(options, traffic, pty, capture, waiting);
  return 0;
}

}  // namespace
}  // namespace hopstone

int main(int argc, char** argv) {
  // Catching here unwinds the stack, so the link is removed and the pty closed before the message
  // is printed.
  try {
    return hopstone::Run(hopstone::ParseOptions(argc, argv));
  } catch (const hopstone::UsageError& error) {
    ::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", hopstone::kName,
              error.message.c_str(), hopstone::kName);
    return 2;
  } catch (const hopstone::Failure& failure) {
    ::fprintf(stderr, "%s: %s\n", hopstone::kName, failure.what());
    return 1;
  }
}
