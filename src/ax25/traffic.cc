// SPDX-License-Identifier: GPL-2.0-or-later
#include "ax25/traffic.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "ax25/address.h"
#include "ax25/frame_view.h"
#include "base/channel.h"
#include "base/text.h"

namespace hopstone {
namespace {

// Gives -1 for a non-hex character; callers test both digits before they combine them.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Written as explicit ASCII ranges, so a byte of 80 or more never passes. That matters for
// ParseAddress, because EncodeCallsign takes a text that starts with such a byte as a finished
// address.
bool IsCallsignCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9');
}

std::string_view TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

void AppendHexByte(unsigned char byte, std::string& out) {
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 15]);
}

// A decimal number of at most `max_digits` digits and nothing else.
std::optional<int> ReadSmallNumber(std::string_view text, size_t max_digits) {
  // The length is tested first, so the sum below stays small. Leading zeros are accepted: "07" is
  // 7.
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// One address of the header, "*" already taken off, to its 7 bytes.
ParsedFrame ParseAddress(std::string_view token) {
  // Built by appending: GCC 12 sees an overlap that is not there in
  // "literal" + string at -O3.
  std::string quoted(1, '"');
  quoted.append(token);
  quoted.push_back('"');
  if (token.empty()) return {{}, "empty address"};
  if (token.front() == '{') {
    // Two braces and 14 digits make 16 characters, two digits for each of the 7 address bytes.
    if (token.size() != 16 || token.back() != '}') {
      return {{}, "raw address " + quoted + " is not 14 hex digits in braces"};
    }
    std::string address;
    // The pairs start at 1, 3, up to 13, so i + 1 reaches 14 at the most and the closing brace at
    // 15 is never read as a digit.
    for (size_t i = 1; i < 15; i += 2) {
      int high = HexValue(token[i]);
      int low = HexValue(token[i + 1]);
      if (high < 0 || low < 0)
        return {{}, "raw address " + quoted + " holds a non-hex digit"};
      address.push_back(static_cast<char>(high * 16 + low));
    }
    return {address, {}};
  }
  // Without a dash, find gives npos and substr takes the whole token as the callsign.
  size_t dash = token.find('-');
  std::string_view call = token.substr(0, dash);
  if (call.empty() || call.size() > 6) {
    return {{},
            "callsign " + quoted + " needs 1 to 6 characters before the SSID"};
  }
  for (char c : call) {
    if (!IsCallsignCharacter(c)) {
      return {{},
              "callsign " + quoted +
                  " holds a character other than a letter or digit"};
    }
  }
  if (dash != std::string_view::npos) {
    // Everything behind the first dash must be the number, so "N0CALL-" and "N0CALL-1-2" both fail
    // here.
    std::optional<int> ssid = ReadSmallNumber(token.substr(dash + 1), 2);
    if (!ssid || *ssid > 15)
      return {{}, "SSID of " + quoted + " is not a number 0 to 15"};
  }
  // The text is checked, so the encoder cannot fail on it.
  return {EncodeCallsign(token), {}};
}

// The information field with its escapes turned into bytes.
ParsedFrame ParseInformation(std::string_view text) {
  std::string info;
  info.reserve(text.size());
  // Each escape moves i onto its own last character, and the loop's ++i then steps past it.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      info.push_back(text[i]);
      continue;
    }
    if (i + 1 >= text.size())
      return {{}, "backslash at the end of the information"};
    char kind = text[++i];
    switch (kind) {
      case 'r':
        info.push_back('\r');
        break;
      case 'n':
        info.push_back('\n');
        break;
      case 't':
        info.push_back('\t');
        break;
      case '\\':
        info.push_back('\\');
        break;
      case 'x': {
        // A digit beyond the end of the text counts as non-hex, so a cut-off "\x4" is reported and
        // not read past the end. With both digits there, "\x0D" gives 0 * 16 + 13 = 13.
        int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) return {{}, "\\x needs two hex digits"};
        info.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        break;
      }
      default:
        return {{}, std::string("unknown escape \\") + kind};
    }
  }
  return {info, {}};
}

