// SPDX-License-Identifier: GPL-2.0-or-later
// Something the cycle's wait in poll() watches: the ports, the keyboard, an
// output that has bytes waiting for a reader.
#ifndef HOPSTONE_PLATFORM_POLL_SOURCE_H_
#define HOPSTONE_PLATFORM_POLL_SOURCE_H_

#include <poll.h>

#include <vector>

namespace hopstone {

class PollSource {
 public:
  virtual ~PollSource() = default;
  // Appends the descriptors to watch with their events; always the same
  // number of entries for one call of the wait (-1 for one not to watch).
  virtual void AddPollFds(std::vector<pollfd>& fds) const = 0;
  // Hears what poll() found on the entries it added, in their order.
  virtual void Polled(const pollfd* entries) { (void)entries; }
  // The longest the wait may last for this source's own deadlines (a link
  // to try again), in seconds.
  virtual double MaxWait() const { return 1e9; }
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_POLL_SOURCE_H_
