// SPDX-License-Identifier: GPL-2.0-or-later
// End-to-end harness: runs the real build/hopstone in a private tmux server
// (an 80x25 terminal) in a temporary directory with its HOPSTONE.INI, with
// pty pairs as its serial ports. Every wait polls for a condition until a
// deadline; nothing sleeps for a fixed time to let something happen.
#ifndef HOPSTONE_TESTS_E2E_HARNESS_H_
#define HOPSTONE_TESTS_E2E_HARNESS_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/pty.h"

namespace hopstone::e2e {

inline constexpr auto kDeadline = std::chrono::seconds(20);

inline std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

// How often `needle` stands in `text`.
inline size_t Count(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// Polls the condition until it holds or the deadline passes.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds deadline = kDeadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The test's end of a port: what the program sends collects in received().
class ReceivingEnd {
 public:
  // Reads what is waiting into received().
  void Drain() {
    char buffer[4096];
    ssize_t n;
    while (fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0) {
      received_.append(buffer, static_cast<size_t>(n));
    }
  }
  // Waits until the received bytes contain `bytes`.
  bool WaitForBytes(const std::string& bytes) {
    return WaitFor([&] {
      Drain();
      return received_.find(bytes) != std::string::npos;
    });
  }
  std::string& received() { return received_; }
  // The test's descriptor, non-blocking.
  int fd() const { return fd_; }

 protected:
  // Non-blocking; -1 while there is none.
  int fd_ = -1;

 private:
  std::string received_;
};

// A pty pair standing in for a TNC or a terminal on a serial port: the
// program opens the slave; the test reads and writes the master.
class PtyPort : public ReceivingEnd {
 public:
  PtyPort() {
    RawPty pty = OpenRawPty();
    fd_ = pty.master;
    slave_ = pty.slave;
    path_ = pty.slave_path;
  }
  ~PtyPort() {
    CloseMaster();
    if (slave_ >= 0) ::close(slave_);
  }
  const std::string& path() const { return path_; }

  void Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else {
        pollfd wait{fd_, POLLOUT, 0};
        ::poll(&wait, 1, 100);
      }
    }
  }
  void CloseMaster() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void CloseSlave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
  }

 private:
  int slave_ = -1;
  std::string path_;
};

// The exit status that a run script left in dir/status, once it is there.
inline std::optional<int> ExitStatusIn(const std::string& dir) {
  std::ifstream file(dir + "/status");
  int status;
  if (file >> status) return status;
  return std::nullopt;
}

// Waits for the exit status in dir/status; -1 at the deadline.
inline int WaitForExitStatusIn(const std::string& dir) {
  std::optional<int> status;
  WaitFor([&] { return (status = ExitStatusIn(dir)).has_value(); });
  return status.value_or(-1);
}

