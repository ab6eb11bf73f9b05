// The signals that end the program like F10 (SIGTERM, SIGINT, and SIGHUP for
// a program on a terminal): their handler only records the signal; the main
// cycle looks at it between stages. Without a terminal SIGHUP does not end
// the program: it asks for the traffic log to be opened again.
#ifndef HOPSTONE_PLATFORM_SIGNALS_H_
#define HOPSTONE_PLATFORM_SIGNALS_H_

namespace hopstone {

void InstallStopSignals(bool hangup_ends);
// The signal that asked the program to stop, or 0.
int StopSignal();
// Whether SIGHUP came since the last call.
bool TakeHangup();

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_SIGNALS_H_
