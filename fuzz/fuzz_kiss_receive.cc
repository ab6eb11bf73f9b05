// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: whatever arrives on the serial ports of a running station.
//
// The input is two configuration bytes, then records of a control byte, a
// length byte and that many bytes. The program starts from the
// configuration in a fake world; the bytes of a record arrive on port A or
// port B, one pass of the program's cycle runs (KEY, AINT, AINK, BINT, BINK,
// TICK), and then one pass for each of as many one-second ticks as the
// control byte asks for, so that duplicates age out and identifications go
// out.
//
// Configuration byte 1: bits 0-1 the ports (A KISS; A and B KISS; A KISS and
// B TNC; A TNC and B KISS), bit 2 aliases, bits 3-4 the flood and trace
// aliases, bit 5 directional paths, bits 6-7 the sub-port masks.
// Configuration byte 2: bits 0-1 HOLD, bits 2-3 B, bits 4-5 GPSCOMPRESS,
// bit 6 a beacon path, bit 7 a MYCALL line; bit 5 also gives the channels
// routes, calls and rate limits, and with it bit 4 leaves the first sending
// channel receive-only.
// Control byte: bit 0 port B, bits 1-2 the most bytes one read returns,
// bit 3 a new second begins at every reading of the clock in the pass (at
// every stage and between two reads of a port), bits 4-5 the ticks after
// the pass, bit 6 the clock is set back a second and one more pass runs. The
// clock of an input moves at most 120 times; later moves are skipped.
//
// Checked after every pass and on every frame written to a KISS port: the
// frame is well-formed escaped KISS and holds exactly the frame being sent;
// a repeated frame (one that a KISS port's receive stage sends) has one to
// eight digipeaters and the destination and source of a frame that arrived;
// the sub-port counters only grow, except that the identification resets
// those it reports; the duplicate table holds at most 60 entries, all still
// held; the cursor stays in the monitor region.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "digi/duplicates.h"
#include "harness.h"
#include "serial/kiss.h"
#include "station/state.h"

