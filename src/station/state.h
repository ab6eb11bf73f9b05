// SPDX-License-Identifier: GPL-2.0-or-later
// The one state object: the tables and values that the stages share, and the
// outside world as the logic sees it (ports and console behind interfaces).
// Nothing of it is global; a test makes a fresh one in one line.
#ifndef HOPSTONE_STATION_STATE_H_
#define HOPSTONE_STATION_STATE_H_

#include <array>
#include <cstdint>
#include <string>

#include "base/channel.h"
#include "base/io.h"
#include "config/config_table.h"
#include "station/dupe_table.h"
#include "station/igate_status.h"
#include "station/routing.h"
#include "station/statistics.h"

namespace hopstone {

// The mode of a port: KISS frames to a TNC, or monitor text and typed lines
// with a terminal or an APRS client.
enum PortMode { kNotOpen, kKissMode, kTncMode };

struct State;

// How the decision and the frame path treat the frames they repeat, as the
// CALL stage reads it from its settings. The defaults change nothing.
struct PathPolicy {
  // A flood or trace request of more hops than this is trapped: it goes out
  // once from here and no further. 0: no limit.
  int max_hops = 0;
  // An alias counted down to 0 is marked as repeated.
  bool mark_used = false;
  // Only the own call takes a frame that another station has repeated.
  bool direct_only = false;
  // Seconds a frame is held before it is sent, in which another station's
  // repeat of it cancels it. 0: frames go at once.
  int viscous_seconds = 0;
};

// Where the engine hands a frame to be sent: the transmission on the ports,
// wired in by the program.
class FrameTransmitter {
 public:
  virtual ~FrameTransmitter() = default;
  // Sends `frame` (decoded, both FENDs included) on each of `targets` in
  // their order, and its monitor text to the ports in TNC mode; returns the
  // channels it went out on.
  virtual ChannelSet Transmit(State& state, std::string_view frame,
                              const ChannelList& targets) = 0;
};

// The sending channels as last worked out, with what they were worked out
// from: the settings of a stamp (ConfigTable::Stamp(); 0: none yet) and the
// port modes.
struct SendingChannelsKept {
  uint64_t stamp = 0;
  std::array<PortMode, 2> port_mode{kNotOpen, kNotOpen};
  ChannelList channels;
};

struct State {
  ConfigTable config;
  DupeTable dupe_table;
  std::array<double, kSubPorts> sub_port_counters{};
  std::array<PortMode, 2> port_mode{kNotOpen, kNotOpen};

  // Set by the flood and trace rules (SSID 0 to 7); outlives the frame.
  int hop_match = 0;

  PathPolicy policy;
  // The routes, the calls of the channels and the rate limits.
  Routing routing;

  // The counters of the ports and the heard list, since the start.
  Statistics statistics;
  // The iGate's connection and counters.
  IgateStatus igate;

  // The time of day read at the latest step boundary, with its fraction,
  // and the clock that never steps read with it.
  double now = 0;
  double monotonic = 0;

  // The one-second values, always updated together.
  double clock_seconds = 0;
  std::string clock_text = "00:00:00";
  bool tick_flag = false;

  double beacon_interval = 0;
  std::string own_frame_header;
  std::string startup_frame;

  // The stage now running, shown by the fatal report.
  std::string module_id;

  // Not owned. A port that is not open has no channel.
  std::array<ByteChannel*, 2> ports{};
  MonitorOutput* console = nullptr;
  FrameTransmitter* transmitter = nullptr;
  const LineOutputs* line_outputs = nullptr;

  // SendingChannels', worked out anew when the settings or a port's mode
  // change.
  mutable SendingChannelsKept sending_channels;
};

// Every channel that sends: a port in KISS mode, a sub-port whose character
// in the port's mask (PORTA, PORTB) is above "1"; port A's in sub-port
// order, then port B's.
ChannelList SendingChannels(const State& state);
// The same, worked out from the settings and the port modes every time.
ChannelList WorkOutSendingChannels(const State& state);
// Whether a KISS port with this sub-port mask (PORTA, PORTB) sends on the
// sub-port: its character of the mask is above "1".
bool SubPortSends(std::string_view mask, int sub_port);
// The mask slot of each port.
inline constexpr std::array<int, kPorts> kPortMaskSlots = {kPortAMask,
                                                           kPortBMask};
bool ChannelSends(const State& state, Channel channel);

// Hands a frame of the station's own to state.transmitter for every sending
// channel; returns the channels it went out on.
ChannelSet TransmitOnEveryChannel(State& state, std::string_view frame);

// Monitor text to every open TNC-mode port: the line, then LF CR, in one
// write. The last `information` bytes of the line are the frame's
// information, which ends there at its first CR or LF; every byte from 00
// to 1B left in the line is written as '.'.
void WriteToTncPorts(State& state, std::string_view line, size_t information);

}  // namespace hopstone

#endif  // HOPSTONE_STATION_STATE_H_
