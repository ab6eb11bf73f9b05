// SPDX-License-Identifier: GPL-2.0-or-later
// The soak driver's own reading of the frames the program sends, written
// apart from the program's code so that it checks the program instead of
// agreeing with it (the frames it sends come from tests/support/frames.h). A
// held frame is C0, the KISS command byte, the address field (destination,
// source, digipeaters; 7 bytes each, the last with bit 0 of its SSID byte
// set), control and PID, information, C0. On the wire a C0 inside travels as
// DB DC and a DB as DB DD, and the program ends every frame it sends with 0D.
#ifndef HOPSTONE_TOOLS_SOAK_FRAMES_H_
#define HOPSTONE_TOOLS_SOAK_FRAMES_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hopstone::soak {

// The monitor line of a well-formed frame: source>destination,digipeaters
// (the last of each run of repeated ones starred)/sub-port:information,
// without a final carriage return.
std::string Render(std::string_view frame);

// What is wrong with a frame the program sent as a relayed or own UI frame,
// or nothing: a data command byte, an address field that ends within the
// frame with at most eight digipeaters, 03 F0 right after it.
std::optional<std::string> FrameProblem(std::string_view frame);

// The first bytes of a byte string as hexadecimal, for reports.
std::string HexExcerpt(std::string_view bytes, size_t limit = 48);

// Reads what the program writes to a KISS port and insists on the exact
// form: C0, escaped bytes without a bare C0 and with DB only before DC or
// DD, C0, 0D; again and again.
class KissStream {
 public:
  struct Event {
    bool is_frame = false;
    std::string bytes;  // the held frame, or what was wrong
  };
  void Feed(std::string_view bytes, std::vector<Event>& events);
  // True when the stream stands between two frames.
  bool AtBoundary() const { return state_ == State::kFend; }

 private:
  enum class State { kFend, kBody, kEscape, kLineEnd, kResync };
  static constexpr size_t kMaxBody = 4096;
  void Fail(std::string what, std::vector<Event>& events);

  State state_ = State::kFend;
  std::string frame_;
};

}  // namespace hopstone::soak

#endif  // HOPSTONE_TOOLS_SOAK_FRAMES_H_