// The callsign text of an address when that text encodes back to exactly
// its bytes with the given extension bit, else nothing.
std::optional<std::string> CallsignText(std::string_view address, bool last) {
  std::string call;
  size_t i = 0;
  for (; i < 6; ++i) {
    unsigned char byte = static_cast<unsigned char>(address[i]);
    char c = static_cast<char>(byte >> 1);
    // Lower case is refused since an encoded callsign is upper case, so such text would not give
    // these bytes back. The loop stops at the first byte that is no callsign character; i then
    // marks where the padding has to begin.
    if ((byte & 1) != 0 || !IsCallsignCharacter(c) || (c >= 'a' && c <= 'z'))
      break;
    call.push_back(c);
  }
  if (call.empty()) return std::nullopt;
  // Only blanks may follow the callsign. A blank between two letters, or an odd byte, makes the
  // address one that text cannot express.
  for (; i < 6; ++i) {
    if (address[i] != '\x40') return std::nullopt;
  }
  unsigned char ssid_byte = static_cast<unsigned char>(address[6]);
  // Bits 5 and 6 must both be set and the repeated bit clear. 64 passes, while E4 and 04 do not,
  // since the text form has no place for those differences.
  if ((ssid_byte & (0x60 | kRepeatedBit)) != 0x60) return std::nullopt;
  // The parser puts the extension bit on the last address alone, so a bit that disagrees with the
  // position would be lost in text.
  if (((ssid_byte & kExtensionBit) != 0) != last) return std::nullopt;
  // For SSID byte 64, the mask leaves 04 and the shift gives 2, written as "-2".
  int ssid = (ssid_byte & kSsidBits) >> 1;
  if (ssid != 0) {
    call.push_back('-');
    call += std::to_string(ssid);
  }
  return call;
}

// How a digipeater's has-been-repeated bit shows: a star after the last of
// the digipeaters that have repeated the frame from the first on stands for
// all of them; other addresses with the bit set are written raw.
enum class Mark { kNone, kImplied, kStar };

void AppendAddress(std::string_view address, bool last, Mark mark,
                   std::string& line) {
  // The repeated bit is cleared in a copy, for the text attempt only: CallsignText refuses an
  // address that has it. The raw form below writes the original bytes, bit included.
  std::string bits(address);
  if (mark != Mark::kNone) {
    bits[6] =
        static_cast<char>(static_cast<unsigned char>(bits[6]) & ~kRepeatedBit);
  }
  if (std::optional<std::string> text = CallsignText(bits, last)) {
    line += *text;
  } else {
    line.push_back('{');
    for (char c : address) AppendHexByte(static_cast<unsigned char>(c), line);
    line.push_back('}');
  }
  if (mark == Mark::kStar) line.push_back('*');
}

void AppendInformation(std::string_view info, std::string& line) {
  for (char c : info) {
    switch (c) {
      case '\r':
        line += "\\r";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\t':
        line += "\\t";
        break;
      case '\\':
        line += "\\\\";
        break;
      default:
        // Bytes of 80 and more fail one of the two tests whether char is signed (they are
        // negative) or unsigned (they are beyond 7F), so they are written as \x escapes.
        if (c >= 0x20 && c < 0x7F) {
          line.push_back(c);
        } else {
          line += "\\x";
          AppendHexByte(static_cast<unsigned char>(c), line);
        }
    }
  }
}

// A frame that the line format cannot express becomes a "#" line, which ParseTraffic skips as a
// comment.
std::string HexComment(std::string_view frame) {
  std::string line = "#";
  for (char c : frame) {
    line.push_back(' ');
    AppendHexByte(static_cast<unsigned char>(c), line);
  }
  return line;
}

// A number written as a fixed decimal ("2", "0.5", ".5", "-1"), or none.
std::optional<double> FixedDecimal(std::string_view text) {
  size_t digits = 0;
  size_t points = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else if (c != '-' || i != 0) {
      return std::nullopt;
    }
  }
  // Rejects an empty text, "-" and "." for want of a digit, and "1.2.3" for its second point.
  // Exponents, "inf" and hex forms, which strtod would take, have already failed in the loop.
  if (digits == 0 || points > 1) return std::nullopt;
  // The view need not end in a null byte, so strtod gets a string of its own.
  return std::strtod(std::string(text).c_str(), nullptr);
}

