// Fuzz target: whatever arrives on the serial ports of a running station.
//
// The input is two configuration bytes, then records of a control byte, a
// length byte and that many bytes. The bytes of a record arrive on port A or
// port B, one pass of the cycle runs (AINT, AINK, BINT, BINK, TICK), and then
// as many one-second ticks as the control byte asks for, so that duplicates
// age out and identifications go out.
//
// Configuration byte 1: bits 0-1 the ports (A KISS; A and B KISS; A KISS and
// B TNC; A TNC and B KISS), bit 2 aliases, bits 3-4 the flood and trace
// aliases, bit 5 directional paths, bits 6-7 the sub-port masks.
// Configuration byte 2: bits 0-1 HOLD, bits 2-3 B, bits 4-5 GPSCOMPRESS,
// bit 6 a beacon path, bit 7 a MYCALL line.
// Control byte: bit 0 port B, bits 1-2 the most bytes one read returns,
// bit 3 a new second begins between two reads of a stage, bits 4-5 the ticks
// after the pass, bit 6 one more tick in the same second. An input runs at
// most 120 ticks with the flag raised; later ones are skipped.
//
// Checked after every stage and on every frame written to a KISS port: the
// frame is well-formed escaped KISS and holds exactly the frame being sent;
// a repeated frame has one to eight digipeaters and the destination and
// source it came with; the sub-port counters only grow, except that the
// identification resets those it reports; the duplicate table holds at most
// 60 entries, all still held; the cursor stays in the monitor region.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "digi/frame_path.h"
#include "digi/housekeeping.h"
#include "harness.h"
#include "serial/receive.h"
#include "serial/transmit.h"
#include "station/clock_tick.h"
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
    // One address more than a frame may carry.
    line("UIWESTW", "B1,B2,B3,B4,B5,B6,B7,B8,B9");
  }
  line("HOLD", kHolds[second & 3]);
  line("B", kIntervals[(second >> 2) & 3]);
  line("GPSCOMPRESS", kCompression[(second >> 4) & 3]);
  if (second & 0x40) line("BP", "WIDE1-1,WIDE2-1");
  if (second & 0x80) line("MYCALL", "n0call-10");
  line("BT", "TEST BEACON");
  return file;
}

// Passes everything to the screen, and notes the identification's line.
// With HOPSTONE_FUZZ_SHOW set in the environment the monitor text also goes
// to stderr, to see what an input does.
class WatchedConsole : public MonitorOutput {
 public:
  explicit WatchedConsole(Screen& screen) : screen_(screen) {}
  void Print(std::string_view text) override {
    if (show_) std::fprintf(stderr, "%s", std::string(text).c_str());
    screen_.Print(text);
  }
  void PrintLine(std::string_view text) override {
    if (show_) std::fprintf(stderr, "%s\n", std::string(text).c_str());
    if (text.starts_with("IDENTIFYING")) identified = true;
    screen_.PrintLine(text);
  }
  void WriteOutsideMonitor(int row, int column, std::string_view text,
                           bool restore_column) override {
    screen_.WriteOutsideMonitor(row, column, text, restore_column);
  }

  bool identified = false;

 private:
  Screen& screen_;
  const bool show_ = std::getenv("HOPSTONE_FUZZ_SHOW") != nullptr;
};

class Station {
 public:
  Station() : console_(screen_), com1_(state_), com2_(state_) {
    state_.console = &console_;
    state_.transmitter = &transmitter_;
    auto check = [this](int, const std::string& held) { CheckFrame(held); };
    com1_.on_frame = check;
    com2_.on_frame = check;
  }

  void Start(uint8_t first, uint8_t second) {
    FakeOpener opener(com1_, com2_);
    counters_ = state_.sub_port_counters;
    Require(StartStation(state_, screen_, ConfigFile(first, second), opener,
                         kStartTime),
            "port A is not defined");
    time_ = kStartTime;
    CheckStep(false);
  }

  void Record(uint8_t control, std::string_view bytes) {
    int port = control & 1;
    if (state_.port_mode[port] == kNotOpen) port = kPortA;
    FakeDevice& device = port == kPortA ? com1_ : com2_;
    device.read_chunk = kReadChunks[(control >> 1) & 3];
    device.input.append(bytes);
    new_second_in_stage_ = (control & 0x08) != 0;
    Pass();
    for (int i = 0; i < kTicks[(control >> 4) & 3]; ++i) {
      Advance();
      Tick();
    }
    if (control & 0x40) {
      RunClockHandler(state_, time_);
      Tick();
    }
  }

