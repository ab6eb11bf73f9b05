// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace hopstone {
namespace {

volatile sig_atomic_t stop_signal = 0;
volatile sig_atomic_t hangup = 0;
volatile sig_atomic_t report_request = 0;
volatile sig_atomic_t hangup_ends_program = 1;
int wake_pipe[2] = {-1, -1};

void OnSignal(int signal_number) {
  int saved_errno = errno;
  if (signal_number == SIGUSR1) {
    report_request = 1;
  } else if (signal_number != SIGHUP || hangup_ends_program) {
    stop_signal = signal_number;
  }
  if (signal_number == SIGHUP) {
    hangup = 1;
  }
  if (wake_pipe[1] >= 0) {
    char byte = 1;
    // A full pipe already wakes the wait.
    [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

// The signals that ask for something rather than end the program: until
// their handlers are in place they wait, blocked, instead of ending it.
sigset_t RequestSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGUSR1);
  sigaddset(&signals, SIGHUP);
  return signals;
}

}  // namespace

void HoldRequestSignals(int, char**, char**) {
  sigset_t signals = RequestSignals();
  sigprocmask(SIG_BLOCK, &signals, nullptr);
}

void ReleaseRequestSignals() {
  sigset_t signals = RequestSignals();
  sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

void InstallStopSignals(bool hangup_ends) {
  hangup_ends_program = hangup_ends ? 1 : 0;
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting poll() returns at once
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGUSR1, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A log that reaches the file size limit loses lines; it must not end the
  // station.
  signal(SIGXFSZ, SIG_IGN);
  // What came meanwhile is handled now.
  ReleaseRequestSignals();
}

int StopSignal() { return stop_signal; }

int HangupSignal() { return SIGHUP; }

bool TakeHangup() {
  if (!hangup) return false;
  hangup = 0;
  return true;
}

bool TakeReportRequest() {
  if (!report_request) return false;
  report_request = 0;
  return true;
}

int SignalWakeFd() { return wake_pipe[0]; }

void DrainSignalWakes() {
  char bytes[64];
  while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace hopstone
