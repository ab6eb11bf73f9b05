#include "digi/duplicates.h"

#include "ax25/monitor_line.h"
#include "core/number_text.h"
#include "serial/transmit.h"

namespace hopstone {
namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037u;
constexpr uint64_t kFnvPrime = 1099511628211u;

uint64_t ContinueHash(uint64_t hash, std::string_view bytes) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

// A signature as two views into the frame, so that the check needs no copy.
struct SignatureParts {
  std::string_view addresses;
  std::string_view information;

  size_t size() const { return addresses.size() + information.size(); }
  uint64_t Hash() const {
    return ContinueHash(ContinueHash(kFnvOffset, addresses), information);
  }
  bool Equals(std::string_view signature) const {
    return signature.size() == size() &&
           signature.substr(0, addresses.size()) == addresses &&
           signature.substr(addresses.size()) == information;
  }
  void AssignTo(std::string& signature) const {
    signature.assign(addresses);
    signature.append(information);
  }
};

SignatureParts SignatureOf(std::string_view frame) {
  SignatureParts parts;
  if (frame.size() > 2) parts.addresses = frame.substr(2, 14);
  // Zero-based index of the first byte after the PID; without a 03 F0 pair
  // the information part starts at the second byte.
  size_t control = FindControlPid(frame);
  size_t start = control == std::string_view::npos ? 1 : control + 2;
  if (frame.size() >= start + 3) {
    parts.information = frame.substr(start, frame.size() - start - 2);
  }
  return parts;
}

}  // namespace

std::string FrameSignature(std::string_view frame) {
  std::string signature;
  SignatureOf(frame).AssignTo(signature);
  return signature;
}

uint64_t SignatureHash(std::string_view signature) {
  return ContinueHash(kFnvOffset, signature);
}

void TransmitWithDupeCheck(State& state) {
  SignatureParts parts = SignatureOf(state.out_frame);
  uint64_t hash = parts.Hash();
  std::deque<DupeEntry>& entries = state.dupe_table.entries;
  for (const DupeEntry& entry : entries) {
    if (entry.hash == hash && parts.Equals(entry.signature)) return;
  }
  double hold = ReadNumber(state.config.Value(kHold));
  if (hold > 0) {
    // The oldest entry gives way.
    while (entries.size() >= kDupeTableCapacity) entries.pop_front();
    DupeEntry& entry = entries.emplace_back();
    parts.AssignTo(entry.signature);
    entry.counter = hold;
    entry.hash = hash;
  }
  TransmitFrame(state);
}

void AgeDupeTable(DupeTable& table) {
  for (DupeEntry& entry : table.entries) {
    if (entry.counter > 0) entry.counter -= 1;
  }
  size_t i = 0;
  while (i < table.entries.size()) {
    if (table.entries[i].counter <= 0) {
      RemoveDupeEntry(table, i);
    } else {
      ++i;
    }
  }
}

void RemoveDupeEntry(DupeTable& table, size_t entry) {
  if (entry >= table.entries.size()) return;
  table.entries.erase(table.entries.begin() +
                      static_cast<std::ptrdiff_t>(entry));
}

}  // namespace hopstone