namespace hopstone::fuzz {
namespace {

constexpr double kDay = 86400;
// Five seconds before midnight: the clock soon reaches 00:00:00, where every
// beacon interval identifies.
constexpr double kStartTime = kDay - 5;

enum PortLayout { kKissA, kKissAB, kKissATncB, kTncAKissB };

constexpr std::string_view kMasks[4][2] = {
    {"2", "2"},
    {"2222", "0202"},
    {"0202", "22"},
    {"1111111111111111", "22222222222222222"},
};
constexpr std::string_view kHolds[] = {"", "28", "2.5", "0.4"};
constexpr std::string_view kIntervals[] = {"", "600", "1.5", "5"};
constexpr std::string_view kCompression[] = {"", "CONV", "YYY", "CST"};
constexpr size_t kReadChunks[] = {4096, 1, 5, 64};
constexpr int kTicks[] = {0, 1, 3, 30};
// Ticks are what an input costs most (an identification every few seconds),
// so one input gets at most this many.
constexpr int kMaxTicks = 120;

// The sending channels of a port's mask, as "A/0" and so on.
std::vector<std::string> SendingChannels(char port, std::string_view mask) {
  std::vector<std::string> channels;
  for (size_t k = 0; k < mask.size() && k < kSubPorts; ++k) {
    if (static_cast<unsigned char>(mask[k]) > '1') {
      channels.push_back(std::string(1, port) + "/" + std::to_string(k));
    }
  }
  return channels;
}

// ROUTES, CALLS and the rate limits over the channels that send: each
// channel repeats on itself and the next one (the first one only receives
// with `receive_only_first`), the second and third have calls of their own,
// and the limits are low enough to drop frames.
std::string ChannelLines(const std::vector<std::string>& channels,
                         bool receive_only_first) {
  std::string routes;
  std::string calls;
  for (size_t i = 0; i < channels.size(); ++i) {
    if (i == 0 && receive_only_first) continue;
    routes += channels[i] + ">" + channels[i] + "," +
              channels[(i + 1) % channels.size()] + " ";
    if (i == 1 || i == 2) {
      calls += channels[i] + ":N0CALL-1" + std::to_string(i) + " ";
    }
  }
  // Given empty, ROUTES makes every channel receive-only.
  std::string lines = "ROUTES " + routes + "\r\nSRCRATELIMIT 3/2\r\n";
  if (!calls.empty()) lines += "CALLS " + calls + "\r\n";
  if (!channels.empty()) lines += "RATELIMIT " + channels[0] + ":2/3\r\n";
  return lines;
}

// The HOPSTONE.INI of the configuration bytes.
std::string ConfigFile(uint8_t first, uint8_t second) {
  std::string file;
  auto line = [&file](std::string_view key, std::string_view value) {
    if (value.empty()) return;
    file.append(key);
    file.push_back(' ');
    file.append(value);
    file.append("\r\n");
  };
  int layout = first & 3;
  const auto& masks = kMasks[first >> 6];
  line("COMPORTA", "1");
  line("BAUDA", "9600");
  line("PORTA", layout == kTncAKissB ? "TNC" : masks[0]);
  if (layout != kKissA) {
    line("COMPORTB", "2");
    line("PORTB", layout == kKissATncB ? "TNC" : masks[1]);
  }
  if (first & 0x04) {
    line("MYALIAS", "RELAY");
    line("MYALIAS3", "ECHO-3");
    line("MYALIAS6", "gate");
  }
  switch ((first >> 3) & 3) {
    case 1:
      line("UIFLOOD", "WIDE");
      line("UITRACE", "TRACE");
      break;
    case 2:
      line("UIFLOOD", "CA");
      line("UITRACE", "WIDE");
      break;
    case 3:
      line("UIFLOOD", "WIDE");
      break;
  }
  if (first & 0x20) {
    line("UINORTH", "N0CALL-1,WIDE2-2");
    line("UISOUTH", "SOUTH");
    line("UIWEST", "A1,A2,A3,A4,A5,A6,A7,A8");
    line("UINORTHW", "WIDE3-3");
    // As many addresses as a frame may carry (more are refused at
    // start-up).
    line("UIWESTW", "B1,B2,B3,B4,B5,B6,B7,B8");
  }
  line("HOLD", kHolds[second & 3]);
  line("B", kIntervals[(second >> 2) & 3]);
  line("GPSCOMPRESS", kCompression[(second >> 4) & 3]);
  if (second & 0x40) line("BP", "WIDE1-1,WIDE2-1");
  if (second & 0x80) line("MYCALL", "n0call-10");
  line("BT", "TEST BEACON");
  if (second & 0x20) {
    std::vector<std::string> channels;
    if (layout != kTncAKissB) channels = SendingChannels('A', masks[0]);
    if (layout == kKissAB || layout == kTncAKissB) {
      for (std::string& channel : SendingChannels('B', masks[1])) {
        channels.push_back(std::move(channel));
      }
    }
    file += ChannelLines(channels, (second & 0x10) != 0);
  }
  return file;
}

// The program's clock: it moves on one second when the target says so and,
// while `moving` is set, at every reading, as when a stage takes long. It
// moves at most kMaxTicks times an input; later moves are skipped.
class FuzzClock : public Clock {
 public:
  explicit FuzzClock(double now) : now_(now) {}
  double SecondsSinceMidnight() override {
    if (moving) Move(1);
    return now_;
  }
  void Move(double seconds) {
    if (++moves_ > kMaxTicks) return;
    now_ = std::fmod(now_ + seconds + kDay, kDay);
  }

  bool moving = false;

 private:
  double now_;
  int moves_ = 0;
};

class Station {
 public:
  Station(uint8_t first, uint8_t second)
      : clock_(kStartTime),
        fuzzed_(ConfigFile(first, second), kStartTime, &clock_) {
    fuzzed_.on_kiss_frame = [this](const std::string& held) {
      CheckFrame(held);
    };
    fuzzed_.on_line = [this](std::string_view line) {
      if (line.starts_with("IDENTIFYING")) identified_ = true;
    };
  }

  void Start() {
    counters_ = state().sub_port_counters;
    fuzzed_.program().StartUp();
    Require(!fuzzed_.program().ending(), "port A is not defined");
    CheckPass();
  }

  void Record(uint8_t control, std::string_view bytes) {
    int port = control & 1;
    if (fuzzed_.Device(port) == nullptr) port = kPortA;
    FakeChannel& device = *fuzzed_.Device(port);
    device.read_chunk = kReadChunks[(control >> 1) & 3];
    device.input.append(bytes);
    Hear(port, bytes);
    clock_.moving = (control & 0x08) != 0;
    Pass();
    clock_.moving = false;
    for (int i = 0; i < kTicks[(control >> 4) & 3]; ++i) {
      clock_.Move(1);
      Pass();
    }
    if (control & 0x40) {
      // The clock is set back a second.
      clock_.Move(-1);
      Pass();
    }
  }

