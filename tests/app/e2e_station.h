// SPDX-License-Identifier: GPL-2.0-or-later
// What the end-to-end tests of the station share: frames as a TNC sends them,
// a KISS TNC on a loopback TCP port, and the program run without a terminal
// as a supervisor runs it.
#ifndef HOPSTONE_TESTS_CORE_E2E_STATION_H_
#define HOPSTONE_TESTS_CORE_E2E_STATION_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "fakes.h"
#include "loopback.h"
#include "serial/kiss.h"
#include "support/frames.h"

namespace hopstone::e2e {

// Two KISS ports that both send on sub-port 0, and the alias RELAY.
inline constexpr char kTwoKissPorts[] =
    "COMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB 2\r\nMYALIAS RELAY\r\n";

inline const std::string kParameters =
    Hex("C0 01 32 C0 0D C0 02 3F C0 0D C0 03 0A C0 0D");
// The station's own call as the default configuration gives it.
inline const std::string kOwnRepeated = Hex("9C 9E 86 98 AA 8A F5");

// The head of the frames the default station sends itself (empty BP).
inline const std::string kOwnHeader =
    Hex("C0 00 82 A0 A4 A6 40 40 60 9C 9E 86 98 AA 8A 74 40 40 40 40 40 40 61 "
        "03 F0");

// A held KISS frame: sub-port, destination, source, digipeaters ("*" for
// repeated), information.
inline std::string Frame(int sub_port, const std::string& destination,
                         const std::string& source,
                         const std::vector<std::string>& path,
                         const std::string& info) {
  return UiFrame(source, destination, path, info,
                 static_cast<char>(sub_port << 4));
}

using ::hopstone::OnWire;

// On a TCP link a frame ends with its closing FEND: no 0D follows.
inline const std::string kTcpParameters =
    Hex("C0 01 32 C0 C0 02 3F C0 C0 03 0A C0");
inline std::string OnTcp(const std::string& frame) { return KissEncode(frame); }

// The frame as the station repeats it through its alias on sub-port 0.
inline std::string RepeatedThroughAlias(std::string frame) {
  frame.replace(16, 7, kOwnRepeated);
  frame[1] = '\0';
  return frame;
}

inline long RssKilobytes(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

inline std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A KISS TNC that listens on a loopback TCP port, as software TNCs do. With
// a small receive buffer and no reading, it is a TNC that takes nothing.
class TcpTnc : public ReceivingEnd {
 public:
  explicit TcpTnc(int receive_buffer = 0) {
    LoopbackListener listener = ListenOnLoopback(1, receive_buffer);
    listener_ = listener.fd;
    port_ = listener.port;
  }
  ~TcpTnc() {
    Close();
    ::close(listener_);
  }
  int port() const { return port_; }
  std::string Address() const {
    return "tcp:127.0.0.1:" + std::to_string(port_);
  }
  // Waits for the program to connect; a connection before is closed.
  bool Accept() {
    Close();
    pollfd wait{listener_, POLLIN, 0};
    if (::poll(&wait, 1, 20000) != 1) return false;
    fd_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return fd_ >= 0;
  }
  void Write(const std::string& bytes) {
    ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // Waits a moment at most for room to write.
  bool WaitWritable() {
    pollfd wait{fd_, POLLOUT, 0};
    return ::poll(&wait, 1, 100) == 1;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int listener_ = -1;
  int port_ = 0;
};

// The program started by sh -c in the directory of `program`, with the
// standard descriptors the caller chose: `redirections` is shell text such as
// "</dev/null >stdout 2>stderr". Before the exec the child may get a file
// size limit, or the write end of a pipe as its stdout.
class ShellRun {
 public:
  ShellRun(const Hopstone& program, const std::string& arguments,
           const std::string& redirections, rlim_t file_size_limit = 0,
           int stdout_fd = -1)
      : dir_(program.dir()) {
    std::string command = "cd '" + dir_ + "' && exec '" + program.program() +
                          "' " + arguments + " " + redirections;
    pid_ = ::fork();
    if (pid_ == 0) {
      if (file_size_limit > 0) {
        // The hard limit stays, so the test may lift the soft one later.
        rlimit limit{file_size_limit, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      if (stdout_fd >= 0) ::dup2(stdout_fd, 1);
      // For a run on a terminal.
      ::setenv("TERM", "xterm", 1);
      ::execl("/bin/sh", "sh", "-c", command.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ShellRun(const ShellRun&) = delete;
  ShellRun& operator=(const ShellRun&) = delete;
  ~ShellRun() {
    if (status_ < 0 && pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int pid() const { return pid_; }
  void Signal(int signal_number) { ::kill(pid_, signal_number); }
  // The exit status once the program has ended, or -1 at the deadline.
  int WaitForExit(std::chrono::milliseconds deadline = kDeadline) {
    WaitFor(
        [&] {
          int status = 0;
          if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
          status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
          return true;
        },
        deadline);
    return status_;
  }
  // Sends the signal and gives the exit status if it comes within the
  // deadline, else -1.
  int SignalAndWait(int signal_number,
                    std::chrono::milliseconds deadline = kDeadline) {
    Signal(signal_number);
    return WaitForExit(deadline);
  }
  std::string Stdout() const { return FileText(dir_ + "/stdout"); }
  std::string Stderr() const { return FileText(dir_ + "/stderr"); }
  bool WaitForStdout(const std::string& text) const {
    return WaitFor([&] { return Stdout().find(text) != std::string::npos; });
  }

 private:
  std::string dir_;
  int pid_ = -1;
  int status_ = -1;
};

// The program without a terminal: stdin from /dev/null, stdout and stderr
// into the files "stdout" and "stderr" of its directory.
class HeadlessRun : public ShellRun {
 public:
  HeadlessRun(const Hopstone& program, const std::string& arguments)
      : ShellRun(program, arguments, "</dev/null >stdout 2>stderr") {}
};

}  // namespace hopstone::e2e

#endif  // HOPSTONE_TESTS_CORE_E2E_STATION_H_
