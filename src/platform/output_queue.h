// SPDX-License-Identifier: GPL-2.0-or-later
// What waits to go out on one descriptor: whole units (KISS frames, lines, a
// paint) one after the other in a single buffer, bounded in bytes. Adding
// never writes; Flush sends everything pending with one write, and what the
// descriptor does not take stays for the next flush. A unit that would pass
// the bound is refused whole, so a reader that stops costs the bound and
// nothing more, and what it gets later is whole units. A unit may carry a
// tag of the writer's (a KISS frame's sub-port), which Clear hands back for
// each unit it throws away, so that drops are counted without reading the
// bytes again.
#ifndef HOPSTONE_PLATFORM_OUTPUT_QUEUE_H_
#define HOPSTONE_PLATFORM_OUTPUT_QUEUE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "platform/descriptor.h"

namespace hopstone {

class OutputQueue {
 public:
  // The tag of a unit added without one.
  static constexpr int kUntagged = -1;

  explicit OutputQueue(size_t bound) : bound_(bound) {}

  // Appends a whole unit; false, and nothing appended, when it does not fit.
  bool Add(std::string_view unit, int tag = kUntagged);

  // For a writer that builds a unit in place: Begin(), append to buffer(),
  // then End(), which keeps the unit (with its tag) when it fits and takes
  // it back (false) when it does not, as Add would have.
  void Begin() { unit_start_ = bytes_.size(); }
  std::string& buffer() { return bytes_; }
  bool End(int tag = kUntagged);

  // One write of everything pending. Returns 0, or the errno of a failed
  // write (a descriptor that would block is no failure).
  int Flush(int fd, WriteCall call = SystemWrite);

  // Throws away what is pending; returns how many units had not gone out
  // whole (a unit half sent counts), the tag of each of which goes to `each`
  // first when it is given.
  uint64_t Clear(const std::function<void(int tag)>& each = {});

  // Whether the last flush ended inside a unit.
  bool HalfSent() const { return head_ > unit_head_; }

  bool empty() const { return head_ == bytes_.size(); }
  size_t size() const { return bytes_.size() - head_; }
  size_t bound() const { return bound_; }
  // The pending bytes, for tests.
  std::string_view pending() const {
    return std::string_view(bytes_).substr(head_);
  }

 private:
  size_t bound_;
  std::string bytes_;
  // Bytes before head_ are sent; they are dropped from bytes_ now and then.
  size_t head_ = 0;
  size_t unit_start_ = 0;
  // Where the first unit not yet sent whole begins.
  size_t unit_head_ = 0;
  // Each unit not yet sent whole: its end offset in bytes_ and its tag.
  struct Unit {
    size_t end;
    int tag;
  };
  std::deque<Unit> ends_;
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_OUTPUT_QUEUE_H_
