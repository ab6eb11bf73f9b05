// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/soak/station.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "base/channel.h"
#include "e2e_harness.h"
#include "serial/kiss.h"
#include "support/frames.h"

namespace hopstone::soak {
namespace {

// Drives one program through two serial links with random traffic and keeps a model of the answers
// due. Emit and EmitDuplicate queue input and record what must come back in pending_,
// lines_expected_, prefixes_expected_ and echo_expected_; Service reads the answers, and
// TakeKissFrame and TakeTncBytes strike them off or report a mismatch. The order is Start, Service
// until Ready, BeginModel, Generate and Service in turn, SendSentinels, Service until Quiescent,
// SampleRss, End and Report, which counts whatever is still outstanding as a mismatch.
constexpr char kOwnCall[] = "N0SOAK-3";
constexpr char kBeaconText[] = ">HOPSTONE SOAK TEST";
constexpr char kBeaconPath[] = "WIDE1-1";
constexpr std::string_view kStartupText = "HOPSTONE Beta Startup.";
// The link number indexes the per-port arrays such as kiss_, streams_ and pending_, and "AB"[link]
// makes the port letter from it.
constexpr int kLinkA = 0;
constexpr int kLinkB = 1;
constexpr size_t kMaxReports = 12;

// The call, beacon text and beacon path repeat kOwnCall, kBeaconText and kBeaconPath, and HOLD
// must agree with kHoldSeconds; a change to one side alone makes the model expect the wrong
// frames.
std::string Configuration(bool tnc_port_b) {
  std::string ini =
      "; soak test\r\n"
      "MYCALL N0SOAK-3\r\nMYALIAS RELAY\r\nUIFLOOD WIDE\r\nUITRACE TRACE\r\n"
      "UINORTH DIGIN,WIDE2-2\r\nHOLD 10\r\nB 60\r\n"
      "BT >HOPSTONE SOAK TEST\r\nBP WIDE1-1\r\n"
      "COMPORTA 1\r\nBAUDA 19200\r\nPORTA 2\r\n"
      "COMPORTB 2\r\nBAUDB 19200\r\n";
  ini += tnc_port_b ? "PORTB TNC\r\n" : "PORTB 02\r\n";
  return ini;
}

// A digipeater path as received, and the path the station must send it with.
struct PathForm {
  std::vector<std::string> received;
  std::vector<std::string> sent;
};

// The pairs spell out the repeat rules. A WIDE hop counts down and puts the own call over the last
// used digipeater: DIGIA*,DIGIB*,WIDE3-2 becomes DIGIA*,N0SOAK-3*,WIDE3-1. A TRACE hop keeps that
// digipeater and inserts the call after it; if the path already holds eight entries, the first
// one, DIGI1*, drops out. WIDE-8 swaps the whole path for the one set by UINORTH.
const std::vector<PathForm>& RepeatedForms() {
  static const std::vector<PathForm> forms = {
      {{"RELAY"}, {"N0SOAK-3*"}},
      {{"N0SOAK-3"}, {"N0SOAK-3*"}},
      {{"RELAY", "WIDE2-2"}, {"N0SOAK-3*", "WIDE2-2"}},
      {{"DIGIA*", "DIGIB*", "RELAY"}, {"DIGIA*", "DIGIB*", "N0SOAK-3*"}},
      {{"WIDE1"}, {"N0SOAK-3*"}},
      {{"WIDE2-2"}, {"N0SOAK-3*", "WIDE2-1"}},
      {{"DIGIA*", "WIDE2-1"}, {"N0SOAK-3*", "WIDE2"}},
      {{"DIGIA*", "DIGIB*", "WIDE3-2"}, {"DIGIA*", "N0SOAK-3*", "WIDE3-1"}},
      {{"TRACE3-3"}, {"N0SOAK-3*", "TRACE3-2"}},
      {{"DIGIA*", "TRACE3-2"}, {"DIGIA*", "N0SOAK-3*", "TRACE3-1"}},
      {{"DIGI1*", "DIGI2*", "DIGI3*", "DIGI4*", "DIGI5*", "DIGI6*", "DIGI7*",
        "TRACE3-3"},
       {"DIGI2*", "DIGI3*", "DIGI4*", "DIGI5*", "DIGI6*", "DIGI7*", "N0SOAK-3*",
        "TRACE3-2"}},
      {{"WIDE-8"}, {"DIGIN", "WIDE2-2"}},
      {{"DIGIA*", "WIDE-8"}, {"DIGIN", "WIDE2-2"}},
  };
  return forms;
}

// Paths that leave the frame shown but not repeated.
const std::vector<std::vector<std::string>>& OtherForms() {
  // Most are near misses of a repeated form: RELAY waits behind an unused DIGIA, the own call is
  // already used, RELAY has another SSID, or a letter stands before WIDE.
  static const std::vector<std::vector<std::string>> forms = {
      {},
      {"DIGIA", "RELAY"},
      {"DIGIA*", "DIGIB*"},
      {"DIGIA*", "N0SOAK-3*"},
      {"WIDE-9"},
      {"TRACE-9"},
      {"RELAY-1"},
      {"XWIDE2-2"},
  };
  return forms;
}

// Frames of three bytes or fewer between FENDs, and frames too short to hold
// an address field.
const std::vector<std::string>& ShortFrames() {
  // The explicit lengths are needed because several frames hold a zero byte, at which a plain
  // literal would end.
  static const std::vector<std::string> frames = {
      std::string("\xC0\x00\xC0", 3),
      std::string("\xC0\xC0\xC0\xC0", 4),
      std::string("\xC0\x00\x41\xC0", 4),
      std::string("\xC0\x41\x42\x43\xC0", 5),
      std::string("\xC0\x03\xF0\xC0", 4),
      std::string("\xC0\x00\x03\xF0\x41\xC0", 6),
  };
  return frames;
}

bool HasControlPair(std::string_view frame) {
  return frame.find(std::string_view("\x03\xF0", 2)) != std::string_view::npos;
}

// A monitor line on a TNC-mode port starts with a callsign letter, or with
// ">" for a frame too short to hold one; typed lines hold neither, so the
// echo can always be told apart from a line the station writes.
bool StartsLine(char c) { return (c >= 'A' && c <= 'Z') || c == '>'; }

// With empty information Render yields the header alone, up to and including the colon, so
// TakeTncLine can look for the beacon text directly behind it.
std::string OwnHeaderPrefix() {
  return Render(UiFrame(kOwnCall, "APRS", {kBeaconPath}, ""));
}

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

}  // namespace

// Adding the station number gives each station its own random sequence from one seed. The seed
// fixes the draws, but how they fall in time still depends on the clock, since Generate works from
// elapsed time.
Station::Station(int number, bool tnc_port_b, const Rates& rates, uint64_t seed,
                 std::string program_directory)
    : number_(number),
      tnc_port_b_(tnc_port_b),
      rates_(rates),
      random_(seed + static_cast<uint64_t>(number)),
      program_directory_(std::move(program_directory)),
      kiss_{true, !tnc_port_b},
      out_command_{'\x00', '\x10'} {
  // Lines are typed on a TNC-mode port only.
  if (!tnc_port_b_) rates_.per_second[kLine] = 0;
}

Station::~Station() = default;

const char* Station::description() const {
  return tnc_port_b_ ? "port A KISS (PORTA 2), port B TNC"
                     : "port A KISS (PORTA 2), port B KISS (PORTB 02)";
}

void Station::Start() {
  program_ = std::make_unique<e2e::Hopstone>(Configuration(tnc_port_b_),
                                             program_directory_);
  program_->Start("--com1 " + links_[kLinkA].path() + " --com2 " +
                  links_[kLinkB].path());
}

// The flags tested here are set while Service reads, so a caller has to keep serving the station
// while it waits.
bool Station::Ready() const {
  for (int link = 0; link < 2; ++link) {
    if (kiss_[link] && startups_[link] == 0) return false;
  }
  return !tnc_port_b_ || startup_line_;
}

// SampleRss needs the pid taken here. The modelling_ flag changes only how TakeKissFrame words an
// unexpected frame; such a frame is a mismatch before this call too.
void Station::BeginModel() {
  modelling_ = true;
  pid_ = program_->Pid();
}

// Counting goes on after kMaxReports texts, so a long run of faults cannot fill memory and Report
// still gives the true total.
void Station::Mismatch(std::string what) {
  ++mismatches_;
  if (first_mismatches_.size() < kMaxReports) {
    first_mismatches_.push_back(std::move(what));
  }
}

int Station::InputLink() {
  if (tnc_port_b_) return kLinkA;
  return static_cast<int>(random_() % 2);
}

void Station::SendWire(int link, const std::string& bytes) {
  // Now and then a frame goes over in two pieces, the second with the next
  // pass of the driver's loop; everything after it waits behind it.
  if (later_[link].empty() && bytes.size() > 2 && random_() % 16 == 0) {
    // The cut lies between 1 and size - 1, so neither piece is empty: 5 bytes split after 1, 2, 3
    // or 4.
    size_t cut = 1 + random_() % (bytes.size() - 1);
    links_[link].Send(std::string_view(bytes).substr(0, cut));
    later_[link].append(bytes, cut);
    return;
  }
  if (!later_[link].empty()) {
    later_[link] += bytes;
  } else {
    links_[link].Send(bytes);
  }
}

// Takes the frame unescaped and escapes it for the wire, but renders the expected monitor line
// from the unescaped form. A frame with 03 F0 must have an address field that ends, or Render
// would read past it; kWalkOff and kShort frames therefore go straight to SendWire.
void Station::Receive(int link, const std::string& held) {
  std::string wire = KissEncode(held);
  // Now and then a 0D follows, as after the program's own frames; it must
  // go with the FEND it follows.
  if (random_() % 8 == 0) wire.push_back('\r');
  SendWire(link, wire);
  if (tnc_port_b_ && HasControlPair(held)) ExpectLine(Render(held));
}

void Station::ExpectRepeat(const Packet& packet,
                           const std::vector<std::string>& path, Time now) {
  for (int link = 0; link < 2; ++link) {
    if (!kiss_[link]) continue;
    // The key is the whole frame as KissStream will hand it over, with the port's own command
    // byte, so a match means equal in every byte. The value lists send times, oldest first,
    // because the same frame can be due more than once.
    pending_[link][UiFrame(packet.source, packet.destination, path, packet.info,
                           out_command_[link])]
        .push_back(now);
  }
  if (tnc_port_b_) {
    // The text for the terminal shows the last KISS sub-port used, 0.
    ExpectLine(
        Render(UiFrame(packet.source, packet.destination, path, packet.info)));
  }
}

// Gives calls such as K1SAB-3, or K1SAB for SSID 0. They can recur; it is the sequence number in
// FreshInfo that tells packets apart.
std::string Station::FreshSource() {
  std::string source(1, 'K');
  source += std::to_string(number_);
  source.push_back('S');
  source.push_back(static_cast<char>('A' + random_() % 26));
  source.push_back(static_cast<char>('A' + random_() % 26));
  int ssid = static_cast<int>(random_() % 16);
  if (ssid != 0) source += "-" + std::to_string(ssid);
  return source;
}

std::string Station::FreshInfo(bool allow_control_pair) {
  static constexpr char kText[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 "
      "!#$%&()*+,-./:;<=>?@[]^_{|}~";
  static constexpr char kSpecial[] = "\xC0\xDB\xDC\xDD\x11\x13\x1B\x7F\x80\xFF";
  char number[16];
  std::snprintf(number, sizeof number, "%08llu",
                static_cast<unsigned long long>(++sequence_));
  // Station 1 at sequence 42 starts with "!soak 1/00000042 ".
  std::string info = "!soak " + std::to_string(number_) + "/" + number + " ";
  size_t filler = random_() % 60;
  if (random_() % 32 == 0) filler += 600 + random_() % 200;  // a big one
  for (size_t i = 0; i < filler; ++i) {
    info.push_back(kText[random_() % (sizeof kText - 1)]);
  }
  if (random_() % 8 == 0) {
    for (int i = 0; i < 3; ++i) {
      info.push_back(kSpecial[random_() % (sizeof kSpecial - 1)]);
    }
    info.push_back('\0');
  }
  // A second 03 F0 tests that the information is taken to start after the first pair. Neither
  // character table holds 03, so with allow_control_pair false no pair can arise, which kNoControl
  // frames depend on.
  if (allow_control_pair && random_() % 16 == 0) info += "\x03\xF0";
  // The duplicate signature leaves out the last byte, so it plays no part
  // in telling packets apart.
  info.push_back(random_() % 4 == 0 ? '\r' : '.');
  return info;
}

std::string Station::TypedLine() {
  static constexpr char kText[] =
      "abcdefghijklmnopqrstuvwxyz0123456789 !#$%&()*+,-./:;<=?@[]^_{|}~";
  static constexpr char kSpecial[] = "\xC0\xDB\x09\x11\x13\x1B\x7F\x80\xE9";
  // A line typed twice is still expected on the air both times, as Emit records a frame for each
  // and keeps typed lines out of recent_. The same goes for the bare 0D below.
  if (!last_line_.empty() && random_() % 10 == 0) return last_line_;
  if (random_() % 32 == 0) return "\r";
  std::string line = "soak line " + std::to_string(++sequence_) + " ";
  size_t filler = random_() % 120;
  for (size_t i = 0; i < filler; ++i) {
    line.push_back(kText[random_() % (sizeof kText - 1)]);
  }
  if (random_() % 8 == 0) {
    line.push_back(kSpecial[random_() % (sizeof kSpecial - 1)]);
  }
  line.push_back('\r');
  last_line_ = line;
  return line;
}

bool Station::EmitDuplicate(bool after_hold, Time now) {
  std::vector<size_t> candidates;
  for (size_t i = 0; i < recent_.size(); ++i) {
    // Ages near the end of the hold are left out, because there a small delay decides whether the
    // program still knows the packet. The margin on both sides leaves only copies that must be
    // dropped or must be repeated.
    double age = Seconds(now - recent_[i].recorded);
    bool fits = after_hold ? age > kHoldSeconds + kHoldMargin &&
                                 age < kHoldSeconds + kHoldMargin + 4
                           : age > 0.3 && age < kHoldSeconds - kHoldMargin;
    if (fits) candidates.push_back(i);
  }
  if (candidates.empty()) return false;
  Packet& packet = recent_[candidates[random_() % candidates.size()]];
  // The same packet over another path, on another sub-port and port.
  const PathForm& form = RepeatedForms()[random_() % RepeatedForms().size()];
  int sub_port = static_cast<int>(random_() % 16);
  Receive(InputLink(), UiFrame(packet.source, packet.destination, form.received,
                               packet.info, KissCommandByte(sub_port)));
  // A copy after the hold is repeated and starts a new hold, so its time is renewed through the
  // reference into recent_. A copy within the hold leaves the time alone: the model takes the hold
  // to run from the last repeat, not from the last copy heard. On a TNC-mode port Receive has
  // already recorded the line for the copy itself.
  if (after_hold) {
    ExpectRepeat(packet, form.sent, now);
    packet.recorded = now;
  }
  return true;
}

void Station::Emit(Kind kind, Time now) {
  int sub_port = static_cast<int>(random_() % 16);
  std::string destination = random_() % 2 == 0 ? "APRS" : "APSOAK";
  switch (kind) {
    case kValid: {
      const PathForm& form =
          RepeatedForms()[random_() % RepeatedForms().size()];
      Packet packet{destination, FreshSource(), FreshInfo(true), now};
      Receive(InputLink(),
              UiFrame(packet.source, packet.destination, form.received,
                      packet.info, KissCommandByte(sub_port)));
      ExpectRepeat(packet, form.sent, now);
      // Moved only now, after the expectation has been built from it; from here on EmitDuplicate
      // can pick it.
      recent_.push_back(std::move(packet));
      break;
    }
    // No repeat is recorded, so if the program does send one, TakeKissFrame reports it as
    // unexpected.
    case kOther: {
      const auto& path = OtherForms()[random_() % OtherForms().size()];
      Receive(InputLink(), UiFrame(FreshSource(), destination, path,
                                   FreshInfo(true), KissCommandByte(sub_port)));
      break;
    }
    case kShort: {
      const std::string& frame =
          ShortFrames()[random_() % ShortFrames().size()];
      // Sent raw, since these bytes are already in wire form and have no address field for Render
      // to walk.
      SendWire(InputLink(), frame);
      if (tnc_port_b_ && HasControlPair(frame)) ++prefixes_expected_[">"];
      break;
    }
    case kNoControl: {
      // One byte of the pair is right and the other wrong, while the RELAY path would otherwise
      // earn a repeat; only the check of both bytes stops it.
      std::string control = random_() % 2 == 0 ? "\x03\xCF" : "\x13\xF0";
      Receive(InputLink(),
              UiFrame(FreshSource(), destination, {"RELAY"}, FreshInfo(false),
                      KissCommandByte(sub_port), control));
      break;
    }
    case kWalkOff: {
      // No address carries the extension bit, and every seventh byte from
      // the first digipeater's SSID byte on has bit 7 set: a walk of the
      // address field runs off the end of the frame.
      char source[8];
      std::snprintf(source, sizeof source, "WK%04llu",
                    static_cast<unsigned long long>(++sequence_ % 10000));
      std::string frame(1, '\xC0');
      frame.push_back(KissCommandByte(sub_port));
      frame += Address(destination) + Address(source);
      for (int i = static_cast<int>(random_() % 3); i > 0; --i) {
        frame += Address("DIGIA*");
      }
      // 03 F0, four letters and E0 make seven bytes, the length of an address, so E0 falls where
      // an SSID byte would be: bit 7 set, bit 0 clear. Each group of six letters and E0 below
      // continues the pattern.
      frame += std::string("\x03\xF0", 2) + "WALK\xE0";
      for (int i = 1 + static_cast<int>(random_() % 4); i > 0; --i) {
        for (int j = 0; j < 6; ++j) {
          frame.push_back(static_cast<char>('a' + random_() % 26));
        }
        frame.push_back('\xE0');
      }
      frame.push_back('\xC0');
      SendWire(InputLink(), KissEncode(frame));
      if (tnc_port_b_) {
        // What it shows is the program's choice; it starts with the source.
        ++prefixes_expected_[std::string(source) + ">" + destination];
      }
      break;
    }
    case kGarbage: {
      size_t length = 1 + random_() % 300;
      if (random_() % 10 == 0) length += 2000;  // longer than any frame
      std::string bytes = random_() % 2 == 0 ? "\xC0" : "";
      for (size_t i = 0; i < length; ++i) {
        char c = static_cast<char>(random_() % 256);
        // No FEND inside, and no 03, so that no 03 F0 pair can form.
        if (c == '\xC0' || c == '\x03') c = '\x55';
        bytes.push_back(c);
      }
      bytes.push_back('\xC0');
      SendWire(InputLink(), bytes);
      break;
    }
    // The information grows by 1100 to 1599 bytes. SendWire is used instead of Receive because the
    // model expects neither a repeat nor a monitor line, although path and control bytes are good.
    // The big packets of FreshInfo, with at most 858 bytes of filler, must still pass.
    case kOverlong: {
      std::string info = FreshInfo(false);
      info.insert(0, 1100 + random_() % 500, 'o');
      SendWire(InputLink(),
               KissEncode(UiFrame(FreshSource(), destination, {"RELAY"}, info,
                                  KissCommandByte(sub_port))));
      break;
    }
    case kLine: {
      std::string line = TypedLine();
      SendWire(kLinkB, line);
      // The line already ends in 0D, so its echo ends in 0D 0A 0D. The same text is also due as a
      // frame on port A, 0D included, and as a monitor line, from which Render drops the 0D.
      echo_expected_ += line + "\n\r";
      std::string frame = UiFrame(kOwnCall, "APRS", {kBeaconPath}, line);
      pending_[kLinkA][frame].push_back(now);
      ExpectLine(Render(frame));
      break;
    }
    // Generate hands both duplicate kinds to EmitDuplicate and counts them itself; kKinds is the
    // number of kinds.
    case kDupWithin:
    case kDupAfter:
    case kKinds:
      break;
  }
  ++sent_[kind];
}

void Station::Generate(Time now, double seconds) {
  // This bound equals the upper age limit in EmitDuplicate, so only packets that it could no
  // longer choose are dropped.
  std::erase_if(recent_, [&](const Packet& packet) {
    return Seconds(now - packet.recorded) > kHoldSeconds + kHoldMargin + 4;
  });
  for (int kind = 0; kind < kKinds; ++kind) {
    // Fractions carry over between calls: at 3 per second, a pass of 0.5 s adds 1.5, which sends
    // one packet and keeps 0.5.
    credit_[kind] += rates_.per_second[kind] * seconds;
    while (credit_[kind] >= 1) {
      if (kind == kDupWithin || kind == kDupAfter) {
        if (!EmitDuplicate(kind == kDupAfter, now)) {
          // Without the cap, credit would pile up while no packet has the right age, as in the
          // first seconds of a run, and then go out as one burst.
          credit_[kind] = std::min(credit_[kind], 1.0);
          break;
        }
        ++sent_[kind];
      } else {
        Emit(static_cast<Kind>(kind), now);
      }
      credit_[kind] -= 1;
    }
  }
}

// Each KISS port gets its own packet here instead of a random port, so each input ends with a
// frame whose repeat must arrive before Quiescent can be true.
void Station::SendSentinels(Time now) {
  for (int link = 0; link < 2; ++link) {
    if (!kiss_[link]) continue;
    Packet packet{"APRS", FreshSource(), FreshInfo(false), now};
    Receive(link,
            UiFrame(packet.source, packet.destination, {"RELAY"}, packet.info));
    ExpectRepeat(packet, {"N0SOAK-3*"}, now);
    ++sent_[kValid];
  }
  if (tnc_port_b_) Emit(kLine, now);
}

void Station::AddPollFds(std::vector<pollfd>& fds) const {
  for (const Link& link : links_) {
    short events = POLLIN;
    // Asked for only while bytes are queued; a writable pty would otherwise end each poll at once
    // and make the loop spin.
    if (link.HasOutgoing()) events |= POLLOUT;
    fds.push_back({link.fd(), events, 0});
  }
}

void Station::Service(Time now) {
  for (int link = 0; link < 2; ++link) {
    std::string bytes = links_[link].Service();
    // The second piece of a split frame goes with the next pass.
    links_[link].Send(later_[link]);
    later_[link].clear();
    if (bytes.empty()) continue;
    if (!kiss_[link]) {
      if (!startup_line_) {
        // Before the start-up line nothing is checked; after it, everything.
        tnc_in_ += bytes;
        // The whole buffer is searched each time, as the text and its 0A 0D may arrive in separate
        // reads. What follows the line is kept and checked at once.
        size_t at = tnc_in_.find(std::string(kStartupText));
        size_t end = at == std::string::npos ? at : tnc_in_.find("\n\r", at);
        if (end == std::string::npos) continue;
        startup_line_ = true;
        tnc_in_.erase(0, end + 2);
        TakeTncBytes();
        continue;
      }
      tnc_in_ += bytes;
      TakeTncBytes();
      continue;
    }
    std::vector<KissStream::Event> events;
    streams_[link].Feed(bytes, events);
    for (const KissStream::Event& event : events) {
      if (!event.is_frame) {
        Mismatch("port " + std::string(1, "AB"[link]) +
                 ": malformed KISS: " + event.bytes);
        continue;
      }
      TakeKissFrame(link, event.bytes, now);
    }
  }
}

void Station::TakeKissFrame(int link, const std::string& frame, Time now) {
  std::string port = std::string("port ") + "AB"[link] + ": ";
  static const std::array<std::string, 3> kParameters = {
      std::string("\xC0\x01\x32\xC0", 4), std::string("\xC0\x02\x3F\xC0", 4),
      std::string("\xC0\x03\x0A\xC0", 4)};
  // The first three frames are compared by position. A wrong one still moves the count on, so one
  // fault does not make the later ones fail as well.
  if (parameters_[link] < 3) {
    if (frame != kParameters[parameters_[link]]) {
      Mismatch(port + "expected KISS parameter frame, got " +
               HexExcerpt(frame));
    }
    ++parameters_[link];
    return;
  }
  // This has to come before the code below, which compares at offset 9 and calls Render, both
  // relying on a complete address field.
  if (std::optional<std::string> problem = FrameProblem(frame)) {
    Mismatch(port + "sent an ill-formed frame (" + *problem +
             "): " + HexExcerpt(frame));
    return;
  }
  // Looked up before the tests for own frames, since a typed line also goes out with the own call
  // as source. Emptied entries are erased because Quiescent tests the map for emptiness and
  // second[0] must exist.
  auto pending = pending_[link].find(frame);
  if (pending != pending_[link].end()) {
    max_latency_ = std::max(max_latency_, Seconds(now - pending->second[0]));
    pending->second.erase(pending->second.begin());
    if (pending->second.empty()) pending_[link].erase(pending);
    if (frame.compare(9, 7, Address(kOwnCall)) == 0) {
      ++typed_frames_[link];
    } else {
      ++repeated_[link];
    }
    return;
  }
  if (frame.compare(9, 7, Address(kOwnCall)) == 0) {
    size_t control = frame.find(std::string_view("\x03\xF0", 2));
    std::string_view info = std::string_view(frame).substr(control + 2);
    if (info.starts_with(kStartupText)) {
      if (++startups_[link] > 1) Mismatch(port + "second start-up frame");
      return;
    }
    if (info.starts_with(kBeaconText)) {
      ++identifications_[link];
      return;
    }
  }
  if (!modelling_) {
    Mismatch(port + "frame before the start-up frame: " + Render(frame));
    return;
  }
  Mismatch(port + "unexpected frame (a duplicate repeated, a frame " +
           "repeated twice or wrongly): " + Render(frame));
}

void Station::TakeTncBytes() {
  size_t at = 0;
  while (at < tnc_in_.size()) {
    // The first byte alone decides between line and echo, so a monitor line may interrupt the echo
    // at any point. An unfinished line stays in tnc_in_ for the next read, up to 8192 bytes.
    if (StartsLine(tnc_in_[at])) {
      size_t end = tnc_in_.find("\n\r", at);
      if (end == std::string::npos) {
        if (tnc_in_.size() - at > 8192) {
          Mismatch("TNC port: a line without its 0A 0D: " +
                   HexExcerpt(tnc_in_.substr(at)));
          at = tnc_in_.size();
        }
        break;
      }
      TakeTncLine(tnc_in_.substr(at, end - at));
      at = end + 2;
      continue;
    }
    if (echo_done_ < echo_expected_.size() &&
        tnc_in_[at] == echo_expected_[echo_done_]) {
      ++echo_done_;
      ++echo_bytes_;
      ++at;
      continue;
    }
    // The byte at this position cannot start a line, so at least one byte is skipped and the loop
    // moves on.
    size_t end = at;
    while (end < tnc_in_.size() && !StartsLine(tnc_in_[end])) ++end;
    Mismatch("TNC port: bytes that are neither echo nor a line: " +
             HexExcerpt(tnc_in_.substr(at, end - at)) + " (echo expected: " +
             HexExcerpt(echo_expected_.substr(echo_done_, 16)) + ")");
    at = end;
  }
  tnc_in_.erase(0, at);
  // Confirmed echo is cut off in large blocks, which bounds the string over a long run without
  // shifting it for each byte. The index must go back to 0 with it.
  if (echo_done_ > 65536) {
    echo_expected_.erase(0, echo_done_);
    echo_done_ = 0;
  }
}

void Station::TakeTncLine(const std::string& line) {
  auto expected = lines_expected_.find(line);
  if (expected != lines_expected_.end()) {
    if (--expected->second == 0) lines_expected_.erase(expected);
    ++tnc_lines_;
    return;
  }
  // Prefixes come after the exact lines, so that a fully predicted line is not spent on a looser
  // entry. The iterator is not used again after the erase.
  for (auto prefix = prefixes_expected_.begin();
       prefix != prefixes_expected_.end(); ++prefix) {
    if (line.starts_with(prefix->first)) {
      if (--prefix->second == 0) prefixes_expected_.erase(prefix);
      ++tnc_lines_;
      return;
    }
  }
  std::string own = OwnHeaderPrefix();
  if (line.starts_with(own + kBeaconText)) {
    ++tnc_identifications_;
    return;
  }
  Mismatch("TNC port: unexpected line: " + line.substr(0, 100));
}

// True once all that was expected has arrived and no partial input or output is left. It says
// nothing about surplus frames, which are counted as mismatches when they come.
bool Station::Quiescent() const {
  for (int link = 0; link < 2; ++link) {
    if (!pending_[link].empty() || links_[link].HasOutgoing() ||
        !later_[link].empty() || !streams_[link].AtBoundary()) {
      return false;
    }
  }
  return lines_expected_.empty() && prefixes_expected_.empty() &&
         echo_done_ == echo_expected_.size() && tnc_in_.empty();
}

bool Station::Ended() { return program_->Ended(); }

long Station::SampleRss() {
  long kilobytes = -1;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The 6 skips "VmRSS:"; atol passes over the blanks and stops at the unit. If the file or the
    // line is absent, -1 is recorded.
    if (line.rfind("VmRSS:", 0) == 0) kilobytes = std::atol(line.c_str() + 6);
  }
  rss_.push_back(kilobytes);
  return kilobytes;
}

int Station::End() {
  program_->Type("END");
  program_->SendKeys("Enter");
  exit_status_ = program_->WaitForExit();
  stderr_text_ = program_->Stderr();
  return exit_status_;
}

uint64_t Station::frames_sent() const {
  uint64_t total = 0;
  for (uint64_t n : sent_) total += n;
  return total;
}

uint64_t Station::frames_repeated() const {
  return repeated_[kLinkA] + repeated_[kLinkB];
}

// Call it once, after End: the exit status and stderr text come from there, and each call adds the
// outstanding items to the mismatch count again. The checks run before the printing so that the
// totals include them.
bool Station::Report(double seconds_run) {
  // What never came.
  for (int link = 0; link < 2; ++link) {
    for (const auto& [frame, times] : pending_[link]) {
      Mismatch(std::string("port ") + "AB"[link] + ": never repeated (" +
               std::to_string(times.size()) + "x): " + Render(frame));
    }
  }
  for (const auto& [line, count] : lines_expected_) {
    Mismatch("TNC port: line never came (" + std::to_string(count) +
             "x): " + line.substr(0, 100));
  }
  for (const auto& [prefix, count] : prefixes_expected_) {
    Mismatch("TNC port: line never came (" + std::to_string(count) +
             "x): " + prefix + "...");
  }
  if (echo_done_ != echo_expected_.size()) {
    Mismatch("TNC port: echo missing: " +
             HexExcerpt(echo_expected_.substr(echo_done_)));
  }
  // An identification at every full minute of the clock.
  int minutes_crossed = static_cast<int>(seconds_run / 60);
  for (int link = 0; link < 2; ++link) {
    if (!kiss_[link]) continue;
    if (parameters_[link] != 3) {
      Mismatch(std::string("port ") + "AB"[link] + ": KISS parameters missing");
    }
    int ids = identifications_[link];
    // A run of 150 s passes two or three full minutes depending on where in a minute it starts,
    // and 150 / 60 gives 2, so 2 and 3 are both accepted.
    if (ids < minutes_crossed || ids > minutes_crossed + 1) {
      Mismatch(std::string("port ") + "AB"[link] + ": " + std::to_string(ids) +
               " identifications in " +
               std::to_string(static_cast<int>(seconds_run)) + " s");
    }
  }
  if (tnc_port_b_ && tnc_identifications_ != identifications_[kLinkA]) {
    Mismatch("TNC port: " + std::to_string(tnc_identifications_) +
             " identification lines for " +
             std::to_string(identifications_[kLinkA]) + " identifications");
  }
  // EmitDuplicate reckons ages from the driver's clock; slower answers would use up the margin
  // that keeps its verdicts certain.
  if (max_latency_ > kHoldMargin / 2) {
    Mismatch("a repeat took " + std::to_string(max_latency_) +
             " s, too long for the hold-time model");
  }
  // Memory: no growth after the first minute.
  long start_rss = rss_.empty() ? -1 : rss_.front();
  long end_rss = rss_.empty() ? -1 : rss_.back();
  long max_rss =
      rss_.empty() ? -1 : *std::max_element(rss_.begin(), rss_.end());
  // The highest sample counts, not the last, so growth that is later given back still fails. From
  // 5000 KiB, a peak of 5255 passes and 5256 does not.
  if (start_rss <= 0 || end_rss <= 0) {
    Mismatch("no RSS figures");
  } else if (max_rss - start_rss >= 256) {
    Mismatch("RSS grew from " + std::to_string(start_rss) + " KiB to " +
             std::to_string(max_rss) + " KiB");
  }
  if (exit_status_ != 0) {
    Mismatch("END gave exit status " + std::to_string(exit_status_));
  }
  if (!stderr_text_.empty()) Mismatch("stderr: " + stderr_text_);

  std::printf("station %d (%s):\n", number_, description());
  for (int kind = 0; kind < kKinds; ++kind) {
    if (kind == kLine && !tnc_port_b_) continue;
    std::printf("  sent %-24s %8llu\n", kKindNames[kind],
                static_cast<unsigned long long>(sent_[kind]));
  }
  std::printf("  sent in all                   %8llu\n",
              static_cast<unsigned long long>(frames_sent()));
  for (int link = 0; link < 2; ++link) {
    if (!kiss_[link]) continue;
    std::printf(
        "  port %c: %llu relayed frames and %llu typed-line frames as "
        "expected, %d identifications\n",
        "AB"[link], static_cast<unsigned long long>(repeated_[link]),
        static_cast<unsigned long long>(typed_frames_[link]),
        identifications_[link]);
  }
  if (tnc_port_b_) {
    std::printf(
        "  TNC port: %llu echo bytes, %llu monitor lines as expected, %d "
        "identification lines\n",
        static_cast<unsigned long long>(echo_bytes_),
        static_cast<unsigned long long>(tnc_lines_), tnc_identifications_);
  }
  std::printf("  slowest answer %.0f ms\n", max_latency_ * 1000);
  std::string samples;
  for (long rss : rss_) {
    samples.push_back(' ');
    samples += std::to_string(rss);
  }
  std::printf(
      "  RSS %ld KiB after the first minute, %ld KiB at the end "
      "(samples KiB:%s)\n",
      start_rss, end_rss, samples.c_str());
  std::printf("  END: exit status %d\n", exit_status_);
  std::printf("  mismatches %llu\n",
              static_cast<unsigned long long>(mismatches_));
  for (const std::string& what : first_mismatches_) {
    std::printf("    %s\n", what.c_str());
  }
  if (mismatches_ > first_mismatches_.size()) {
    std::printf("    ...\n");
  }
  if (mismatches_ != 0 && program_) {
    std::printf("  last screen:\n%s\n", program_->Screen().c_str());
  }
  return mismatches_ == 0;
}

}  // namespace hopstone::soak