bool IsPauseLine(std::string_view line) {
  // The word and the blank behind it take 6 characters. A bare "pause" is therefore treated as a
  // frame line and reported for its missing ':'.
  if (line.size() < 6) return false;
  std::string word(line.substr(0, 5));
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return word == "pause" && (line[5] == ' ' || line[5] == '\t');
}

}  // namespace

ParsedFrame ParseFrameLine(std::string_view line) {
  // The first colon ends the header, so the information may hold further colons unescaped.
  size_t colon = line.find(':');
  if (colon == std::string_view::npos)
    return {{}, "no ':' before the information"};
  std::string_view header = line.substr(0, colon);
  size_t gt = header.find('>');
  if (gt == std::string_view::npos)
    return {{}, "no '>' between source and destination"};

  int sub_port = 0;
  size_t slash = header.rfind('/');
  // Only a slash behind the '>' starts a sub-port; without one the sub-port stays 0. A slash in
  // the source stays in its token and fails as a callsign character. Cutting the header at this
  // slash leaves gt valid.
  if (slash != std::string_view::npos && slash > gt) {
    std::optional<int> number = ReadSmallNumber(header.substr(slash + 1), 2);
    if (!number || *number > 15)
      return {{}, "sub-port after '/' is not a number 0 to 15"};
    sub_port = *number;
    header = header.substr(0, slash);
  }

  std::vector<std::string_view> tokens;
  tokens.push_back(header.substr(0, gt));
  std::string_view rest = header.substr(gt + 1);
  // Pushes at least one token even when nothing follows the '>', so there are always two or more
  // and the size - 2 below cannot wrap. Empty entries are kept, for ParseAddress to report.
  for (;;) {
    size_t comma = rest.find(',');
    tokens.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  if (tokens.size() - 2 > kMaxDigipeaters) {
    return {{},
            "more than " + std::to_string(kMaxDigipeaters) + " digipeaters"};
  }

  // The tokens are source, destination, digipeaters; the frame puts the
  // destination first. The extension bit ends the address field, on the
  // source when there is no digipeater.
  const size_t last = tokens.size() == 2 ? 0 : tokens.size() - 1;
  std::string addresses[2];
  std::string digipeaters;
  size_t starred = 0;  // digipeaters up to the last star
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string_view token = tokens[i];
    if (i >= 2 && !token.empty() && token.back() == '*') {
      // Token i is digipeater i - 1 counted from 1. In "A>B,C,D*" the star is on token 3, so
      // starred is 2 and both C and D get the repeated bit. With several stars the last one
      // counts.
      starred = i - 1;
      token.remove_suffix(1);
    }
    ParsedFrame address = ParseAddress(token);
    if (!address.error.empty()) {
      const char* role = i == 0   ? "source: "
                         : i == 1 ? "destination: "
                                  : "digipeater: ";
      return {{}, role + address.error};
    }
    if (i == last) {
      address.frame[6] = static_cast<char>(address.frame[6] | kExtensionBit);
    }
    if (i < 2) {
      addresses[i] = address.frame;
    } else {
      digipeaters += address.frame;
    }
  }

  // The star may come after digipeaters already encoded, so the bits are set once all are in
  // place. Each takes 7 bytes, with its SSID byte at offset 6.
  for (size_t k = 0; k < starred; ++k) {
    char& ssid_byte = digipeaters[k * kAddressLength + 6];
    ssid_byte = static_cast<char>(ssid_byte | kRepeatedBit);
  }

  ParsedFrame info = ParseInformation(line.substr(colon + 1));
  if (!info.error.empty()) return info;

  std::string frame = "\xC0";
  frame.push_back(KissCommandByte(sub_port));
  frame += addresses[1];
  frame += addresses[0];
  frame += digipeaters;
  frame += kControlPid;
  frame += info.frame;
  frame.push_back('\xC0');
  return {std::move(frame), {}};
}

