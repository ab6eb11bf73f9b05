// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/viscous.h"

#include <algorithm>

#include "digi/duplicates.h"

namespace hopstone {
namespace {

// Frames wait in arrival order, each with a due time on a running count of seconds that Advance
// builds from the caller's clock. Hold stamps and appends; TakeDue and SecondsToNext look at the
// front entry alone, so a shorter delay given to a later Hold would not bring that frame out
// earlier. Cancel can remove an entry from anywhere in the queue, found by its signature.
constexpr double kDay = 86400;
// A frame due within this much is due: the sums of clock steps are not exact.
constexpr double kSlack = 1e-6;

}  // namespace

void ViscousQueue::Advance(double now) {
  if (last_now_) {
    double step = now - *last_now_;
    // From 86399 to 1 the step is -86398, which becomes 2 seconds; a step back of one hour stays
    // negative and adds nothing.
    if (step < -kDay / 2) step += kDay;
    if (step > 0) elapsed_ += step;
  }
  last_now_ = now;
}

std::optional<size_t> ViscousQueue::Find(std::string_view signature) const {
  uint64_t hash = SignatureHash(signature);
  for (size_t i = 0; i < held_.size(); ++i) {
    if (held_[i].hash == hash && held_[i].signature == signature) return i;
  }
  return std::nullopt;
}

bool ViscousQueue::Holds(std::string_view signature) const {
  return Find(signature).has_value();
}

void ViscousQueue::Hold(std::string_view frame, std::string_view signature,
                        OwnCallSlot slot, int port, double now,
                        double seconds) {
  Advance(now);
  Held& held = held_.emplace_back();
  held.frame.assign(frame);
  held.signature.assign(signature);
  held.hash = SignatureHash(signature);
  held.slot = slot;
  held.port = port;
  held.due = elapsed_ + seconds;
}

bool ViscousQueue::Cancel(std::string_view signature, std::string& frame,
                          int& port) {
  std::optional<size_t> found = Find(signature);
  if (!found) return false;
  auto it = held_.begin() + static_cast<std::ptrdiff_t>(*found);
  // The swap hands the text over without a copy; the caller's old buffer goes with the erased
  // entry.
  frame.swap(it->frame);
  port = it->port;
  held_.erase(it);
  return true;
}

bool ViscousQueue::TakeDue(double now, std::string& frame, OwnCallSlot& slot,
                           int& port) {
  if (held_.empty()) return false;
  Advance(now);
  if (held_.front().due > elapsed_ + kSlack) return false;
  frame.swap(held_.front().frame);
  slot = held_.front().slot;
  port = held_.front().port;
  held_.pop_front();
  return true;
}

std::optional<double> ViscousQueue::SecondsToNext(double now) {
  if (held_.empty()) return std::nullopt;
  Advance(now);
  return std::max(held_.front().due - elapsed_, 0.0);
}

}  // namespace hopstone
