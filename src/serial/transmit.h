// Frame transmission: the single way out of the station. A frame goes to every
// sending KISS sub-port of every port in KISS mode, with the KISS command byte
// rewritten per sub-port, and its monitor text to every port in TNC mode.
// A sub-port mask (PORTA for port A, PORTB for port B) gives sub-port k the
// character at index k; the sub-port sends when that character is above "1".
#ifndef HOPSTONE_SERIAL_TRANSMIT_H_
#define HOPSTONE_SERIAL_TRANSMIT_H_

#include <string>
#include <string_view>

#include "station/state.h"

namespace hopstone {

// Sends state.out_frame as described above, KISS ports first (port A, then
// port B), then the TNC-mode ports. On a KISS port each copy is written as its
// KISS-escaped bytes followed by 0D (on a port that ends KISS frames so) in
// one write; the sub-port's counter grows
// by the held (unescaped) length, and the frame counts as sent on that port
// and sub-port, which state.sent_on then names. Leaves out_frame with the
// command byte of the last sub-port used.
void TransmitFrame(State& state);

// Whether a KISS port with this sub-port mask (PORTA, PORTB) sends on the
// sub-port: its character of the mask is above "1".
bool SubPortSends(std::string_view mask, int sub_port);

// The transmission as the engine reaches it; it keeps its buffers from frame
// to frame, so that a frame costs no allocation once they have grown.
class PortTransmitter final : public FrameTransmitter {
 public:
  void Transmit(State& state) override;
  void TransmitOn(State& state, int port, int sub_port) override;

 private:
  // Renders the monitor line of out_frame behind the prefix in line_.
  void RenderLine(State& state, std::string_view prefix);
  // Sends on every sending sub-port of a KISS port; returns true when it
  // sent.
  bool SendOnKissPort(State& state, int port, int mask_slot,
                      std::string_view prefix);
  // Sends one copy on the port and sub-port.
  void SendCopy(State& state, int port, int sub_port, std::string_view prefix);

  std::string wire_;
  std::string line_;
};

}  // namespace hopstone

#endif  // HOPSTONE_SERIAL_TRANSMIT_H_