// Pauses add up until a frame takes them. A frame line with an error does not take them: "pause
// 2", a bad line, "pause 3" and a good frame give that frame a pause of 5. What remains after the
// last frame becomes final_pause.
Traffic ParseTraffic(std::string_view text) {
  Traffic traffic;
  double pause = 0;
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    // CR LF is one line break; counted as two, it would put the line numbers in errors and frames
    // out of step.
    if (end < text.size() && text[end] == '\r' && start < text.size() &&
        text[start] == '\n') {
      ++start;
    }
    // Counted before any line is skipped, so blank and comment lines keep their numbers.
    ++number;

    std::string_view line = TrimBlanks(raw);
    if (line.empty() || line.front() == '#') continue;
    if (IsPauseLine(line)) {
      std::string_view value = TrimBlanks(line.substr(6));
      // Text that is no number becomes -1 and so fails the same range test as a number out of
      // range.
      double seconds = FixedDecimal(value).value_or(-1);
      if (!(seconds >= 0 && seconds <= kMaxPauseSeconds)) {
        traffic.errors.push_back(
            {number, "pause needs a number of seconds from 0 to 3600"});
        continue;
      }
      pause += seconds;
      continue;
    }
    // Leading blanks are no part of the source; the information keeps its
    // trailing blanks.
    ParsedFrame parsed =
        ParseFrameLine(raw.substr(raw.find_first_not_of(" \t")));
    if (!parsed.error.empty()) {
      traffic.errors.push_back({number, parsed.error});
      continue;
    }
    traffic.frames.push_back({pause, std::move(parsed.frame), number});
    pause = 0;
  }
  traffic.final_pause = pause;
  return traffic;
}

std::string FormatFrameLine(std::string_view frame) {
  // C0, command, destination, source, then the walk to the extension bit.
  if (frame.size() < 2 + 2 * kAddressLength + kControlPid.size() + 1 ||
      frame.front() != '\xC0' || frame.back() != '\xC0' ||
      (frame[1] & 0x0F) != 0) {
    // The shortest frame accepted has 2 + 14 + 2 + 1 = 19 bytes. That length is tested first, so
    // the byte reads after it stay inside the frame. The text has room for a sub-port only, so a
    // command byte with a low nibble other than 0 goes out as hex.
    return HexComment(frame);
  }
  size_t end = 2 + 2 * kAddressLength;  // one past the source
  // end - 1 is the SSID byte of the address just passed, at first the source's at index 15. The
  // bound is tested before each step, so the next read stays within the frame.
  while ((static_cast<unsigned char>(frame[end - 1]) & kExtensionBit) == 0) {
    if (end + kAddressLength > frame.size()) return HexComment(frame);
    end += kAddressLength;
  }
  // With two digipeaters end is 30, and (30 - 2 - 14) / 7 gives 2.
  size_t digipeaters = (end - 2 - 2 * kAddressLength) / kAddressLength;
  if (digipeaters > kMaxDigipeaters ||
      end + kControlPid.size() >= frame.size() ||
      frame.substr(end, kControlPid.size()) != kControlPid) {
    return HexComment(frame);
  }

  std::string line;
  line.reserve(frame.size() * 2);
  AppendAddress(frame.substr(9, kAddressLength), digipeaters == 0, Mark::kNone,
                line);
  line.push_back('>');
  // Passed as not the last address, so a destination that has the extension bit is written raw.
  AppendAddress(frame.substr(2, kAddressLength), false, Mark::kNone, line);
  FrameView view(frame);
  size_t run = 0;  // digipeaters that have repeated it, from the first on
  // Stops at the first digipeater without the bit. One behind that gap that has it gets
  // Mark::kNone, so CallsignText refuses it and it is written raw.
  while (run < digipeaters && view.Repeated(kFirstDigipeaterAddress + run)) {
    ++run;
  }
  for (size_t i = 0; i < digipeaters; ++i) {
    line.push_back(',');
    // With a run of 2 among three digipeaters, the first is kImplied, the second kStar and the
    // third kNone. With a run of 0 no star is written.
    Mark mark = i + 1 < run    ? Mark::kImplied
                : i + 1 == run ? Mark::kStar
                               : Mark::kNone;
    AppendAddress(view.Address(kFirstDigipeaterAddress + i),
                  i + 1 == digipeaters, mark, line);
  }
  line.push_back('/');
  line += std::to_string(SubPortOfFrame(frame));
  line.push_back(':');
  // Skips 03 F0 and leaves out the closing FEND: with end 16 and 24 bytes, this takes the 5 bytes
  // at 18 to 22. The size test above ensures that the length does not wrap.
  AppendInformation(frame.substr(end + 2, frame.size() - end - 3), line);
  return line;
}

}  // namespace hopstone
