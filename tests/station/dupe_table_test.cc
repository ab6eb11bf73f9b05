// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/dupe_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace hopstone {
namespace {

// The signatures in order: by index, by iteration and by the two runs.
std::vector<std::string> Signatures(const DupeEntries& entries) {
  std::vector<std::string> by_index;
  for (size_t i = 0; i < entries.size(); ++i) {
    by_index.push_back(entries[i].signature);
  }
  std::vector<std::string> by_iteration;
  for (const DupeEntry& entry : entries) {
    by_iteration.push_back(entry.signature);
  }
  EXPECT_EQ(by_iteration, by_index);
  return by_index;
}

// The hash of each step: a few values, whose low halves agree more often
// than the whole.
uint64_t HashOfStep(int step) {
  return static_cast<uint64_t>(step % 5) | static_cast<uint64_t>(step % 3)
                                               << 32;
}

// The entries of each hash that the search visits are those of a plain
// look at each entry.
void ExpectSearchFindsEachHash(const DupeEntries& entries) {
  for (int step = 0; step < 15; ++step) {
    const uint64_t hash = HashOfStep(step);
    std::vector<std::string> found;
    entries.ForEachOfHash(hash, [&](const DupeEntry& entry) {
      found.push_back(entry.signature);
      return true;
    });
    std::vector<std::string> expected;
    for (const DupeEntry& entry : entries) {
      if (entry.hash == hash) expected.push_back(entry.signature);
    }
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(found, expected) << "hash " << hash;
    int visited = 0;
    entries.ForEachOfHash(hash, [&](const DupeEntry&) {
      ++visited;
      return false;
    });
    EXPECT_EQ(visited, expected.empty() ? 0 : 1);
  }
}

// A random mix of what the table is used for, against a plain queue: the
// same entries in the same order after every step, the ring wrapping round
// many times, and the search by hash finding each of them.
TEST(DupeEntriesTest, KeepsTheOrderOfAPlainQueue) {
  DupeEntries entries;
  std::deque<std::string> queue;
  uint32_t seed = 4242;
  for (int step = 0; step < 20000; ++step) {
    seed = seed * 1103515245 + 12345;
    const uint32_t choice = (seed >> 16) % 100;
    const std::string signature = "s" + std::to_string(step);
    if (choice < 80) {
      entries.PushBack(HashOfStep(step)).signature = signature;
      queue.push_back(signature);
      if (queue.size() > kDupeTableCapacity) queue.pop_front();
    } else if (choice < 90) {
      // Every other entry out, as the ageing takes out those whose time is
      // up.
      bool drop = false;
      entries.RemoveIf([&drop](const DupeEntry&) { return drop = !drop; });
      std::deque<std::string> kept;
      for (size_t i = 1; i < queue.size(); i += 2) kept.push_back(queue[i]);
      queue = kept;
    } else if (choice < 93) {
      if (queue.empty()) continue;
      size_t at = (seed >> 4) % queue.size();
      entries.Erase(at);
      queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (choice < 98) {
      size_t size = (seed >> 4) % (kDupeTableCapacity + 10);
      entries.resize(size);
      queue.resize(std::min(size, kDupeTableCapacity));
    } else if (choice < 99) {
      entries.clear();
      queue.clear();
    } else {
      entries = {{"a", 1}, {"b", 2}};
      queue = {"a", "b"};
    }
    ASSERT_EQ(Signatures(entries),
              std::vector<std::string>(queue.begin(), queue.end()))
        << "step " << step;
    ExpectSearchFindsEachHash(entries);
    if (!queue.empty()) {
      EXPECT_EQ(entries.front().signature, queue.front());
      EXPECT_EQ(entries.back().signature, queue.back());
    }
  }
}

TEST(DupeEntriesTest, AddedEntriesStartAfreshAndAtChecksTheIndex) {
  DupeEntries entries;
  DupeEntry& first = entries.PushBack(77);
  first.signature = "x";
  first.counter = 5;
  entries.clear();
  entries.resize(2);
  EXPECT_EQ(entries.at(0).signature, "");
  EXPECT_EQ(entries.at(0).counter, 0);
  EXPECT_EQ(entries.at(0).hash, 0u);
  EXPECT_EQ(entries.at(1).channels, ChannelSet::Every());
  EXPECT_THROW(entries.at(2), std::out_of_range);
  entries.resize(kDupeTableCapacity + 5);
  EXPECT_EQ(entries.size(), kDupeTableCapacity);
}

}  // namespace
}  // namespace hopstone
