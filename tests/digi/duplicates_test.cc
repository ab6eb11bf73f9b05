// SPDX-License-Identifier: GPL-2.0-or-later
#include "digi/duplicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ax25/address.h"
#include "support/station.h"

namespace hopstone {
namespace {

// Destination APRS and source SRC: the address part of every signature below.
const std::string kAddresses = Hex("82 A0 A4 A6 40 40 60 A6 A4 86 40 40 40 61");

// Both fields hold raw bytes: `frame` is a whole KISS frame, FENDs included, and `signature` is
// what must come out of it.
struct SignatureCase {
  std::string frame;
  std::string signature;
};

// The signature is up to 14 bytes from offset 2, then the information less its last two bytes.
// Those two are the closing FEND and the byte before it, so "hello" gives "hell", while "a" and ""
// both leave the addresses alone.
TEST(FrameSignatureTest, IsAddressesAndInformationWithoutLastTwoBytes) {
  // The source's last byte is 61 when no path follows and 60 when one does, so the case with a
  // path spells out its addresses instead of using kAddresses. Offset 16 there is the first path
  // address, behind the FEND, the command byte and 14 address bytes. The last cases are shorter
  // than an address field and give only the bytes they have.
  const std::vector<SignatureCase> cases = {
      {UiFrame("SRC", "APRS", {}, "hello"), kAddresses + "hell"},
      {UiFrame("SRC", "APRS", {}, "hello\r"), kAddresses + "hello"},
      {UiFrame("SRC", "APRS", {}, "ab"), kAddresses + "a"},
      {UiFrame("SRC", "APRS", {}, "a"), kAddresses},
      {UiFrame("SRC", "APRS", {}, ""), kAddresses},
      // Path, command byte, control and PID are not part of it.
      {UiFrame("SRC", "APRS", {"RELAY*", "WIDE2-2"}, "hello", '\x50')
           .replace(16, 7, kBlankAddress),
       Hex("82 A0 A4 A6 40 40 60 A6 A4 86 40 40 40 60") + "hell"},
      // Without 03 F0 the information part starts at the second byte.
      {Hex("C0 00 82 A0 A4 A6 40 40 60 41 42 C0"),
       Hex("82 A0 A4 A6 40 40 60 41 42 C0") +
           Hex("00 82 A0 A4 A6 40 40 60 41")},
      {Hex("C0 00 03 F0"), Hex("03 F0")},
      {Hex("C0"), ""},
      {"", ""},
  };
  for (const SignatureCase& c : cases) {
    EXPECT_EQ(ToHex(FrameSignature(c.frame)), ToHex(c.signature))
        << ToHex(c.frame);
  }
}

// The tail of every size, of every byte value at every place, is the word
// the bytes make when copied into it.
TEST(SignatureHashTest, TailWordIsTheBytesCopiedIntoAWord) {
  for (size_t size = 0; size < 8; ++size) {
    // Size 0 has no place to vary; the max still gives it one pass, so the empty tail is checked
    // too.
    for (size_t place = 0; place < std::max<size_t>(size, 1); ++place) {
      for (int value = 0; value < 256; ++value) {
        // The bytes past `size` are not all zero, so a tail word that took in any of them would
        // differ from the copy. Values of 80 and above would show up a sign extension.
        char bytes[8] = {'\x5A', '\x01', '\x7F', '\x80',
                         '\xFF', '\x00', '\xC0', '\x33'};
        if (size > 0) bytes[place] = static_cast<char>(value);
        // Starting from zero fixes the bytes the copy does not reach, and memcpy gives the word in
        // the byte order of the host.
        uint64_t copied = 0;
        std::memcpy(&copied, bytes, size);
        ASSERT_EQ(TailWord(bytes, size), copied)
            << size << " bytes, " << value << " at " << place;
      }
    }
  }
}

class TransmitWithDupeCheckTest : public testing::Test {
 protected:
  // Each test starts with a hold of 30 and only the first port open, in KISS mode; tests that need
  // another hold set it themselves.
  void SetUp() override {
    station_.ConfigureExampleStation({{kPortAMask, "2"}, {kHold, "30"}});
    state().port_mode = {kKissMode, kNotOpen};
  }
  State& state() { return station_.state; }
  // Hands the frame to the check; true when it was sent.
  bool Send(const std::string& frame) {
    // A frame counts as sent when the write count of port A grows during the call.
    int writes = station_.port_a.writes;
    TransmitWithDupeCheck(state(), frame);
    return station_.port_a.writes > writes;
  }
  std::vector<double> Counters() const {
    std::vector<double> counters;
    for (const DupeEntry& entry : station_.state.dupe_table.entries) {
      counters.push_back(entry.counter);
    }
    return counters;
  }