// A command in a private tmux server of its own, in an 80x25 pane, run in a
// fresh temporary directory that goes with the session. The pane stays after
// the command ends, so its last screen can be read; the command's stderr is
// kept in the file "stderr" there and its exit status in "status". With
// `utf8` tmux and the command run in a UTF-8 locale.
class TmuxSession {
 public:
  // `name` tells the sessions of different tests apart in /tmp.
  explicit TmuxSession(const std::string& name, bool utf8 = false)
      : utf8_(utf8) {
    std::string pattern = "/tmp/" + name + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("no temp dir");
    dir_ = pattern;
    socket_ = name + "-" + std::to_string(::getpid()) + "-" +
              dir_.substr(dir_.size() - 6);
  }
  ~TmuxSession() {
    Tmux("kill-server");
    RunCommand("rm -rf '" + dir_ + "'");
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;
  const std::string& dir() const { return dir_; }

  // Runs the shell command line in the directory, in the pane.
  void Run(const std::string& command) {
    std::ofstream(dir_ + "/run.sh")
        << "cd '" << dir_ << "' || exit 1\n"
        << (utf8_ ? "LC_ALL=C.UTF-8 " : "") << command << " 2>stderr\n"
        << "echo $? >status.tmp\nmv status.tmp status\nexec sleep 600\n";
    Tmux("-f /dev/null new-session -d -x 80 -y 25 -s main 'sh " + dir_ +
         "/run.sh'");
  }
  // A tmux format of the pane, such as "#{alternate_on}".
  std::string PaneFormat(const std::string& format) {
    std::string value = Tmux("display-message -p -t main '" + format + "'");
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  std::string Screen() { return Tmux("capture-pane -p -t main"); }
  std::vector<std::string> ScreenRows() {
    std::vector<std::string> rows;
    std::istringstream lines(Screen());
    std::string line;
    while (std::getline(lines, line)) rows.push_back(line);
    rows.resize(25);
    return rows;
  }
  bool WaitForScreen(const std::string& text) {
    return WaitFor([&] { return Screen().find(text) != std::string::npos; });
  }
  // Keys in tmux send-keys notation ("F10", "Enter", "-l text").
  void SendKeys(const std::string& keys) { Tmux("send-keys -t main " + keys); }
  void Type(const std::string& text) {
    Tmux("send-keys -t main -l '" + text + "'");
  }

  // The exit status once the command has ended, or -1 at the deadline.
  int WaitForExit() { return WaitForExitStatusIn(dir_); }
  bool Ended() { return ExitStatusIn(dir_).has_value(); }
  std::string Stderr() {
    std::ifstream file(dir_ + "/stderr");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // Any tmux command for this server; the session is "main".
  std::string Tmux(const std::string& command) {
    return RunCommand(std::string(utf8_ ? "LC_ALL=C.UTF-8 tmux -u" : "tmux") +
                      " -L '" + socket_ + "' " + command + " 2>/dev/null");
  }

 private:
  bool utf8_;
  std::string dir_;
  std::string socket_;
};

// The program in a tmux session of its own, in a directory with its
// HOPSTONE.INI (none when `ini` is empty): the hopstone of
// `program_directory`, which for the tests is the build directory.
class Hopstone : public TmuxSession {
 public:
  Hopstone(const std::string& ini, std::string program_directory)
      : TmuxSession("hopstone-e2e"),
        program_(std::move(program_directory) + "/hopstone") {
    if (!ini.empty())
      std::ofstream(dir() + "/HOPSTONE.INI", std::ios::binary) << ini;
  }
#ifdef HOPSTONE_BINARY_DIR
  explicit Hopstone(const std::string& ini)
      : Hopstone(ini, HOPSTONE_BINARY_DIR) {}
#endif
  // The program still running is ended before the tmux server goes, while
  // its shell still waits for it. A shell that dies of the hang-up while the
  // sanitizers' leak check at the program's exit holds it stopped orphans
  // its process group, and the kernel's SIGCONT to that group undoes the
  // stop the check waits for: the check would spin for ever.
  ~Hopstone() {
    for (int pid : Pids()) ::kill(pid, SIGTERM);
    WaitFor([&] { return Pids().empty(); });
  }
  Hopstone(const Hopstone&) = delete;
  Hopstone& operator=(const Hopstone&) = delete;

  // The path of the program.
  const std::string& program() const { return program_; }

  // Starts the program with the given arguments. A `wrapper` (such as
  // "strace -c -o FILE") runs the program.
  void Start(const std::string& arguments, const std::string& wrapper = "") {
    Run(wrapper + " '" + program_ + "' " + arguments);
  }
  // The program's process id, found by its working directory, or -1.
  int Pid() {
    std::vector<int> pids = Pids();
    return pids.empty() ? -1 : pids.front();
  }
  std::vector<int> Pids() {
    std::vector<int> pids;
    std::istringstream list(RunCommand("pgrep -x hopstone"));
    int pid;
    while (list >> pid) {
      char link[64];
      std::snprintf(link, sizeof link, "/proc/%d/cwd", pid);
      char target[4096] = {};
      if (::readlink(link, target, sizeof target - 1) > 0 && dir() == target)
        pids.push_back(pid);
    }
    return pids;
  }

 private:
  std::string program_;
};

}  // namespace hopstone::e2e

#endif  // HOPSTONE_TESTS_E2E_HARNESS_H_
