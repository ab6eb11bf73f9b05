// SPDX-License-Identifier: GPL-2.0-or-later
// The stage names that the fatal report shows as the Module Id: the stage
// that was running when a failure came.
#ifndef HOPSTONE_STATION_MODULE_ID_H_
#define HOPSTONE_STATION_MODULE_ID_H_

namespace hopstone::module_id {

inline constexpr char kReadConfig[] = "INIF";    // reading HOPSTONE.INI
inline constexpr char kConvertCalls[] = "CALL";  // the callsigns and paths
inline constexpr char kStartClock[] = "COMP";    // the first clock reading
inline constexpr char kOpenPorts[] = "COMM";     // opening the ports
inline constexpr char kDrawScreen[] = "SCRN";    // the screen's frame
inline constexpr char kStarted[] = "MAIN";       // the start-up line
inline constexpr char kStartupFrame[] = "KOUT";  // the start-up frame
inline constexpr char kKeyboard[] = "KEY";       // a key
inline constexpr char kPortAKiss[] = "AINT";     // receiving on KISS port A
inline constexpr char kPortATnc[] = "AINK";      // receiving on TNC port A
inline constexpr char kPortBTnc[] = "BINT";      // receiving on TNC port B
inline constexpr char kPortBKiss[] = "BINK";     // receiving on KISS port B
inline constexpr char kIgate[] = "IGAT";         // the iGate's connection
inline constexpr char kTick[] = "TICK";          // the once-a-second work
inline constexpr char kCommand[] = "PARS";       // a command

}  // namespace hopstone::module_id

#endif  // HOPSTONE_STATION_MODULE_ID_H_
