// SPDX-License-Identifier: GPL-2.0-or-later
#include "ax25/address.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace hopstone {
namespace {

// Checks the 7-byte address form, six shifted characters and an SSID byte, from text to bytes and
// back. Two tables of worked values drive the parameterized tests, one per direction. The
// exhaustive test at the end holds WriteAddressText against a plain reference that takes one
// character at a time.
struct EncodeCase {
  std::string text;
  std::string address_hex;
};

class EncodeCallsignTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeCallsignTest, EncodesTextToAddress) {
  EXPECT_EQ(ToHex(EncodeCallsign(GetParam().text)), GetParam().address_hex);
}

// Characters are shifted left one bit, so N (4E) becomes 9C, and calls are cut or blank-padded to
// six. The SSID byte is 60 ORed with twice the number: 10 gives 74, and 20 gives 60 | 28 = 68,
// where adding would give 88.
INSTANTIATE_TEST_SUITE_P(
    WorkedValues, EncodeCallsignTest,
    testing::Values(EncodeCase{"noclue-10", "9C 9E 86 98 AA 8A 74"},
                    EncodeCase{"", "40 40 40 40 40 40 60"},
                    EncodeCase{"WIDE", "AE 92 88 8A 40 40 60"},
                    EncodeCase{"WIDE2-2", "AE 92 88 8A 64 40 64"},
                    EncodeCase{"ab", "82 84 40 40 40 40 60"},
                    EncodeCase{"TOOLONGCALL-3", "A8 9E 9E 98 9E 9C 66"},
                    EncodeCase{"AB-1-2", "82 84 40 40 40 40 62"},
                    EncodeCase{"-5", "40 40 40 40 40 40 6A"},
                    EncodeCase{"WIDE2-20", "AE 92 88 8A 64 40 68"},
                    EncodeCase{"WIDE2-66", "AE 92 88 8A 64 40 E4"},
                    EncodeCase{"RELAY-", "A4 8A 98 82 B2 40 60"},
                    EncodeCase{"W DE", "AE 40 88 8A 40 40 60"},
                    EncodeCase{"AB- 7", "82 84 40 40 40 40 6E"}));

TEST(EncodeCallsignTest, ReturnsAddressFormUnchanged) {
  std::string address = Hex("9C 9E 86 98 AA 8A 74");
  EXPECT_EQ(EncodeCallsign(address), address);
  // Length plays no part: one byte and ten bytes pass through too, each value here starting with a
  // byte of 80 or more.
  EXPECT_EQ(EncodeCallsign(Hex("80")), Hex("80"));
  std::string long_value = Hex("FF 00 01 02 03 04 05 06 07 08");
  EXPECT_EQ(EncodeCallsign(long_value), long_value);
}

TEST(EncodeCallsignTest, FailsOnValuesItCannotEncode) {
  EXPECT_FAILURE(EncodeCallsign("AB--3"), 5);
  EXPECT_FAILURE(EncodeCallsign("AB-128"), 5);
  // Split because a hex escape takes in every hex digit that follows, and B is one.
  EXPECT_FAILURE(EncodeCallsign("A\x80"
                                "B"),
                 5);
  // The doubled SSID decides the error. 128 and -3 double to 256 and -6, which miss a byte, and
  // give 5; 16384 and -16385 double to 32768 and -32770, outside signed 16 bits, and give 6.
  EXPECT_FAILURE(EncodeCallsign("AB-16384"), 6);
  EXPECT_FAILURE(EncodeCallsign("AB--16385"), 6);
  EXPECT_EQ(ToHex(EncodeCallsign("AB-127")), "82 84 40 40 40 40 FE");
}

// An empty entry still makes an address of six blanks, so n commas give n + 1 addresses. The
// extension bit stays clear, even on the last one.
TEST(EncodePathTest, GivesOneAddressPerEntry) {
  EXPECT_EQ(ToHex(EncodePath("")), "40 40 40 40 40 40 60");
  EXPECT_EQ(ToHex(EncodePath("RELAY,WIDE")),
            "A4 8A 98 82 B2 40 60 AE 92 88 8A 40 40 60");
  EXPECT_EQ(ToHex(EncodePath("RELAY,")),
            "A4 8A 98 82 B2 40 60 40 40 40 40 40 40 60");
  EXPECT_EQ(ToHex(EncodePath("A,,B")),
            "82 40 40 40 40 40 60 40 40 40 40 40 40 60 84 40 40 40 40 40 60");
  // Leading blanks of an entry go, trailing ones stay (and pad the call).
  EXPECT_EQ(ToHex(EncodePath("RELAY,  WIDE2-2")),
            "A4 8A 98 82 B2 40 60 AE 92 88 8A 64 40 64");
}

