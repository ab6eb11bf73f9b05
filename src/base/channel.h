// SPDX-License-Identifier: GPL-2.0-or-later
// Channels and the ports they are on. A station has up to two ports, A and
// B; a port in KISS mode has sixteen KISS sub-ports, and a channel is one of
// them, written "A/0" to "B/15" (a port in TNC mode has the one channel
// A/0 or B/0). On the link the sub-port travels in the high four bits of a
// KISS frame's command byte and the command in the low four; this file is
// the one place that packs and unpacks that byte.
//
// A port is reached through a device text, and its kind (a serial device,
// a pty, a KISS TNC over TCP) follows from that text by the table below.
#ifndef HOPSTONE_BASE_CHANNEL_H_
#define HOPSTONE_BASE_CHANNEL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/io.h"

namespace hopstone {

// Ports are numbered 0 (port A) and 1 (port B).
inline constexpr int kPortA = 0;
inline constexpr int kPortB = 1;
inline constexpr int kPorts = 2;
inline constexpr int kChannels = kPorts * kSubPorts;

// "A" or "B".
inline constexpr char PortLetter(int port) {
  return port == kPortB ? 'B' : 'A';
}

struct Channel {
  int port = kPortA;
  int sub_port = 0;

  // 0 to 31: port A's sub-ports, then port B's.
  constexpr int Index() const { return port * kSubPorts + sub_port; }
  static constexpr Channel OfIndex(int index) {
    return {index / kSubPorts, index % kSubPorts};
  }
  friend constexpr bool operator==(Channel, Channel) = default;
};

// "A/0" to "B/15"; none for any other text (no blanks, no leading zeros).
std::optional<Channel> ParseChannel(std::string_view text);
std::string ChannelText(Channel channel);

// A set of channels, one bit for each channel index.
class ChannelSet {
 public:
  static constexpr ChannelSet Every() {
    ChannelSet set;
    set.bits_ = ~uint32_t{0};
    return set;
  }
  constexpr void Add(Channel channel) { bits_ |= Bit(channel); }
  constexpr bool Contains(Channel channel) const {
    return (bits_ & Bit(channel)) != 0;
  }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr void Add(ChannelSet other) { bits_ |= other.bits_; }
  constexpr void Remove(Channel channel) { bits_ &= ~Bit(channel); }
  constexpr uint32_t bits() const { return bits_; }
  friend constexpr bool operator==(ChannelSet, ChannelSet) = default;

 private:
  static constexpr uint32_t Bit(Channel channel) {
    return uint32_t{1} << channel.Index();
  }
  uint32_t bits_ = 0;
};

// Channels in the order a frame is to go out on them, each at most once;
// small, as it is made for every frame.
class ChannelList {
 public:
  class Iterator {
   public:
    explicit Iterator(const uint8_t* at) : at_(at) {}
    Channel operator*() const { return Channel::OfIndex(*at_); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    const uint8_t* at_;
  };

  // Adds the channel unless it is there already.
  void Add(Channel channel) {
    if (set_.Contains(channel)) return;
    set_.Add(channel);
    indices_[size_++] = static_cast<uint8_t>(channel.Index());
  }
  bool Contains(Channel channel) const { return set_.Contains(channel); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Iterator begin() const { return Iterator(indices_.data()); }
  Iterator end() const { return Iterator(indices_.data() + size_); }
  Channel operator[](size_t i) const { return Channel::OfIndex(indices_[i]); }
  ChannelSet set() const { return set_; }
  // Takes out the channels for which `drop` is true, keeping the order of
  // the others.
  template <typename Drop>
  void RemoveIf(Drop drop) {
    uint8_t kept = 0;
    for (uint8_t i = 0; i < size_; ++i) {
      Channel channel = Channel::OfIndex(indices_[i]);
      if (drop(channel)) {
        set_.Remove(channel);
      } else {
        indices_[kept++] = indices_[i];
      }
    }
    size_ = kept;
  }
  void clear() {
    size_ = 0;
    set_ = {};
  }

 private:
  std::array<uint8_t, kChannels> indices_{};
  uint8_t size_ = 0;
  ChannelSet set_;
};

// The commands of a KISS frame's command byte (its low four bits): a data
// frame, and the channel-access parameters a TNC is given.
enum class KissCommand : uint8_t {
  kData = 0,
  kTxDelay = 1,
  kPersistence = 2,
  kSlotTime = 3,
};

inline constexpr char KissCommandByte(
    int sub_port, KissCommand command = KissCommand::kData) {
  return static_cast<char>((sub_port & 0x0F) << 4 |
                           static_cast<uint8_t>(command));
}
inline constexpr int SubPortOfCommandByte(unsigned char byte) {
  return byte >> 4;
}
// The sub-port of a frame as the station holds it (FEND, then the command
// byte): 0 for a frame too short to have a command byte.
inline constexpr int SubPortOfFrame(std::string_view frame) {
  return frame.size() > 1
             ? SubPortOfCommandByte(static_cast<unsigned char>(frame[1]))
             : 0;
}

// The kinds of port a device text names.
enum class PortKind { kSerialDevice, kPty, kTcp };

struct PortKindDefinition {
  PortKind kind;
  // A device text that begins so is of this kind; the last row's empty
  // prefix takes every other text.
  std::string_view prefix;
  std::string_view name;
  // Whether the port has a line speed (BAUDA, BAUDB).
  bool uses_speed;
  // Whether a KISS frame is followed by 0D: on a serial line (which a
  // terminal may watch) it is, on a TCP link to a software TNC it is not,
  // since there it would be a byte outside the framing.
  bool ends_kiss_frames_with_cr;
};

inline constexpr std::string_view kTcpPrefix = "tcp:";

inline constexpr std::array<PortKindDefinition, 3> kPortKinds = {{
    {PortKind::kTcp, kTcpPrefix, "KISS over TCP", false, false},
    {PortKind::kPty, "/dev/pts/", "pty", true, true},
    {PortKind::kSerialDevice, "", "serial device", true, true},
}};

// The row of the table that a device text ("/dev/ttyUSB0",
// "tcp:localhost:8001") falls under.
const PortKindDefinition& PortKindOf(std::string_view device);
const PortKindDefinition& DefinitionOf(PortKind kind);

}  // namespace hopstone

#endif  // HOPSTONE_BASE_CHANNEL_H_
