#include "digi/duplicates.h"

#include <algorithm>

#include "ax25/monitor_line.h"
#include "core/number_text.h"
#include "serial/transmit.h"

namespace hopstone {
namespace {

// A signature as two views into the frame, so that the check needs no copy.
struct SignatureParts {
  std::string_view addresses;
  std::string_view information;

  size_t size() const { return addresses.size() + information.size(); }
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

void TransmitWithDupeCheck(State& state) {
  SignatureParts parts = SignatureOf(state.out_frame);
  std::vector<DupeEntry>& entries = state.dupe_table.entries;
  for (const DupeEntry& entry : entries) {
    if (parts.Equals(entry.signature)) return;
  }
  double hold = ReadNumber(state.config.Value(kHold));
  if (hold > 0) {
    if (entries.size() >= kDupeTableCapacity) {
      // The oldest entry gives way; its buffer is reused for the new one.
      std::rotate(entries.begin(), entries.begin() + 1, entries.end());
      entries.resize(kDupeTableCapacity);
    } else {
      entries.emplace_back();
    }
    parts.AssignTo(entries.back().signature);
    entries.back().counter = hold;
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
