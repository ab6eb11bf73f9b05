// The duplicate table: signatures of recently sent frames with their hold
// counters (remaining seconds), in the order recorded, at most 60 entries.
#ifndef HOPSTONE_DIGI_DUPE_TABLE_H_
#define HOPSTONE_DIGI_DUPE_TABLE_H_

#include <string>
#include <vector>

namespace hopstone {

inline constexpr size_t kDupeTableCapacity = 60;

struct DupeEntry {
  std::string signature;
  double counter = 0;
};

struct DupeTable {
  std::vector<DupeEntry> entries;
};

}  // namespace hopstone

#endif  // HOPSTONE_DIGI_DUPE_TABLE_H_
