// SPDX-License-Identifier: GPL-2.0-or-later
#include "base/channel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hopstone {
namespace {

// Checks how a port and sub-port are named, numbered and packed into a KISS command byte, and how
// a device text selects the kind of port. Channels go through index and text and must come back
// equal, while near misses such as A/01, a/0 or a trailing blank are refused. The list test ties
// order, duplicates and the bit set together.
TEST(ChannelTest, ParsesAndWritesEveryChannelAndNothingElse) {
  for (int index = 0; index < kChannels; ++index) {
    Channel channel = Channel::OfIndex(index);
    EXPECT_EQ(channel.Index(), index);
    std::string text = ChannelText(channel);
    EXPECT_EQ(ParseChannel(text), channel) << text;
  }
  EXPECT_EQ(ChannelText({kPortB, 15}), "B/15");
  EXPECT_EQ(ChannelText({kPortA, 1}), "A/1");
  for (std::string_view bad :
       {"", "A", "A/", "A/16", "C/0", "a/0", "A/01", "A/-1", "A 0", "A/1 ",
        " A/1", "A/100", "B/1x", "AB/1", "A//1"}) {
    EXPECT_EQ(ParseChannel(bad), std::nullopt) << bad;
  }
}

// The sub-port is the high nibble and the command the low one: 15 and kSlotTime give F3.
TEST(ChannelTest, CommandBytePacksTheSubPortAndTheCommand) {
  EXPECT_EQ(KissCommandByte(0), '\x00');
  EXPECT_EQ(KissCommandByte(1), '\x10');
  EXPECT_EQ(KissCommandByte(12), '\xC0');
  EXPECT_EQ(KissCommandByte(0, KissCommand::kTxDelay), '\x01');
  EXPECT_EQ(KissCommandByte(15, KissCommand::kSlotTime), '\xF3');
  for (int sub_port = 0; sub_port < kSubPorts; ++sub_port) {
    // Where char is signed, sub-ports from 8 on give negative values, hence the cast.
    EXPECT_EQ(SubPortOfCommandByte(
                  static_cast<unsigned char>(KissCommandByte(sub_port))),
              sub_port);
  }
  EXPECT_EQ(SubPortOfFrame(std::string_view("\xC0\x5A", 2)), 5);
  // A frame too short to have a command byte counts as sub-port 0.
  EXPECT_EQ(SubPortOfFrame("\xC0"), 0);
}

TEST(ChannelTest, ListKeepsItsOrderAndEachChannelOnce) {
  ChannelList list;
  list.Add({kPortA, 1});
  list.Add({kPortB, 0});
  // Adding A/1 again neither repeats it nor moves it from first place.
  list.Add({kPortA, 1});
  list.Add({kPortA, 0});
  std::vector<std::string> texts;
  for (Channel channel : list) texts.push_back(ChannelText(channel));
  EXPECT_EQ(texts, (std::vector<std::string>{"A/1", "B/0", "A/0"}));
  EXPECT_TRUE(list.Contains({kPortB, 0}));
  EXPECT_FALSE(list.Contains({kPortB, 1}));
  // Bits follow the channel index, 16 to a port: A/0 and A/1 are bits 0 and 1, B/0 is bit 16.
  EXPECT_EQ(list.set().bits(), 0x10003u);
}

TEST(PortKindTest, TheDeviceTextTellsTheKind) {
  struct Case {
    std::string_view device;
    PortKind kind;
    bool uses_speed;
    bool ends_with_cr;
  };
  // The tcp: prefix is matched by case and needs nothing after it; texts that match no prefix, the
  // empty one included, count as serial devices.
  for (const Case& c :
       std::vector<Case>{{"/dev/ttyUSB0", PortKind::kSerialDevice, true, true},
                         {"/dev/pts/3", PortKind::kPty, true, true},
                         {"tcp:localhost:8001", PortKind::kTcp, false, false},
                         {"tcp:", PortKind::kTcp, false, false},
                         {"TCP:host:1", PortKind::kSerialDevice, true, true},
                         {"", PortKind::kSerialDevice, true, true}}) {
    const PortKindDefinition& kind = PortKindOf(c.device);
    EXPECT_EQ(kind.kind, c.kind) << c.device;
    EXPECT_EQ(kind.uses_speed, c.uses_speed) << c.device;
    EXPECT_EQ(kind.ends_kiss_frames_with_cr, c.ends_with_cr) << c.device;
    // Compares addresses: both lookups must return the same definition object, not an equal copy.
    EXPECT_EQ(&DefinitionOf(kind.kind), &kind) << c.device;
  }
}

}  // namespace
}  // namespace hopstone
