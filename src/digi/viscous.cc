#include "digi/viscous.h"

#include <algorithm>

#include "digi/duplicates.h"

namespace hopstone {
namespace {

constexpr double kDay = 86400;
// A frame due within this much is due: the sums of clock steps are not exact.
constexpr double kSlack = 1e-6;

}  // namespace

void ViscousQueue::Advance(double now) {
  if (last_now_) {
    double step = now - *last_now_;
    if (step < -kDay / 2) step += kDay;
    if (step > 0) elapsed_ += step;
  }
  last_now_ = now;
}

bool ViscousQueue::Holds(std::string_view signature) const {
  uint64_t hash = SignatureHash(signature);
  return std::any_of(held_.begin(), held_.end(), [&](const Held& held) {
    return held.hash == hash && held.signature == signature;
  });
}

void ViscousQueue::Hold(std::string_view frame, std::string_view signature,
                        double now, double seconds) {
  Advance(now);
  Held& held = held_.emplace_back();
  held.frame.assign(frame);
  held.signature.assign(signature);
  held.hash = SignatureHash(signature);
  held.due = elapsed_ + seconds;
}

bool ViscousQueue::Cancel(std::string_view signature, std::string& frame) {
  uint64_t hash = SignatureHash(signature);
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->hash == hash && it->signature == signature) {
      frame.swap(it->frame);
      held_.erase(it);
      return true;
    }
  }
  return false;
}

bool ViscousQueue::TakeDue(double now, std::string& frame) {
  if (held_.empty()) return false;
  Advance(now);
  if (held_.front().due > elapsed_ + kSlack) return false;
  frame.swap(held_.front().frame);
  held_.pop_front();
  return true;
}

std::optional<double> ViscousQueue::SecondsToNext(double now) {
  if (held_.empty()) return std::nullopt;
  Advance(now);
  return std::max(held_.front().due - elapsed_, 0.0);
}

}  // namespace hopstone
