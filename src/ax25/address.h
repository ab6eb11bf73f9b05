// SPDX-License-Identifier: GPL-2.0-or-later
// AX.25 address subfields. An address is 7 bytes: six callsign characters,
// upper case, left-aligned and padded with blanks, each shifted left one bit
// (a blank is 40, "A" is 82); then the SSID byte: bit 0 (01) marks the last
// address of the address field, bits 1-4 (1E) hold the SSID 0-15, bits 5-6
// (60) are set by the encoder and bit 7 (80) is the has-been-repeated bit of
// a digipeater address. A digipeater field is addresses back to back.
#ifndef HOPSTONE_AX25_ADDRESS_H_
#define HOPSTONE_AX25_ADDRESS_H_

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace hopstone {

inline constexpr size_t kAddressLength = 7;
// Six blanks with SSID 0: what an empty text encodes to.
inline constexpr std::string_view kBlankAddress{"\x40\x40\x40\x40\x40\x40\x60",
                                                7};
// The first six bytes by which an unset slot is recognised.
inline constexpr std::string_view kBlankCallsign{"\x40\x40\x40\x40\x40\x40", 6};
// APRS with SSID 0: the destination of every frame the station originates.
inline constexpr std::string_view kAprsDestination{
    "\x82\xA0\xA4\xA6\x40\x40\x60", 7};

inline constexpr unsigned char kExtensionBit = 0x01;
inline constexpr unsigned char kSsidBits = 0x1E;
inline constexpr unsigned char kRepeatedBit = 0x80;

// Whether a setting is given in address form already: its first byte is 80
// or more, which no text character is.
inline bool IsInAddressForm(std::string_view value) {
  return !value.empty() && static_cast<unsigned char>(value[0]) >= 0x80;
}

// Whether a value holds an address of letters: its first byte is a shifted
// letter (beyond "z"), as an encoded callsign that begins with a letter.
inline bool BeginsWithEncodedLetter(std::string_view value) {
  return value.size() >= kAddressLength &&
         static_cast<unsigned char>(value[0]) > 'z';
}

// Callsign text ("wide2-2") to its address. A text whose first byte is 80 or
// more is taken to be an address already and comes back unchanged. Throws
// Failure 5 for a character it cannot shift (80 or more after the first) or
// an SSID whose doubled value is outside 0 to 255, Failure 6 for an SSID
// outside -16384 to 16383.
std::string EncodeCallsign(std::string_view text);

// Comma-separated path text to a digipeater field, one address per entry
// (an empty entry gives the blank address). The extension bit is not set.
std::string EncodePath(std::string_view text);

// "WIDE2-2", blanks dropped, "-n" only when the SSID is not 0. Takes 7 bytes.
std::string AddressToMonitorText(std::string_view address);
// A digipeater field as its path text, "DIGIN,WIDE2-2": each whole 7-byte
// address as AddressToMonitorText, joined by commas.
std::string FieldToMonitorText(std::string_view field);
// "WIDE2 -2": all six characters and always "-n". Takes 7 bytes.
std::string AddressToPaddedText(std::string_view address);
// True when the callsign bytes and the SSID bits of two 7-byte addresses agree.
bool AddressesMatch(std::string_view a, std::string_view b);

// An address byte back to its character: halved, a half rounding to the
// even neighbour; looked up, as every monitor line does it for each byte of
// each address.
inline constexpr std::array<char, 256> kAddressCharacters = [] {
  std::array<char, 256> characters{};
  for (int byte = 0; byte < 256; ++byte) {
    int half = byte >> 1;
    if ((byte & 1) && (half & 1)) ++half;
    characters[static_cast<size_t>(byte)] = static_cast<char>(half);
  }
  return characters;
}();
inline char AddressCharacter(unsigned char byte) {
  return kAddressCharacters[byte];
}

// The most bytes the text of an address takes: six characters and "-15".
inline constexpr size_t kMaxAddressText = 9;

// AddressToMonitorText written at `text`, which has room for
// kMaxAddressText bytes; returns how many it wrote (the bytes after them
// may have been written too). Inline, as every monitor line does it for each
// address.
inline size_t WriteAddressText(std::string_view address, char* text) {
  size_t n = 0;
  bool done = false;
  if constexpr (std::endian::native == std::endian::little) {
    // The six characters at once, as kAddressCharacters has them: halved,
    // plus one where both the byte's bit 0 and bit 1 are set.
    constexpr uint64_t kLowBits = 0x010101010101u;
    constexpr uint64_t kHighBits = kLowBits * 0x80;
    uint64_t word = 0;
    std::memcpy(&word, address.data(), 6);
    const uint64_t half = (word >> 1) & (kLowBits * 0x7F);
    const uint64_t characters = half + (word & half & kLowBits);
    // The high bit of each character that is not a blank, exactly.
    const uint64_t other = characters ^ (kLowBits * ' ');
    const uint64_t not_blank =
        (((other & (kLowBits * 0x7F)) + kLowBits * 0x7F) | other) & kHighBits;
    // The usual callsign: its letters, then blanks only.
    const uint64_t blank = not_blank ^ kHighBits;
    n = static_cast<size_t>(std::countr_zero(blank | uint64_t{1} << 55)) / 8;
    if ((not_blank >> (8 * n)) == 0) {
      std::memcpy(text, &characters, 8);
      done = true;
    }
  }
  if (!done) {
    // Blanks are written and then overwritten, which spares a branch per
    // character.
    n = 0;
    for (size_t i = 0; i < 6; ++i) {
      char c = AddressCharacter(static_cast<unsigned char>(address[i]));
      text[n] = c;
      n += c != ' ';
    }
  }
  int ssid = (static_cast<unsigned char>(address[6]) & kSsidBits) >> 1;
  if (ssid != 0) {
    text[n++] = '-';
    if (ssid >= 10) text[n++] = '1';
    text[n++] = static_cast<char>('0' + ssid % 10);
  }
  return n;
}

// AddressToMonitorText appended to `line`.
inline void AppendAddressText(std::string_view address, std::string& line) {
  char text[kMaxAddressText];
  line.append(text, WriteAddressText(address, text));
}

}  // namespace hopstone

#endif  // HOPSTONE_AX25_ADDRESS_H_
