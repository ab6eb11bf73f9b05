// SPDX-License-Identifier: GPL-2.0-or-later
#include "igate/settings.h"

#include <vector>

#include "ax25/address.h"
#include "base/failure.h"
#include "base/text.h"

namespace hopstone {
namespace {

// Turns the text of the configuration's iGate keys into one checked IgateSettings.
// ReadIgateSettings goes through the keys in turn, and small parsers for blanks, lists, numbers
// and callsigns feed the readers of the server, the receive channels and the transmit side. The
// first value that fails ends the reading with an exception from Refuse, so a caller never gets
// half-read settings. Keys that are absent leave the defaults of IgateSettings, except that the
// server key decides whether there are settings at all, the login falls back to the own call and
// the passcode is required. The parsers mostly return views into the configuration's text, which
// are copied into strings before they are stored.
std::string_view Trimmed(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

// Throws the message KEY "value" is not allowed: followed by `allowed`. The value passes through
// ShownValue before it is quoted, and one longer than 32 bytes is cut there and marked with "...".
[[noreturn]] void Refuse(const ConfigTable& config, int slot,
                         std::string_view allowed) {
  constexpr size_t kShownBytes = 32;
  std::string_view value = ShownValue(slot, config.Value(slot));
  std::string shown(value.substr(0, kShownBytes));
  if (value.size() > kShownBytes) shown += "...";
  std::string reason(config.KeyName(slot));
  reason += " \"" + shown + "\" is not allowed: ";
  reason += allowed;
  throw Failure(kIllegalFunctionCall, reason);
}

// A whole number from `low` to `high`, an optional minus and digits.
std::optional<int> WholeNumber(std::string_view text, int low, int high) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  // Six digits at most keep the value under 1,000,000, so the sum below cannot overflow an int. A
  // lone minus is empty by now and is refused.
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Gives at least one part, and keeps empty ones: "A,,B" yields three. Callers can therefore refuse
// a doubled or trailing separator instead of passing over it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t at = text.find(separator);
    parts.push_back(Trimmed(text.substr(0, at)));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// A callsign: one to six letters and digits, and an SSID from 0 to 15.
bool IsCallsign(std::string_view text) {
  size_t dash = text.find('-');
  std::string_view call = text.substr(0, dash);
  if (call.empty() || call.size() > 6) return false;
  for (char c : call) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  if (dash == std::string_view::npos) return true;
  std::string_view ssid = text.substr(dash + 1);
  // The digit check is needed beside the range, as WholeNumber accepts a minus: without it
  // "N0CALL--0" would pass as SSID 0. An empty SSID, as in "N0CALL-", fails in WholeNumber.
  return ssid.size() <= 2 &&
         ssid.find_first_not_of("0123456789") == std::string_view::npos &&
         WholeNumber(ssid, 0, 15).has_value();
}

constexpr std::string_view kChannels = "give a channel from A/0 to B/15";

// Brackets let a host contain colons: "[::1]:8000" gives host "::1" and port "8000", and "[::1]"
// keeps the default port. Without brackets the last colon separates the port, and a host that
// still has a colon is refused.
void ReadServer(const ConfigTable& config, IgateSettings& settings) {
  std::string_view text = Trimmed(config.Value(kIgServer));
  std::string_view host = text;
  std::string_view port = kDefaultIgatePort;
  size_t colon = text.rfind(':');
  bool bracketed = !text.empty() && text[0] == '[';
  if (bracketed) {
    size_t close = text.find(']');
    if (close == std::string_view::npos) colon = std::string_view::npos;
    host = text.substr(1, close == std::string_view::npos ? 0 : close - 1);
    if (close != std::string_view::npos && close + 1 < text.size()) {
      // Anything but a colon after the bracket empties the host, which the check below then
      // refuses.
      if (text[close + 1] != ':') host = {};
      port = text.substr(close + 2);
    }
  } else if (colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  bool host_ok = !host.empty() &&
                 host.find_first_of(" \t,/[]") == std::string_view::npos &&
                 (bracketed || host.find(':') == std::string_view::npos);
  for (char c : host) {
    if (static_cast<unsigned char>(c) <= 0x20 ||
        static_cast<unsigned char>(c) >= 0x7F) {
      host_ok = false;
    }
  }
  if (!host_ok || !WholeNumber(port, 1, 65535)) {
    Refuse(config, kIgServer,
           "give HOST:PORT, or HOST for port 14580, PORT from 1 to 65535");
  }
  settings.host = std::string(host);
  // Written back from the number, so "08000" is stored as "8000".
  settings.port = std::to_string(*WholeNumber(port, 1, 65535));
}

void ReadReceive(const ConfigTable& config, IgateSettings& settings) {
  if (!config.Given(kIgRx)) return;
  // A given list replaces the default of all channels, so the bits are cleared before the listed
  // ones are set.
  settings.receive = {};
  for (std::string_view part : Split(config.Value(kIgRx), ',')) {
    std::optional<Channel> channel = ParseChannel(UpperCase(part));
    if (!channel) {
      Refuse(config, kIgRx, "give channels from A/0 to B/15, comma-separated");
    }
    // Sub-ports 0 and 3 of one port give 1 | 8 = 9, which Receives tests by shifting. A channel
    // listed twice changes nothing.
    settings.receive[static_cast<size_t>(channel->port)] |=
        static_cast<uint16_t>(1u << channel->sub_port);
  }
}

void ReadTransmit(const ConfigTable& config, IgateSettings& settings) {
  if (config.Given(kIgTx)) {
    settings.transmit = ParseChannel(UpperCase(Trimmed(config.Value(kIgTx))));
    if (!settings.transmit) Refuse(config, kIgTx, kChannels);
  }
  // A blank path means none, as if the key were absent; without this test Split would return one
  // empty call, to be refused.
  if (config.Given(kIgTxVia) && !Trimmed(config.Value(kIgTxVia)).empty()) {
    std::vector<std::string_view> calls =
        Split(Trimmed(config.Value(kIgTxVia)), ',');
    bool ok = calls.size() <= kMaxDigipeaters;
    std::string text;
    for (std::string_view call : calls) {
      ok = ok && IsCallsign(call);
      // Joined again from the trimmed parts, so "wide1-1 , wide2-1" reaches EncodePath as
      // "WIDE1-1,WIDE2-1".
      if (!text.empty()) text.push_back(',');
      text.append(call);
    }
    if (!ok) {
      Refuse(config, kIgTxVia,
             "give up to eight comma-separated calls such as WIDE1-1");
    }
    settings.transmit_path = EncodePath(UpperCase(text));
  }
  if (config.Given(kIgTxLimit)) {
    std::vector<std::string_view> parts =
        Split(Trimmed(config.Value(kIgTxLimit)), '/');
    std::optional<int> minute, five;
    if (parts.size() == 2) {
      minute = WholeNumber(parts[0], 1, 999);
      five = WholeNumber(parts[1], 1, 999);
    }
    // Without exactly one slash both numbers stay unset and are refused here. "6/10" passes;
    // "10/6" does not, since a minute lies within the five minutes and could never reach the
    // higher count.
    if (!minute || !five || *minute > *five) {
      Refuse(config, kIgTxLimit,
             "give N/M, at most N frames in a minute and M in 5 minutes, "
             "N from 1 to M, M up to 999");
    }
    settings.per_minute = *minute;
    settings.per_five_minutes = *five;
  }
}

}  // namespace

std::optional<IgateSettings> ReadIgateSettings(const ConfigTable& config) {
  if (!config.Given(kIgServer)) return std::nullopt;
  IgateSettings settings;
  ReadServer(config, settings);
  std::string login = UpperCase(Trimmed(config.Value(kIgLogin)));
  // Only an absent key falls back to the own call; a blank one leaves the login empty and is
  // refused. A full-length own call is an encoded address and is converted, a shorter one is taken
  // as text. Both pass the same callsign check.
  if (!config.Given(kIgLogin)) {
    const std::string& own = config.Value(kMyCall);
    login = own.size() >= kAddressLength
                ? AddressToMonitorText(
                      std::string_view(own).substr(0, kAddressLength))
                : UpperCase(own);
  }
  if (!IsCallsign(login)) {
    Refuse(config, kIgLogin,
           "give a callsign of one to six letters and digits, an SSID from 0 "
           "to 15 allowed");
  }
  settings.login = login;
  constexpr std::string_view kPasscodes =
      "give the passcode, a whole number from -1 to 32767 (-1: receive only)";
  if (!config.Given(kIgPass)) {
    // Thrown directly, as there is no value for Refuse to quote.
    throw Failure(kIllegalFunctionCall, "IGPASS is required with IGSERVER: " +
                                            std::string(kPasscodes));
  }
  std::optional<int> passcode =
      WholeNumber(Trimmed(config.Value(kIgPass)), -1, 32767);
  if (!passcode) Refuse(config, kIgPass, kPasscodes);
  settings.passcode = *passcode;
  std::string_view filter = Trimmed(config.Value(kIgFilter));
  for (char c : filter) {
    // Spaces are allowed, as they separate the filter's terms, but control characters are not:
    // LoginLine puts the filter on the login line, and a CR or LF would end that line early.
    if (static_cast<unsigned char>(c) < 0x20 ||
        static_cast<unsigned char>(c) >= 0x7F) {
      Refuse(config, kIgFilter, "give a filter of printable characters");
    }
  }
  settings.filter = std::string(filter);
  ReadReceive(config, settings);
  ReadTransmit(config, settings);
  return settings;
}

}  // namespace hopstone