// The monitor text drops blanks and an SSID of 0; the padded text keeps all six characters and the
// SSID.
struct TextCase {
  std::string address_hex;
  std::string monitor;
  std::string padded;
};

class AddressTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(AddressTextTest, RendersBothForms) {
  std::string address = Hex(GetParam().address_hex);
  EXPECT_EQ(AddressToMonitorText(address), GetParam().monitor);
  EXPECT_EQ(AddressToPaddedText(address), GetParam().padded);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedValues, AddressTextTest,
    testing::Values(TextCase{"AE 92 88 8A 64 40 64", "WIDE2-2", "WIDE2 -2"},
                    TextCase{"A4 8A 98 82 B2 40 60", "RELAY", "RELAY -0"},
                    TextCase{"9C 9E 86 98 AA 8A 74", "NOCLUE-10", "NOCLUE-10"},
                    TextCase{"40 40 40 40 40 40 60", "", "      -0"},
                    TextCase{"AE 40 88 8A 40 40 E1", "WDE", "W DE  -0"},
                    // Odd bytes halve to the even neighbour.
                    TextCase{"83 85 87 40 40 40 7F", "BBD-15", "BBD   -15"}));

// E1 differs from 60 in bits 80 and 01, and 21 differs from 60 in bits 40 and 01; none of these
// may affect the match.
TEST(AddressesMatchTest, ComparesCallsignAndSsidOnly) {
  std::string wide = EncodeCallsign("WIDE");
  std::string wide_repeated_last = wide;
  wide_repeated_last[6] = static_cast<char>(0xE1);
  EXPECT_TRUE(AddressesMatch(wide, wide_repeated_last));
  EXPECT_TRUE(
      AddressesMatch(EncodeCallsign("RELAY"), Hex("A4 8A 98 82 B2 40 21")));
  EXPECT_FALSE(
      AddressesMatch(EncodeCallsign("WIDE2-2"), EncodeCallsign("WIDE2-1")));
  EXPECT_FALSE(
      AddressesMatch(EncodeCallsign("RELAY"), EncodeCallsign("RELAX")));
}

// The text of an address as its rule reads, one character at a time.
std::string AddressTextByteByByte(std::string_view address) {
  std::string text;
  for (size_t i = 0; i < 6; ++i) {
    char c = AddressCharacter(static_cast<unsigned char>(address[i]));
    if (c != ' ') text.push_back(c);
  }
  int ssid = (static_cast<unsigned char>(address[6]) & kSsidBits) >> 1;
  if (ssid != 0) text += "-" + std::to_string(ssid);
  return text;
}

std::string WrittenAddressText(std::string_view address) {
  // The buffer need not end in a NUL: the return value tells where the text stops.
  char text[kMaxAddressText];
  return std::string(text, WriteAddressText(address, text));
}

// Every byte value in every place, among blanks and letters in every
// pattern (blanks inside and in front included), with every SSID byte.
TEST(WriteAddressTextTest, EveryByteInEveryPlaceAsOneAtATime) {
  // Bit i of the pattern makes character i a blank, so 64 patterns cover every mix of blanks and
  // letters in six places.
  for (int pattern = 0; pattern < 64; ++pattern) {
    std::string address(7, '\x60');
    for (size_t i = 0; i < 6; ++i) {
      address[i] = (pattern >> i & 1) ? '\x40' : static_cast<char>('K' << 1);
    }
    for (size_t at = 0; at < 6; ++at) {
      for (int value = 0; value < 256; ++value) {
        std::string changed = address;
        changed[at] = static_cast<char>(value);
        changed[6] = static_cast<char>(value);
        ASSERT_EQ(WrittenAddressText(changed), AddressTextByteByByte(changed))
            << "pattern " << pattern << " byte " << value << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace hopstone
