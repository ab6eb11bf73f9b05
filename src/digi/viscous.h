// SPDX-License-Identifier: GPL-2.0-or-later
// The viscous delay: frames to repeat wait here for the configured seconds
// before they go to the duplicate check, oldest first, at most 60 of them.
// Each keeps the signature that the duplicate check computes, so that
// another station's repeat of the same packet finds it and cancels it.
//
// Time is the time of day, which jumps back at midnight and may be set back
// or forward; the queue counts only the time that passes forward, taking a
// jump back of more than half a day as midnight, and stands still while the
// clock is set back.
#ifndef HOPSTONE_DIGI_VISCOUS_H_
#define HOPSTONE_DIGI_VISCOUS_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "digi/decision.h"

namespace hopstone {

inline constexpr size_t kViscousCapacity = 60;

class ViscousQueue {
 public:
  bool empty() const { return held_.empty(); }
  size_t size() const { return held_.size(); }
  bool full() const { return held_.size() >= kViscousCapacity; }

  // Whether a frame with this signature is held.
  bool Holds(std::string_view signature) const;
  // Holds `frame` (its signature given, and where the decision put the own
  // call), heard on `port`, from `now` for `seconds`; the caller sees that
  // the queue is not full.
  void Hold(std::string_view frame, std::string_view signature,
            OwnCallSlot slot, int port, double now, double seconds);
  // Drops the held frame with this signature into `frame`, and the port it
  // was heard on into `port`; false when there is none.
  bool Cancel(std::string_view signature, std::string& frame, int& port);
  // Takes the oldest held frame into `frame`, where the own call is in it
  // into `slot` and the port it was heard on into `port`, when its time is
  // up at `now`.
  bool TakeDue(double now, std::string& frame, OwnCallSlot& slot, int& port);
  // Seconds from `now` until the oldest held frame is due (0 when it is due
  // already); none when nothing is held.
  std::optional<double> SecondsToNext(double now);

 private:
  struct Held {
    std::string frame;
    std::string signature;
    uint64_t hash = 0;
    OwnCallSlot slot;
    int port = 0;
    double due = 0;  // on the queue's own count of seconds
  };

  // Brings the queue's count of seconds up to `now`.
  void Advance(double now);
  // The index of the held frame with this signature; none when there is
  // none.
  std::optional<size_t> Find(std::string_view signature) const;

  std::deque<Held> held_;
  double elapsed_ = 0;
  std::optional<double> last_now_;
};

}  // namespace hopstone

#endif  // HOPSTONE_DIGI_VISCOUS_H_
