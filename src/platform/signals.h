// The signals that end the program like F10 (SIGTERM, SIGINT, SIGHUP): their
// handler only records the signal; the main cycle looks at it between stages.
#ifndef HOPSTONE_PLATFORM_SIGNALS_H_
#define HOPSTONE_PLATFORM_SIGNALS_H_

namespace hopstone {

void InstallStopSignals();
// The signal that asked the program to stop, or 0.
int StopSignal();

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_SIGNALS_H_
