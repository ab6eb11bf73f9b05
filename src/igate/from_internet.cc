// SPDX-License-Identifier: GPL-2.0-or-later
#include "igate/from_internet.h"

#include <algorithm>

#include "base/text.h"
#include "igate/from_air.h"

namespace hopstone {
namespace {

// The most senders awaiting their position; beyond, the oldest give way.
constexpr size_t kCourtesyCapacity = 512;

constexpr std::string_view kAnnouncements[] = {"BLN", "NWS", "SKY", "CWA",
                                               "BOM"};
constexpr std::string_view kTelemetry[] = {"PARM.", "UNIT.", "EQNS.", "BITS."};

// substr stops at the end of the text, so a text shorter than the prefix compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A position report: its data type is one of ! = / @ or a Mic-E's ` and '.
bool IsPosition(std::string_view info) {
  return !info.empty() &&
         std::string_view("!=/@`'").find(info[0]) != std::string_view::npos;
}

// The views point into the line given to Parse and are valid only as long as that text is.
struct ServerLine {
  std::string_view source;
  std::string_view destination;
  std::vector<std::string_view> path;
  std::string_view info;
};

// Splits at the first ">" and the first ":", so the information may hold more of either. A ">"
// found only behind the colon belongs to the information, and the line is refused.
std::optional<ServerLine> Parse(std::string_view line) {
  size_t colon = line.find(':');
  size_t arrow = line.find('>');
  if (colon == std::string_view::npos || arrow == std::string_view::npos ||
      arrow > colon || arrow == 0) {
    return std::nullopt;
  }
  ServerLine parsed;
  parsed.source = line.substr(0, arrow);
  parsed.info = line.substr(colon + 1);
  std::string_view rest = line.substr(arrow + 1, colon - arrow - 1);
  size_t comma = rest.find(',');
  parsed.destination = rest.substr(0, comma);
  while (comma != std::string_view::npos) {
    rest.remove_prefix(comma + 1);
    comma = rest.find(',');
    parsed.path.push_back(rest.substr(0, comma));
  }
  if (parsed.destination.empty() || parsed.source.size() > 9 ||
      parsed.destination.size() > 9) {
    return std::nullopt;
  }
  // The header alone must be printable ASCII without blanks, as Decide copies source and
  // destination into a new header; information bytes are not checked here.
  for (char c : line.substr(0, colon)) {
    if (static_cast<unsigned char>(c) <= 0x20 ||
        static_cast<unsigned char>(c) >= 0x7F) {
      return std::nullopt;
    }
  }
  return parsed;
}

// Turns the blank-padded addressee field into a plain call: "n0call-9 " becomes "N0CALL-9".
std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return UpperCase(out);
}

// The address (7 bytes) of a call as text: one to six letters and digits,
// and an SSID from 0 to 15; none for anything else, which no station heard
// on the air can have.
std::optional<std::string> AddressOfCall(std::string_view call) {
  size_t dash = call.find('-');
  std::string_view base = call.substr(0, dash);
  if (base.empty() || base.size() > 6) return std::nullopt;
  int ssid = 0;
  if (dash != std::string_view::npos) {
    std::string_view digits = call.substr(dash + 1);
    if (digits.empty() || digits.size() > 2) return std::nullopt;
    for (char c : digits) {
      // A second "-" in the call is refused here as well.
      if (c < '0' || c > '9') return std::nullopt;
      ssid = ssid * 10 + (c - '0');
    }
    if (ssid > 15) return std::nullopt;
  }
  // Bases under six characters stay padded with shifted blanks (0x40).
  std::string address(kAddressLength, static_cast<char>(' ' << 1));
  for (size_t i = 0; i < base.size(); ++i) {
    char c = base[i];
    bool letter = c >= 'A' && c <= 'Z';
    bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) return std::nullopt;
    address[i] = static_cast<char>(c << 1);
  }
  // SSID 9 gives 0x60 | 0x12 = 0x72.
  address[6] = static_cast<char>(0x60 | ssid << 1);
  return address;
}

}  // namespace

std::string_view NotSentText(NotSent reason) {
  switch (reason) {
    case NotSent::kMalformed:
      return "not a packet";
    case NotSent::kNotMessage:
      return "not a message";
    case NotSent::kBulletin:
      return "a bulletin or announcement";
    case NotSent::kTelemetry:
      return "telemetry metadata";
    case NotSent::kNotHeard:
      return "the addressee was not heard on the air within the hour";
    case NotSent::kSenderHeard:
      return "the sender was heard on the air within the hour";
    case NotSent::kPath:
      return "its path keeps it off the air";
    case NotSent::kOwnCall:
      return "from one of the station's own calls";
    case NotSent::kTooLong:
      return "too long for a frame";
    case NotSent::kLimited:
      return "refused by the limit";
  }
  return "";
}

