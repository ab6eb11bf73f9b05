// SPDX-License-Identifier: GPL-2.0-or-later
// A raw write for the output queues that answers as a script says: EINTR,
// EAGAIN, a short count, a failure, or taking everything. What it takes
// collects in `taken`, so a test sees every byte that reached the
// descriptor, and `calls` counts the writes.
#ifndef HOPSTONE_TESTS_SCRIPTED_WRITE_H_
#define HOPSTONE_TESTS_SCRIPTED_WRITE_H_

#include <errno.h>
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace hopstone {

struct WriteAnswer {
  enum Kind { kTake, kInterrupted, kWouldBlock, kFail } kind;
  // kTake: at most this many bytes (0 for all); kFail: the errno.
  size_t value = 0;
};

class ScriptedWrite {
 public:
  // Sets the answers of the next writes; after them every write takes all.
  static void Reset(std::vector<WriteAnswer> script = {}) {
    script_ = std::move(script);
    next_ = 0;
    taken.clear();
    calls = 0;
  }
  static ssize_t Call(int, const void* data, size_t size) {
    ++calls;
    WriteAnswer answer{WriteAnswer::kTake, 0};
    if (next_ < script_.size()) answer = script_[next_++];
    switch (answer.kind) {
      case WriteAnswer::kInterrupted:
        errno = EINTR;
        return -1;
      case WriteAnswer::kWouldBlock:
        errno = EAGAIN;
        return -1;
      case WriteAnswer::kFail:
        errno = static_cast<int>(answer.value);
        return -1;
      case WriteAnswer::kTake:
        break;
    }
    size_t n = answer.value == 0 ? size : std::min(size, answer.value);
    taken.append(static_cast<const char*>(data), n);
    return static_cast<ssize_t>(n);
  }

  static inline std::string taken;
  static inline int calls = 0;

 private:
  static inline std::vector<WriteAnswer> script_;
  static inline size_t next_ = 0;
};

}  // namespace hopstone

#endif  // HOPSTONE_TESTS_SCRIPTED_WRITE_H_
