// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/output_queue.h"

namespace hopstone {

// Keeps the units back to back in one string and tracks them by offset. Flush moves head_ past the
// sent bytes and pops the ends it has passed, so Clear finds in ends_ just the units not sent
// whole.
bool OutputQueue::Add(std::string_view unit, int tag) {
  if (size() + unit.size() > bound_) return false;
  bytes_.append(unit);
  ends_.push_back({bytes_.size(), tag});
  return true;
}

// Flush and Clear must stay out between Begin and End, since they can shift bytes_ without moving
// unit_start_.
bool OutputQueue::End(int tag) {
  if (bytes_.size() - head_ > bound_) {
    bytes_.resize(unit_start_);
    return false;
  }
  if (bytes_.size() > unit_start_) ends_.push_back({bytes_.size(), tag});
  return true;
}

int OutputQueue::Flush(int fd, WriteCall call) {
  if (empty()) return 0;
  IoResult result = WriteSome(fd, pending(), call);
  head_ += result.bytes;
  while (!ends_.empty() && ends_.front().end <= head_) {
    unit_head_ = ends_.front().end;
    ends_.pop_front();
  }
  if (empty()) {
    bytes_.clear();
    head_ = 0;
    unit_head_ = 0;
  } else if (unit_head_ >= bound_ / 2) {
    // The sent bytes are dropped from the front once they are many, so the
    // buffer never grows past twice the bound.
    bytes_.erase(0, unit_head_);
    // With a bound of 100, unit ends at 60 and 90 and 70 bytes sent, 60 bytes go: the end left
    // becomes 30 and head_ 10.
    for (Unit& unit : ends_) unit.end -= unit_head_;
    head_ -= unit_head_;
    unit_head_ = 0;
  }
  return result.error;
}

uint64_t OutputQueue::Clear(const std::function<void(int tag)>& each) {
  uint64_t units = ends_.size();
  if (each) {
    for (const Unit& unit : ends_) each(unit.tag);
  }
  ends_.clear();
  bytes_.clear();
  head_ = 0;
  unit_head_ = 0;
  return units;
}

}  // namespace hopstone