  Station station_;
};

TEST_F(TransmitWithDupeCheckTest, SendsSamePacketOnceWithinHoldTime) {
  std::string frame = UiFrame("SRC", "APRS", {"NOCLUE-10*"}, "hello");
  EXPECT_TRUE(Send(frame));
  // A dropped frame must leave no console line either.
  size_t lines = station_.console.lines.size();
  EXPECT_FALSE(Send(frame));
  EXPECT_EQ(station_.console.lines.size(), lines);
  // Same packet over another path, on another sub-port, or differing only in
  // the byte before the closing FEND.
  EXPECT_FALSE(Send(UiFrame("SRC", "APRS", {"DIGIA*", "WIDE2-1"}, "hello")));
  EXPECT_FALSE(Send(UiFrame("SRC", "APRS", {"NOCLUE-10*"}, "hello", '\x30')));
  EXPECT_FALSE(Send(UiFrame("SRC", "APRS", {"NOCLUE-10*"}, "hellx")));
  EXPECT_TRUE(Send(UiFrame("SRC", "APRS", {"NOCLUE-10*"}, "jello")));
  EXPECT_TRUE(Send(UiFrame("SRD", "APRS", {"NOCLUE-10*"}, "hello")));
  // Only "hello", "jello" and the SRD frame were recorded; the drops add no entry.
  ASSERT_EQ(state().dupe_table.entries.size(), 3u);
  for (const DupeEntry& entry : state().dupe_table.entries) {
    EXPECT_EQ(entry.hash, SignatureHash(entry.signature));
  }
}

TEST_F(TransmitWithDupeCheckTest, DropsDoNotRenewTheHold) {
  std::string frame = UiFrame("SRC", "APRS", {"NOCLUE-10*"}, "hello");
  std::vector<int> sent_at;
  for (int second = 0; second < 65; ++second) {
    // Sending comes before ageing, so the entry made at second 0 with 30 is gone after the tick of
    // second 29 and the frame passes at 30. If a drop renewed the counter, the list would stay at
    // {0}.
    if (Send(frame)) sent_at.push_back(second);
    AgeDupeTable(state().dupe_table);
  }
  EXPECT_EQ(sent_at, (std::vector<int>{0, 30, 60}));
}

TEST_F(TransmitWithDupeCheckTest, HoldOfOneSecondEndsAtNextTick) {
  station_.Set({{kHold, "1"}});
  std::string frame = UiFrame("SRC", "APRS", {}, "hello");
  EXPECT_TRUE(Send(frame));
  EXPECT_FALSE(Send(frame));
  AgeDupeTable(state().dupe_table);
  EXPECT_TRUE(state().dupe_table.entries.empty());
  EXPECT_TRUE(Send(frame));
}

// With nothing recorded, the second identical frame goes out as well.
TEST_F(TransmitWithDupeCheckTest, HoldOfZeroOrNoNumberRecordsNothing) {
  for (std::string_view hold : {"0", "", "soon", "-5"}) {
    station_.Set({{kHold, hold}});
    std::string frame = UiFrame("SRC", "APRS", {}, "hello");
    EXPECT_TRUE(Send(frame)) << hold;
    EXPECT_TRUE(Send(frame)) << hold;
    EXPECT_TRUE(state().dupe_table.entries.empty());
  }
}

// A hold set anew between frames counts from the next frame on.
TEST_F(TransmitWithDupeCheckTest, AChangedHoldCountsForTheNextFrame) {
  std::string frame = UiFrame("SRC", "APRS", {}, "hello");
  EXPECT_TRUE(Send(frame));
  EXPECT_EQ(Counters(), (std::vector<double>{30}));
  station_.Set({{kHold, "0"}});
  EXPECT_TRUE(Send(UiFrame("SRC", "APRS", {}, "other")));
  // The entry made under the old hold keeps its 30; a new value reaches only entries made later.
  EXPECT_EQ(Counters(), (std::vector<double>{30}));
  station_.Set({{kHold, "2"}});
  EXPECT_TRUE(Send(UiFrame("SRC", "APRS", {}, "third")));
  EXPECT_EQ(Counters(), (std::vector<double>{30, 2}));
  // A table without HOLD.
  state().config = ConfigTable();
  // Replacing the table discarded the fixture's settings, so the port mask is given again and HOLD
  // is left out.
  station_.Set({{kPortAMask, "2"}});
  EXPECT_TRUE(Send(UiFrame("SRC", "APRS", {}, "fourth")));
  EXPECT_EQ(Counters(), (std::vector<double>{30, 2}));
}

TEST_F(TransmitWithDupeCheckTest, OldestEntryGivesWayToThe61st) {
  // The "!" is the byte the signature drops. Without it "packet 10" to "packet 19" would all
  // shrink to "packet 1" and be taken for duplicates.
  for (int i = 0; i <= 60; ++i) {
    EXPECT_TRUE(
        Send(UiFrame("SRC", "APRS", {}, "packet " + std::to_string(i) + "!")));
  }
  ASSERT_EQ(state().dupe_table.entries.size(), kDupeTableCapacity);
  EXPECT_EQ(state().dupe_table.entries.front().signature,
            kAddresses + "packet 1");
  EXPECT_EQ(state().dupe_table.entries.back().signature,
            kAddresses + "packet 60");
  // Packet 0 was pushed out by packet 60, so it passes again, and recording it pushes out packet
  // 1. The oldest entry still held is then packet 2.
  EXPECT_TRUE(Send(UiFrame("SRC", "APRS", {}, "packet 0!")));
  EXPECT_FALSE(Send(UiFrame("SRC", "APRS", {}, "packet 2!")));
}

// The counter is not rounded: 1.5 falls to 0.5, which still holds the packet, then to -0.5, which
// ends it.
TEST_F(TransmitWithDupeCheckTest, FractionalHoldEndsAtZeroOrBelow) {
  station_.Set({{kHold, "1.5"}});
  std::string frame = UiFrame("SRC", "APRS", {}, "hello");
  EXPECT_TRUE(Send(frame));
  AgeDupeTable(state().dupe_table);
  EXPECT_EQ(Counters(), (std::vector<double>{0.5}));
  EXPECT_FALSE(Send(frame));
  AgeDupeTable(state().dupe_table);
  EXPECT_TRUE(state().dupe_table.entries.empty());
  EXPECT_TRUE(Send(frame));
}

TEST(AgeDupeTableTest, RemovesEveryEntryThatReachesZeroAndKeepsOrder) {
  DupeTable table;
  // The entries that expire on the first call stand at the front, in the middle and at the end, so
  // removing while walking must neither skip an entry nor run past the last.
  table.entries = {{"a", 1}, {"b", 3}, {"c", 1}, {"d", 2}, {"e", 1}};
  AgeDupeTable(table);
  ASSERT_EQ(table.entries.size(), 2u);
  EXPECT_EQ(table.entries[0].signature, "b");
  EXPECT_EQ(table.entries[0].counter, 2);
  EXPECT_EQ(table.entries[1].signature, "d");
  EXPECT_EQ(table.entries[1].counter, 1);
  AgeDupeTable(table);
  EXPECT_EQ(table.entries.size(), 1u);
  AgeDupeTable(table);
  EXPECT_TRUE(table.entries.empty());
  // Ageing an empty table does nothing.
  AgeDupeTable(table);
  EXPECT_TRUE(table.entries.empty());
}

TEST(RemoveDupeEntryTest, ClosesTheGap) {
  DupeTable table;
  table.entries = {{"a", 1}, {"b", 2}, {"c", 3}};
  RemoveDupeEntry(table, 1);
  ASSERT_EQ(table.entries.size(), 2u);
  EXPECT_EQ(table.entries[1].signature, "c");
  EXPECT_EQ(table.entries[1].counter, 3);
  // An index past the end leaves the table as it is.
  RemoveDupeEntry(table, 5);
  EXPECT_EQ(table.entries.size(), 2u);
  RemoveDupeEntry(table, 1);
  ASSERT_EQ(table.entries.size(), 1u);
  EXPECT_EQ(table.entries[0].signature, "a");
}

}  // namespace
}  // namespace hopstone