InternetGate::InternetGate(std::vector<std::string> own_calls,
                           std::string login, int per_minute,
                           int per_five_minutes)
    : own_calls_(std::move(own_calls)),
      login_(std::move(login)),
      per_minute_(per_minute),
      per_five_minutes_(per_five_minutes) {}

void InternetGate::Prune(double now) {
  std::erase_if(courtesy_, [now](const auto& entry) {
    return now - entry.second >= kCourtesyWindow;
  });
}

bool InternetGate::HeardWithin(const HeardList& heard, std::string_view call,
                               double now) {
  // Upper case comes first because AddressOfCall refuses small letters; a call that yields no
  // address counts as not heard.
  std::optional<std::string> address = AddressOfCall(UpperCase(call));
  if (!address) return false;
  const HeardStation* station = heard.Find(*address);
  return station != nullptr && now - station->igate_heard < kHeardWindow;
}

// Counts sends without recording one; Decide does that. With two a minute allowed and sends at 0
// and 30, a third is refused at 59 and allowed at 60, when the first no longer counts. A limit of
// zero refuses everything.
bool InternetGate::LimitAllows(double now) {
  while (!sent_.empty() && now - sent_.front() >= 300) sent_.pop_front();
  int in_minute = 0;
  for (double at : sent_) {
    if (now - at < 60) ++in_minute;
  }
  return in_minute < per_minute_ &&
         static_cast<int>(sent_.size()) < per_five_minutes_;
}

// A line passes either as a message to a station heard on the air or as the position of a sender
// whose message went out shortly before. Path, own call, length and limit are checked for both.
// `info` is written before the last two checks, so it holds text even when they refuse.
std::optional<NotSent> InternetGate::Decide(std::string_view line,
                                            const HeardList& heard, double now,
                                            std::string& info) {
  std::optional<ServerLine> parsed = Parse(line);
  if (!parsed) return NotSent::kMalformed;
  std::string source = UpperCase(parsed->source);
  auto courtesy = courtesy_.find(source);
  bool courtesy_due = courtesy != courtesy_.end() &&
                      now - courtesy->second < kCourtesyWindow &&
                      IsPosition(parsed->info);
  std::string_view text = parsed->info;
  // The nine-character addressee sits between colons at 0 and 10; the length check also keeps
  // substr(11) below in range, with an empty text allowed.
  bool message = text.size() >= 11 && text[0] == ':' && text[10] == ':';
  if (!courtesy_due) {
    if (!message) return NotSent::kNotMessage;
    std::string_view addressee = text.substr(1, 9);
    for (std::string_view prefix : kAnnouncements) {
      if (StartsWith(addressee, prefix)) return NotSent::kBulletin;
    }
    for (std::string_view prefix : kTelemetry) {
      if (StartsWith(text.substr(11), prefix)) return NotSent::kTelemetry;
    }
    if (!HeardWithin(heard, WithoutBlanks(addressee), now)) {
      return NotSent::kNotHeard;
    }
    if (HeardWithin(heard, source, now)) return NotSent::kSenderHeard;
  }
  for (std::string_view call : parsed->path) {
    // TCPIP is let through, with or without "*", while TCPXX, NOGATE and RFONLY stop the packet.
    if (call == "qAX" ||
        (IsNoGateCall(call) && UpperCase(call.substr(0, 5)) != "TCPIP")) {
      return NotSent::kPath;
    }
  }
  // The source is in upper case here, so an own call matches only if stored that way, SSID
  // included.
  for (const std::string& own : own_calls_) {
    if (own == source) return NotSent::kOwnCall;
  }
  // The received path is dropped: the result reads "}SRC>DST,TCPIP,LOGIN*:info".
  info.assign(1, '}');
  info.append(parsed->source);
  info.push_back('>');
  info.append(parsed->destination);
  info.append(",TCPIP,");
  info.append(login_);
  info.append("*:");
  info.append(parsed->info);
  if (info.size() > kMaxFrameInformation) return NotSent::kTooLong;
  // The limit comes last so that a packet refused for another reason uses up none of it.
  if (!LimitAllows(now)) return NotSent::kLimited;
  sent_.push_back(now);
  if (courtesy_due) {
    // One message earns one position; the next needs another message.
    courtesy_.erase(courtesy);
  } else {
    // Expired entries may stay until the map is full, since courtesy_due checks the age itself.
    if (courtesy_.size() >= kCourtesyCapacity) Prune(now);
    if (courtesy_.size() < kCourtesyCapacity) courtesy_[source] = now;
  }
  return std::nullopt;
}

}  // namespace hopstone
