// SPDX-License-Identifier: GPL-2.0-or-later
// The one-line monitor text of a KISS frame:
// source ">" destination {"," digipeater ["*"]} "/" sub-port ":" information.
// A frame is held as it travels on a KISS link without transparency coding:
// FEND, the command byte (sub-port in the high nibble), destination (bytes
// 3-9), source (10-16), digipeaters, 03 F0, information, FEND.
#ifndef HOPSTONE_AX25_MONITOR_LINE_H_
#define HOPSTONE_AX25_MONITOR_LINE_H_

#include <string>
#include <string_view>

#include "ax25/frame_view.h"

namespace hopstone {

// Never reads outside the frame: an address that the frame does not hold in
// full is left out (a frame shorter than 16 bytes lacks its source, and its
// destination when shorter than 9), the address walk stops where the next
// address would run off the end, and a frame without 03 F0 shows no
// information.
std::string RenderMonitorLine(std::string_view frame);

// Appends the monitor line to `line` (lets hot paths reuse a buffer);
// returns MonitorInformationSize of the frame.
size_t AppendMonitorLine(std::string_view frame, std::string& line);
// The same for a caller that has found the frame's ControlPid already
// (npos when it has none), which spares the second search of the frame.
size_t AppendMonitorLine(std::string_view frame, size_t control_pid,
                         std::string& line);

// How many bytes at the end of the frame's monitor line are its
// information.
size_t MonitorInformationSize(std::string_view frame);

// Zero-based index of the 03 of the first 03 F0 pair, or npos.
inline size_t FindControlPid(std::string_view frame) {
  return FrameView(frame).ControlPid();
}

}  // namespace hopstone

#endif  // HOPSTONE_AX25_MONITOR_LINE_H_
