// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/soak/frames.h"

#include <cstdio>

namespace hopstone::soak {
namespace {

// Turns held frames into text and judges whether what the program sends has the required form.
// KissStream::Feed is a state machine that takes bytes in pieces of any size, undoes the escapes
// and hands over held frames or faults as events. FrameProblem then checks a frame's layout.
// Render indexes without bounds checks, so it may be given only a frame whose address field is
// known to end inside it and which holds 03 F0.
constexpr char kFend = '\xC0';
constexpr char kFesc = '\xDB';
constexpr char kTfend = '\xDC';
constexpr char kTfesc = '\xDD';
constexpr size_t kAddress = 7;

// The cast keeps C0 at 0xC0 where char is signed; sign extension would spoil the shifts and the
// hexadecimal output.
unsigned char At(std::string_view frame, size_t index) {
  return static_cast<unsigned char>(frame[index]);
}

// "WIDE2-2" for an address; blanks dropped, "-n" only for an SSID above 0.
std::string AddressText(std::string_view address) {
  std::string text;
  for (size_t i = 0; i < 6; ++i) {
    char c = static_cast<char>(At(address, i) >> 1);
    if (c != ' ') text.push_back(c);
  }
  int ssid = (At(address, 6) & 0x1E) >> 1;
  if (ssid != 0) {
    text.push_back('-');
    text += std::to_string(ssid);
  }
  return text;
}

}  // namespace

std::string Render(std::string_view frame) {
  // Built by appending: GCC 12 sees an overlap that is not there in
  // string + "literal" at -O3.
  std::string line = AddressText(frame.substr(9, kAddress));
  line.push_back('>');
  line += AddressText(frame.substr(2, kAddress));
  size_t i = 9;
  while (!(At(frame, i + 6) & 0x01)) {
    i += kAddress;
    line.push_back(',');
    line += AddressText(frame.substr(i, kAddress));
    unsigned char ssid = At(frame, i + 6);
    // Bit 7 marks a used digipeater, bit 0 the last address. The star falls where the run of used
    // ones ends: DIGIA and DIGIB used, RELAY not, gives DIGIA,DIGIB*,RELAY. Testing bit 0 first
    // keeps i + 13, the next SSID byte, from being read past the field.
    if ((ssid & 0x80) && ((ssid & 0x01) || !(At(frame, i + 13) & 0x80))) {
      line.push_back('*');
    }
  }
  line.push_back('/');
  line += std::to_string(At(frame, 1) >> 4);
  line.push_back(':');
  size_t control = frame.find(std::string_view("\x03\xF0", 2));
  // The 3 takes off 03, F0 and the closing C0: with 03 at index 16 of a 20-byte frame, 20 - 16 - 3
  // leaves the one byte at 18.
  line += frame.substr(control + 2, frame.size() - control - 3);
  if (line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> FrameProblem(std::string_view frame) {
  if (frame.size() < 2 + 2 * kAddress + 3) return "shorter than a UI frame";
  if ((At(frame, 1) & 0x0F) != 0) return "not a data frame";
  size_t i = 9;
  int digipeaters = 0;
  while (!(At(frame, i + 6) & 0x01)) {
    i += kAddress;
    ++digipeaters;
    // Room for this address plus 03, F0 and C0 keeps the loop test and the reads at i + 7 and i +
    // 8 within the frame.
    if (i + kAddress + 3 > frame.size()) return "address field runs off";
  }
  if (digipeaters > 8) return "more than eight digipeaters";
  if (At(frame, i + 7) != 0x03 || At(frame, i + 8) != 0xF0)
    return "no 03 F0 after the address field";
  return std::nullopt;
}

std::string HexExcerpt(std::string_view bytes, size_t limit) {
  std::string hex;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X ", At(bytes, i));
    hex += digits;
  }
  if (bytes.size() > limit) hex += "... (" + std::to_string(bytes.size()) + ")";
  if (!hex.empty() && hex.back() == ' ') hex.pop_back();
  return hex;
}

void KissStream::Fail(std::string what, std::vector<Event>& events) {
  events.push_back({false, what + " after " + HexExcerpt(frame_)});
  frame_.clear();
  state_ = State::kResync;
}

void KissStream::Feed(std::string_view bytes, std::vector<Event>& events) {
  for (char c : bytes) {
    switch (state_) {
      case State::kResync:
        // After a fault the next 0D ends the broken frame.
        if (c == '\r') state_ = State::kFend;
        break;
      case State::kFend:
        if (c != kFend) {
          Fail("byte " + HexExcerpt(std::string_view(&c, 1)) +
                   " where a frame should start",
               events);
          break;
        }
        frame_.assign(1, kFend);
        state_ = State::kBody;
        break;
      case State::kBody:
        if (c == kFend) {
          frame_.push_back(kFend);
          state_ = State::kLineEnd;
        } else if (c == kFesc) {
          state_ = State::kEscape;
        } else if (frame_.size() > kMaxBody) {
          Fail("no closing FEND", events);
        } else {
          frame_.push_back(c);
        }
        break;
      case State::kEscape:
        if (c == kTfend || c == kTfesc) {
          frame_.push_back(c == kTfend ? kFend : kFesc);
          state_ = State::kBody;
        } else {
          Fail("DB followed by " + HexExcerpt(std::string_view(&c, 1)), events);
        }
        break;
      case State::kLineEnd:
        if (c != '\r') {
          Fail("no 0D after the frame", events);
          break;
        }
        if (frame_.size() < 3) {
          Fail("empty frame", events);
          break;
        }
        events.push_back({true, std::move(frame_)});
        // A moved-from string has no certain content, so it is emptied before the next frame.
        frame_.clear();
        state_ = State::kFend;
        break;
    }
  }
}

}  // namespace hopstone::soak
