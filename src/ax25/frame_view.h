// SPDX-License-Identifier: GPL-2.0-or-later
// A read-only view of a frame as the station holds it: a KISS frame without
// transparency coding. Indexes are counted from 0:
//
//   0      FEND
//   1      the KISS command byte (sub-port in the high nibble)
//   2..8   address 0, the destination
//   9..15  address 1, the source
//   16..   addresses 2 and on, the digipeaters, 7 bytes each
//          then control 03, PID F0, the information field, FEND
//
// An address field ends at the first address whose SSID byte has the
// extension bit. Nothing of a frame from the air is trusted: every accessor
// stays within the bytes, and a walk that would run off the end says so.
#ifndef HOPSTONE_AX25_FRAME_VIEW_H_
#define HOPSTONE_AX25_FRAME_VIEW_H_

#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include "ax25/address.h"

namespace hopstone {

inline constexpr size_t kDestinationIndex = 2;
inline constexpr size_t kSourceIndex = 9;
// Addresses are numbered from 0: the destination, the source, then the
// digipeaters, so that digipeater k (counted from 0) is address
// kFirstDigipeaterAddress + k. Every walk over a path counts so.
inline constexpr size_t kFirstDigipeaterAddress = 2;
inline constexpr size_t kFirstDigipeaterIndex =
    kDestinationIndex + kFirstDigipeaterAddress * kAddressLength;
// The most digipeater addresses that a frame the station sends may carry.
inline constexpr size_t kMaxDigipeaters = 8;
// The most bytes between the FENDs of a KISS frame (the command byte and the
// AX.25 frame) that the station takes, and so the most it sends: another
// station with the same limit drops a longer one.
inline constexpr size_t kMaxFrameBytes = 1023;
// The control byte and PID of a UI frame without layer 3.
inline constexpr std::string_view kControlPid{"\x03\xF0", 2};

class FrameView {
 public:
  explicit FrameView(std::string_view frame) : frame_(frame) {}

  std::string_view bytes() const { return frame_; }
  size_t size() const { return frame_.size(); }
  unsigned char Byte(size_t index) const {
    return static_cast<unsigned char>(frame_[index]);
  }

  // Whether address `i` (0 the destination, 1 the source, 2 and on the
  // digipeaters) lies within the frame in full.
  bool HasAddress(size_t i) const {
    return AddressIndex(i) + kAddressLength <= frame_.size();
  }
  // Address `i`, seven bytes; only for an address that HasAddress.
  std::string_view Address(size_t i) const {
    return frame_.substr(AddressIndex(i), kAddressLength);
  }
  unsigned char SsidByte(size_t i) const {
    return Byte(AddressIndex(i) + kAddressLength - 1);
  }
  bool Repeated(size_t i) const { return SsidByte(i) & kRepeatedBit; }
  bool EndsAddressField(size_t i) const { return SsidByte(i) & kExtensionBit; }
  static constexpr size_t AddressIndex(size_t i) {
    return kDestinationIndex + i * kAddressLength;
  }
  // Where address `i` begins counted from 1, as positions are given on the
  // air (the first digipeater at 17).
  static constexpr size_t AddressPosition(size_t i) {
    return AddressIndex(i) + 1;
  }

  // The digipeater addresses the frame holds: the walk goes on behind the
  // source while the address before has no extension bit and the next one
  // lies in the frame in full. `complete` is true when it stopped at the end
  // of the address field, false when it ran into the end of the frame (or
  // the frame lacks its source).
  struct Digipeaters {
    size_t count = 0;
    bool complete = false;
    // The number of the address behind the last digipeater: the digipeaters
    // are addresses kFirstDigipeaterAddress up to it.
    size_t end() const { return kFirstDigipeaterAddress + count; }
  };
  // Every frame is walked several times on its way: inline.
  Digipeaters WalkDigipeaters() const {
    Digipeaters walk;
    if (!HasAddress(1)) return walk;
    size_t last = 1;  // the address the walk stands on
    while (!EndsAddressField(last)) {
      if (!HasAddress(last + 1)) return walk;
      ++last;
      ++walk.count;
    }
    walk.complete = true;
    return walk;
  }

  // The index of the first byte behind the address field (the control
  // byte); none when the walk runs off the end of the frame.
  std::optional<size_t> AddressFieldEnd() const;

  // The index of the 03 of the first 03 F0 pair in the frame, or npos.
  size_t ControlPid() const {
    // Each frame is asked this several times on its way: memchr finds the
    // candidates far faster than a search for the pair byte by byte.
    const char* const data = frame_.data();
    for (size_t at = 0; at + kControlPid.size() <= frame_.size();) {
      const void* hit =
          std::memchr(data + at, kControlPid[0], frame_.size() - at - 1);
      if (hit == nullptr) break;
      const size_t index =
          static_cast<size_t>(static_cast<const char*>(hit) - data);
      if (data[index + 1] == kControlPid[1]) return index;
      at = index + 1;
    }
    return std::string_view::npos;
  }
  // The index of the first information byte, behind the first 03 F0 pair;
  // npos without one.
  size_t InformationStart() const {
    size_t control = ControlPid();
    return control == std::string_view::npos ? control
                                             : control + kControlPid.size();
  }
  // The information field: from behind the first 03 F0 pair up to the
  // closing FEND, the frame's last byte; empty without a 03 F0 pair.
  std::string_view Information() const;

 private:
  std::string_view frame_;
};

// The position of the first byte after the address field, counted from 1 as
// on the air; none when the walk runs off the end of the frame.
std::optional<size_t> FindControlByte(std::string_view frame);

}  // namespace hopstone

#endif  // HOPSTONE_AX25_FRAME_VIEW_H_
