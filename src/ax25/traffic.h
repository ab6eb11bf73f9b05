// SPDX-License-Identifier: GPL-2.0-or-later
// The traffic file of the KISS TNC simulator: one AX.25 UI frame a line, in
// the notation of the monitor lines, with pauses between them.
//
//   # a comment                       (a line whose first non-blank is '#')
//   pause 2.5                         (seconds to wait before the next frame)
//   SOURCE>DEST,DIGI1*,DIGI2/K:INFO   (a frame)
//
// An address is a callsign of 1 to 6 letters and digits with an optional
// "-SSID" of 0 to 15, or seven raw address bytes as 14 hex digits in braces,
// {8E20A640404060}, for destinations that no callsign text encodes (the
// tracker mark 8E 20 A6). As in monitor lines, a "*" after a digipeater sets
// the has-been-repeated bit of that one and of every digipeater before it:
// DIGIA,DIGIB*,WIDE2-1 has been repeated by DIGIA and DIGIB. A digipeater
// after the star whose bit is set too can be written raw. "/K" before
// the colon is the KISS sub-port 0 to 15 (0 when left out). The information
// runs from the first colon to the end of the line, blanks included; "\r",
// "\n", "\t", "\\" and "\xNN" stand for CR, LF, TAB, a backslash and any byte.
// The extension bit goes on the last address; control and PID are 03 F0.
//
// A frame is held as the rest of the program holds it: C0, the command byte
// (sub-port in the high nibble, 0 for data), destination, source,
// digipeaters, 03 F0, information, C0, with no transparency coding.
#ifndef HOPSTONE_AX25_TRAFFIC_H_
#define HOPSTONE_AX25_TRAFFIC_H_

#include <string>
#include <string_view>
#include <vector>

#include "ax25/frame_view.h"

namespace hopstone {

inline constexpr double kMaxPauseSeconds = 3600;

// A frame line's held frame, or why the line holds none.
struct ParsedFrame {
  std::string frame;
  std::string error;  // empty when the line is a frame
};

struct TrafficFrame {
  double pause = 0;  // seconds to wait before sending it
  std::string frame;
  int line = 0;  // counted from 1
};

struct TrafficError {
  int line = 0;
  std::string message;
  bool operator==(const TrafficError&) const = default;
};

struct Traffic {
  std::vector<TrafficFrame> frames;
  // The pause lines after the last frame: the wait before the file ends or
  // starts again.
  double final_pause = 0;
  std::vector<TrafficError> errors;
};

// One frame line, without its line end.
ParsedFrame ParseFrameLine(std::string_view line);

// A whole file. Lines end at LF, CR LF or CR. Every faulty line is reported
// and left out; the others are kept.
Traffic ParseTraffic(std::string_view text);

// The frame line that ParseFrameLine turns back into exactly these bytes,
// with the sub-port always shown.
// A frame the notation cannot hold (another command or control, no end of
// the address field, more than eight digipeaters) gives "#" and its bytes in
// hex, a comment line.
std::string FormatFrameLine(std::string_view frame);

}  // namespace hopstone

#endif  // HOPSTONE_AX25_TRAFFIC_H_