 private:
  void Advance() {
    time_ = std::fmod(time_ + 1, kDay);
    RunClockHandler(state_, time_);
  }

  // One pass of the cycle, each stage under its ModuleId.
  void Pass() {
    auto intake = [this](std::string_view frame) {
      received_ = frame;
      in_intake_ = true;
      frame_path_.Handle(state_, frame);
      in_intake_ = false;
    };
    auto step = [this] {
      if (new_second_in_stage_) Advance();
    };
    auto stage = [this](const char* module_id, int port, int mode) {
      state_.module_id = module_id;
      if (state_.port_mode[port] != mode) return false;
      counters_ = state_.sub_port_counters;
      return true;
    };
    if (stage("AINT", kPortA, kKissMode)) {
      ReceiveKissPort(state_, kPortA, receivers_[kPortA], intake, step);
      CheckStep(false);
    }
    if (stage("AINK", kPortA, kTncMode)) {
      ReceiveTncPort(state_, kPortA, receivers_[kPortA], step);
      CheckStep(false);
    }
    if (stage("BINT", kPortB, kTncMode)) {
      ReceiveTncPort(state_, kPortB, receivers_[kPortB], step);
      CheckStep(false);
    }
    if (stage("BINK", kPortB, kKissMode)) {
      ReceiveKissPort(state_, kPortB, receivers_[kPortB], intake, step);
      CheckStep(false);
    }
    Tick();
  }

  void Tick() {
    if (state_.tick_flag && ++ticks_ > kMaxTicks) return;
    counters_ = state_.sub_port_counters;
    console_.identified = false;
    RunTickStage(state_);
    CheckStep(true);
  }

  // A frame that a KISS port got; `held` is its unescaped form.
  void CheckFrame(const std::string& held) {
    // The KISS parameters that the port set-up sends are no frame of the
    // station's.
    if (state_.module_id == "COMM") return;
    Require(held == state_.out_frame,
            "a KISS port got other bytes than the frame being sent", held);
    Require(state_.dupe_table.entries.size() <= kDupeTableCapacity,
            "the duplicate table holds more than 60 entries");
    if (!in_intake_) return;
    int digipeaters = DigipeaterCount(held);
    Require(digipeaters >= 1,
            "a repeated frame's address field runs off its end", held);
    Require(digipeaters <= 8, "a repeated frame has more than 8 digipeaters",
            held);
    Require(held.substr(2, 14) == received_.substr(2, 14),
            "a repeated frame changed its destination or source", held);
  }

  // A sub-port whose counter the identification reports and resets.
  bool Reported(int sub_port) const {
    const std::string& mask = state_.config.Value(kPortAMask);
    return static_cast<size_t>(sub_port) >= mask.size() ||
           mask[sub_port] != '0';
  }

  void CheckStep(bool tick) {
    for (int k = 0; k < kSubPorts; ++k) {
      double now = state_.sub_port_counters[k];
      Require(std::isfinite(now) && now >= 0,
              "a sub-port counter is negative or not finite");
      if (now >= counters_[k]) continue;
      Require(tick && console_.identified && Reported(k),
              "a sub-port counter decreased outside the identification");
    }
    const auto& entries = state_.dupe_table.entries;
    Require(entries.size() <= kDupeTableCapacity,
            "the duplicate table holds more than 60 entries");
    for (const DupeEntry& entry : entries) {
      Require(entry.counter > 0, "the duplicate table keeps an expired entry",
              entry.signature);
    }
    RequireCursorInRegion(screen_);
  }

  PortTransmitter transmitter_;
  FramePath frame_path_;
  State state_;
  Screen screen_;
  WatchedConsole console_;
  FakeDevice com1_;
  FakeDevice com2_;
  std::array<PortReceiver, 2> receivers_;
  std::array<double, kSubPorts> counters_{};
  std::string_view received_;
  bool in_intake_ = false;
  bool new_second_in_stage_ = false;
  double time_ = 0;
  int ticks_ = 0;
};

}  // namespace
}  // namespace hopstone::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  hopstone::fuzz::Station station;
  station.Start(data[0], data[1]);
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
