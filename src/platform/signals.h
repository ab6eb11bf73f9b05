// SPDX-License-Identifier: GPL-2.0-or-later
// The signals that end the program like F10 (SIGTERM, SIGINT, and SIGHUP for
// a program on a terminal): their handler only records the signal and wakes
// the cycle's wait through a pipe, so a signal that comes just before the
// wait is not slept through; the cycle looks at it once per pass. Without a
// terminal SIGHUP does not end the program: it asks for the traffic log to be
// opened again. SIGUSR1 asks for the report of the statistics, in the same
// way.
#ifndef HOPSTONE_PLATFORM_SIGNALS_H_
#define HOPSTONE_PLATFORM_SIGNALS_H_

namespace hopstone {

// Blocks SIGUSR1 and SIGHUP, whose default is to end the program: a log
// rotation or a report asked for while the program starts must not end it.
// Run from the program's first instruction on (its arguments are those of a
// function of .preinit_array); InstallStopSignals, or ReleaseRequestSignals
// for a run that never sets the handlers, lets them through again.
void HoldRequestSignals(int, char**, char**);
void ReleaseRequestSignals();

// Sets the handlers, then lets through what HoldRequestSignals held.
void InstallStopSignals(bool hangup_ends);
// The signal that asked the program to stop, or 0.
int StopSignal();
// The number StopSignal gives after a hang-up.
int HangupSignal();
// Whether SIGHUP came since the last call.
bool TakeHangup();
// Whether SIGUSR1 came since the last call.
bool TakeReportRequest();
// The descriptor that becomes readable when a signal came; -1 before
// InstallStopSignals. DrainSignalWakes empties it.
int SignalWakeFd();
void DrainSignalWakes();

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_SIGNALS_H_