 private:
  const State& state() const { return fuzzed_.state(); }

  // One pass of the cycle, checked.
  void Pass() {
    counters_ = state().sub_port_counters;
    identified_ = false;
    Require(fuzzed_.program().RunPass(), "the cycle ended without F10 or END");
    CheckPass();
  }

  // Notes the destination and source of every frame that the bytes bring.
  void Hear(int port, std::string_view bytes) {
    for (char c : bytes) {
      KissDecoder& decoder = decoders_[static_cast<size_t>(port)];
      if (!decoder.Feed(c)) continue;
      ++frames_;
      if (decoder.frame().size() >= 16)
        heard_.insert(decoder.frame().substr(2, 14));
    }
  }

  // A frame that a KISS port got; `held` is its unescaped form.
  void CheckFrame(const std::string& held) {
    // The KISS parameters that the port set-up sends are no frame of the
    // station's.
    if (state().module_id == "COMM") return;
    Require(held == fuzzed_.program().transmitter().sending(),
            "a KISS port got other bytes than the frame being sent", held);
    Require(state().dupe_table.entries.size() <= kDupeTableCapacity,
            "the duplicate table holds more than 60 entries");
    // What a KISS port's receive stage sends is a repeated frame.
    if (state().module_id != "AINT" && state().module_id != "BINK") return;
    int digipeaters = DigipeaterCount(held);
    Require(digipeaters >= 1,
            "a repeated frame's address field runs off its end", held);
    Require(digipeaters <= 8, "a repeated frame has more than 8 digipeaters",
            held);
    Require(heard_.contains(held.substr(2, 14)),
            "a repeated frame changed its destination or source", held);
  }

  // A sub-port whose counter the identification reports and resets.
  bool Reported(int sub_port) const {
    const std::string& mask = state().config.Value(kPortAMask);
    return static_cast<size_t>(sub_port) >= mask.size() ||
           mask[static_cast<size_t>(sub_port)] != '0';
  }

  void CheckPass() {
    for (int k = 0; k < kSubPorts; ++k) {
      double now = state().sub_port_counters[static_cast<size_t>(k)];
      Require(std::isfinite(now) && now >= 0,
              "a sub-port counter is negative or not finite");
      if (now >= counters_[static_cast<size_t>(k)]) continue;
      Require(identified_ && Reported(k),
              "a sub-port counter decreased outside the identification");
    }
    const auto& entries = state().dupe_table.entries;
    Require(entries.size() <= kDupeTableCapacity,
            "the duplicate table holds more than 60 entries");
    for (const DupeEntry& entry : entries) {
      Require(entry.counter > 0, "the duplicate table keeps an expired entry",
              entry.signature);
    }
    // Each frame heard is counted once, and what became of it once, unless
    // it is still held.
    const Statistics& statistics = state().statistics;
    uint64_t heard = statistics.Total(Counter::kHeard);
    Require(heard <= frames_, "more frames counted as heard than came");
    uint64_t fates = fuzzed_.program().frame_path().held();
    for (Counter counter :
         {Counter::kRepeated, Counter::kDuplicate, Counter::kNotForUs,
          Counter::kMalformed, Counter::kRefused}) {
      fates += statistics.Total(counter);
    }
    Require(fates == heard,
            "the frames heard and what became of them do not add up");
    Require(statistics.heard().size() <= HeardList::kCapacity,
            "the heard list holds more stations than its bound");
    RequireCursorInRegion(fuzzed_.screen());
  }

  FuzzClock clock_;
  FuzzedProgram fuzzed_;
  std::array<KissDecoder, 2> decoders_;
  std::set<std::string> heard_;
  uint64_t frames_ = 0;
  std::array<double, kSubPorts> counters_{};
  bool identified_ = false;
};

}  // namespace
}  // namespace hopstone::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  hopstone::fuzz::Station station(data[0], data[1]);
  station.Start();
  size_t i = 2;
  while (i < size) {
    uint8_t control = data[i++];
    size_t length = i < size ? data[i++] : 0;
    length = std::min(length, size - i);
    station.Record(
        control,
        std::string_view(reinterpret_cast<const char*>(data + i), length));
    i += length;
  }
  return 0;
}
