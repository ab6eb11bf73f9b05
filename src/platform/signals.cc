#include "platform/signals.h"

#include <signal.h>

namespace hopstone {
namespace {

volatile sig_atomic_t stop_signal = 0;
volatile sig_atomic_t hangup = 0;
volatile sig_atomic_t hangup_ends_program = 1;

void OnStopSignal(int signal_number) {
  if (signal_number == SIGHUP) {
    hangup = 1;
    if (!hangup_ends_program) return;
  }
  stop_signal = signal_number;
}

}  // namespace

void InstallStopSignals(bool hangup_ends) {
  hangup_ends_program = hangup_ends ? 1 : 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting poll() returns at once
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int StopSignal() { return stop_signal; }

bool TakeHangup() {
  if (!hangup) return false;
  hangup = 0;
  return true;
}

}  // namespace hopstone
