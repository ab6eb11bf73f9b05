// SPDX-License-Identifier: GPL-2.0-or-later
#include "ax25/address.h"

#include "base/failure.h"
#include "base/number_text.h"
#include "base/rounding.h"
#include "base/text.h"

namespace hopstone {
namespace {

// Converts between callsign text and AX.25 addresses: six characters, each shifted left one bit,
// then a byte holding the SSID. Encoding checks the text and throws Failure on what does not fit.
// The decoding and comparing functions check no lengths, so each address given to them must have
// at least seven bytes.
std::string SsidText(std::string_view address) {
  int ssid = (static_cast<unsigned char>(address[6]) & kSsidBits) >> 1;
  return std::to_string(ssid);
}

}  // namespace

// Text already in address form comes back unchanged. Otherwise "n0call-7" becomes the shifted
// "N0CALL" and 0x6E, which is 7 doubled to 14, with 0x60 set.
std::string EncodeCallsign(std::string_view text) {
  if (text.empty()) text = "      ";
  if (IsInAddressForm(text)) return std::string(text);
  std::string upper = UpperCase(text);
  if (upper.find('-') == std::string::npos) upper += "-0";
  size_t dash = upper.find('-');
  std::string call = upper.substr(0, dash).substr(0, 6);
  call.resize(6, ' ');
  double n = ReadNumber(std::string_view(upper).substr(dash + 1));
  // Within these limits the doubled number fits a signed 16-bit integer. So 20000 fails here as an
  // overflow, while 128 passes and fails below, since 256 exceeds a byte.
  if (n < -16384 || n > 16383) throw Failure(kOverflow, "SSID out of range");
  double doubled = RoundHalfEven(2 * n);
  if (doubled < 0 || doubled > 255)
    throw Failure(kIllegalFunctionCall, "SSID out of range");
  std::string address;
  address.reserve(kAddressLength);
  for (size_t i = 0; i < call.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(call[i]);
    // The shift would push the top bit out of the byte.
    if (c >= 0x80)
      throw Failure(kIllegalFunctionCall, "callsign character out of range");
    address.push_back(static_cast<char>(c << 1));
  }
  address.push_back(static_cast<char>(static_cast<int>(doubled) | 0x60));
  return address;
}

std::string EncodePath(std::string_view text) {
  std::string rest(text);
  // The added comma ends the last entry too, so the loop needs no case for it. Empty text
  // therefore still gives one blank address.
  rest += ',';
  std::string field;
  size_t comma;
  while ((comma = rest.find(',')) != std::string::npos) {
    std::string entry = rest.substr(0, comma);
    rest.erase(0, comma + 1);
    size_t first = entry.find_first_not_of(' ');
    entry.erase(0, first == std::string::npos ? entry.size() : first);
    field += EncodeCallsign(entry);
  }
  return field;
}

void AppendAddressText(std::string_view address, std::string& text) {
  for (size_t i = 0; i < 6; ++i) {
    char c = AddressCharacter(static_cast<unsigned char>(address[i]));
    // Skips the padding; an SSID of 0 is left out as well, unlike in AddressToPaddedText.
    if (c != ' ') text.push_back(c);
  }
  int ssid = (static_cast<unsigned char>(address[6]) & kSsidBits) >> 1;
  if (ssid != 0) {
    text += '-';
    if (ssid >= 10) text += '1';
    text += static_cast<char>('0' + ssid % 10);
  }
}

std::string AddressToMonitorText(std::string_view address) {
  std::string text;
  AppendAddressText(address, text);
  return text;
}

std::string FieldToMonitorText(std::string_view field) {
  std::string text;
  // Leftover bytes too few for a whole address are ignored.
  for (size_t i = 0; i + kAddressLength <= field.size(); i += kAddressLength) {
    if (!text.empty()) text.push_back(',');
    text += AddressToMonitorText(field.substr(i, kAddressLength));
  }
  return text;
}

std::string AddressToPaddedText(std::string_view address) {
  std::string text;
  for (size_t i = 0; i < 6; ++i) {
    text.push_back(AddressCharacter(static_cast<unsigned char>(address[i])));
  }
  text += '-';
  text += SsidText(address);
  return text;
}

bool AddressesMatch(std::string_view a, std::string_view b) {
  if (a.substr(0, 6) != b.substr(0, 6)) return false;
  // Bits outside kSsidBits may differ between matching addresses.
  return (static_cast<unsigned char>(a[6]) & kSsidBits) ==
         (static_cast<unsigned char>(b[6]) & kSsidBits);
}

}  // namespace hopstone
