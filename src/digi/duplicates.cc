// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/duplicates.h"

#include <bit>
#include <cstring>

#include "ax25/address.h"
#include "ax25/frame_view.h"
#include "base/number_text.h"
#include "digi/routing.h"

namespace hopstone {
namespace {

constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15u;

uint64_t Mix(uint64_t hash, uint64_t word) {
  hash = (hash ^ word) * kHashMultiplier;
  return hash ^ (hash >> 29);
}

// The hold value read from its setting; plain digits, the usual form, are
// read without the general number reader.
double HoldValue(std::string_view text) {
  if (text.empty() || text.size() > 15) return ReadNumber(text);
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return ReadNumber(text);
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return static_cast<double>(value);
}

}  // namespace

uint64_t TailWord(const char* bytes, size_t size) {
  if constexpr (std::endian::native == std::endian::little) {
    // Two loads that overlap where the size is not a power of two; the
    // bytes they share stand in the same place in both.
    if (size >= 4) {
      uint32_t low;
      uint32_t high;
      std::memcpy(&low, bytes, 4);
      std::memcpy(&high, bytes + size - 4, 4);
      return low | static_cast<uint64_t>(high) << (8 * (size - 4));
    }
    if (size == 0) return 0;
    auto byte = [bytes](size_t i) {
      return static_cast<uint64_t>(static_cast<unsigned char>(bytes[i]))
             << (8 * i);
    };
    return byte(0) | byte(size / 2) | byte(size - 1);
  }
  uint64_t tail = 0;
  std::memcpy(&tail, bytes, size);
  return tail;
}

void AppendFrameSignature(std::string_view frame, std::string& out) {
  if (frame.size() > kDestinationIndex) {
    out.append(frame.substr(kDestinationIndex, 2 * kAddressLength));
  }
  // Without a 03 F0 pair the information part starts at the second byte.
  size_t start = FrameView(frame).InformationStart();
  if (start == std::string_view::npos) start = 1;
  if (frame.size() >= start + 3) {
    out.append(frame.substr(start, frame.size() - start - 2));
  }
}

std::string FrameSignature(std::string_view frame) {
  std::string signature;
  AppendFrameSignature(frame, signature);
  return signature;
}

uint64_t SignatureHash(std::string_view signature) {
  uint64_t hash = Mix(0, signature.size());
  size_t i = 0;
  for (; i + 8 <= signature.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, signature.data() + i, 8);
    hash = Mix(hash, word);
  }
  return Mix(hash, TailWord(signature.data() + i, signature.size() - i));
}

namespace {

// Records the signature: `take` puts its bytes into the entry's buffer.
template <typename Take>
void Record(State& state, uint64_t hash, ChannelSet channels, Take take) {
  DupeTable& table = state.dupe_table;
  if (table.hold_stamp != state.config.Stamp()) {
    table.hold = HoldValue(state.config.Value(kHold));
    table.hold_stamp = state.config.Stamp();
  }
  const double hold = table.hold;
  if (hold <= 0) return;
  // The oldest entry gives way; its buffer takes the new signature.
  DupeEntry& entry = table.entries.PushBack(hash);
  take(entry.signature);
  entry.counter = hold;
  entry.channels = channels;
}

// Calls `match` with each entry of the signature until it returns false.
template <typename Match>
void ForEachMatch(const DupeTable& table, std::string_view signature,
                  uint64_t hash, Match match) {
  table.entries.ForEachOfHash(hash, [&](const DupeEntry& entry) {
    return entry.signature != signature || match(entry);
  });
}

}  // namespace

bool PassesDupeCheck(State& state, std::string_view frame,
                     std::string& signature) {
  signature.clear();
  AppendFrameSignature(frame, signature);
  uint64_t hash = SignatureHash(signature);
  bool held = false;
  ForEachMatch(state.dupe_table, signature, hash, [&held](const DupeEntry&) {
    held = true;
    return false;
  });
  if (held) return false;
  Record(state, hash, ChannelSet::Every(),
         [&signature](std::string& kept) { kept.assign(signature); });
  return true;
}

ChannelSet DuplicateChannels(const DupeTable& table, std::string_view signature,
                             uint64_t hash) {
  ChannelSet channels;
  ForEachMatch(table, signature, hash, [&channels](const DupeEntry& entry) {
    channels.Add(entry.channels);
    return channels != ChannelSet::Every();
  });
  return channels;
}

void RecordSent(State& state, std::string& signature, uint64_t hash,
                ChannelSet channels) {
  Record(state, hash, channels,
         [&signature](std::string& kept) { kept.swap(signature); });
}

std::optional<ChannelSet> TransmitWithDupeCheck(State& state,
                                                std::string_view frame) {
  std::string signature;
  if (!PassesDupeCheck(state, frame, signature)) return std::nullopt;
  return TransmitOwnFrame(state, frame);
}

void AgeDupeTable(DupeTable& table) {
  table.entries.RemoveIf([](DupeEntry& entry) {
    if (entry.counter > 0) entry.counter -= 1;
    return entry.counter <= 0;
  });
}

void RemoveDupeEntry(DupeTable& table, size_t entry) {
  if (entry >= table.entries.size()) return;
  table.entries.Erase(entry);
}

}  // namespace hopstone
