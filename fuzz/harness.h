// What the fuzz targets share: the invariant check that ends a run with a
// clear message, fake serial devices that check every KISS frame written to
// them, a port opener that serves them, and the start-up of a station from
// the bytes of a configuration file, as the program runs it.
#ifndef HOPSTONE_FUZZ_HARNESS_H_
#define HOPSTONE_FUZZ_HARNESS_H_

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "base/io.h"
#include "config/config_reader.h"
#include "console/layout.h"
#include "console/screen.h"
#include "digi/duplicates.h"
#include "digi/identity.h"
#include "fakes.h"
#include "serial/kiss.h"
#include "serial/ports.h"
#include "station/clock_tick.h"
#include "station/state.h"

namespace hopstone::fuzz {

// Ends the run: libFuzzer keeps the input that broke the invariant.
[[noreturn]] inline void Broken(std::string_view what,
                                std::string_view bytes = {}) {
  std::fprintf(stderr, "\n*** invariant broken: %.*s\n",
               static_cast<int>(what.size()), what.data());
  if (!bytes.empty()) {
    std::string hex = ToHex(bytes.substr(0, 400));
    std::fprintf(stderr, "*** bytes: %s%s\n", hex.c_str(),
                 bytes.size() > 400 ? " ..." : "");
  }
  std::abort();
}

inline void Require(bool holds, std::string_view what,
                    std::string_view bytes = {}) {
  if (!holds) Broken(what, bytes);
}

// The held form of one frame as written to a KISS port (its escaped bytes,
// then 0D), after checking that it is well-formed: C0, bytes without a bare
// C0 in which every DB is followed by DC or DD, C0, 0D.
inline std::string CheckedKissWrite(std::string_view bytes) {
  Require(bytes.size() >= 3, "a KISS write is shorter than C0 C0 0D", bytes);
  Require(bytes.front() == kFend, "a KISS write does not begin with C0", bytes);
  Require(bytes.back() == '\r', "a KISS write does not end with 0D", bytes);
  Require(bytes[bytes.size() - 2] == kFend,
          "a KISS write does not end with C0 0D", bytes);
  std::string held(1, kFend);
  std::string_view inside = bytes.substr(1, bytes.size() - 3);
  for (size_t i = 0; i < inside.size(); ++i) {
    char c = inside[i];
    Require(c != kFend, "a bare C0 inside a KISS frame", bytes);
    if (c == kFesc) {
      Require(i + 1 < inside.size() &&
                  (inside[i + 1] == kTfend || inside[i + 1] == kTfesc),
              "a DB inside a KISS frame is not followed by DC or DD", bytes);
      held.push_back(inside[++i] == kTfend ? kFend : kFesc);
    } else {
      held.push_back(c);
    }
  }
  held.push_back(kFend);
  return held;
}

// A serial device. While it serves a port in KISS mode every write is checked
// as one KISS frame and its held form goes to `on_frame` with the port; what
// a TNC-mode port gets is only counted.
class FakeDevice : public ByteChannel {
 public:
  explicit FakeDevice(const State& state) : state_(state) {}

  size_t Read(char* buffer, size_t capacity) override {
    size_t n = std::min({capacity, input.size(), read_chunk});
    std::copy_n(input.begin(), n, buffer);
    input.erase(0, n);
    return n;
  }
  void Write(std::string_view bytes) override {
    ++writes;
    for (int port : {kPortA, kPortB}) {
      if (state_.ports[port] != this || state_.port_mode[port] != kKissMode)
        continue;
      std::string held = CheckedKissWrite(bytes);
      if (on_frame) on_frame(port, held);
    }
  }

  std::string input;
  size_t read_chunk = 4096;
  int writes = 0;
  std::function<void(int port, const std::string& held)> on_frame;

 private:
  const State& state_;
};

// Opens COM1 and COM2 as the two fake devices.
class FakeOpener : public PortOpener {
 public:
  FakeOpener(FakeDevice& com1, FakeDevice& com2) : devices_{&com1, &com2} {}
  ByteChannel* Open(int com_number, int, const std::string&) override {
    Require(com_number == 1 || com_number == 2, "a port other than COM1/COM2");
    return devices_[static_cast<size_t>(com_number - 1)];
  }
  void CloseAll() noexcept override {}

 private:
  std::array<FakeDevice*, 2> devices_;
};

// The number of digipeater addresses of a held frame, walking the address
// field from byte 17 to the address with the extension bit; -1 when the walk
// runs off the frame.
inline int DigipeaterCount(std::string_view frame) {
  int count = 0;
  for (size_t q = 16; q + 7 <= frame.size(); q += 7) {
    ++count;
    if (static_cast<unsigned char>(frame[q + 6]) & 0x01) return count;
  }
  return -1;
}

// The screen's cursor lies inside its scrolling region.
inline void RequireCursorInRegion(const Screen& screen) {
  Require(screen.CursorRow() >= screen.RegionTop() &&
              screen.CursorRow() <= screen.RegionBottom(),
          "the cursor left the scrolling region");
  Require(screen.CursorColumn() >= 1 && screen.CursorColumn() <= kScreenColumns,
          "the cursor left the screen's columns");
}

// The start-up stages as the program runs them, each under its ModuleId:
// the file is read into the table, the identity is set up, the clock runs
// its handler, the ports open, the screen is drawn and the start-up frame
// goes out through the duplicate check. Returns false when port A is not
// defined (the program would end there). Failures pass to the caller, with
// state.module_id naming the stage that failed.
inline bool StartStation(State& state, Screen& screen, std::string_view file,
                         PortOpener& opener, double seconds_since_midnight) {
  screen.ClearScreen();
  state.module_id = "INIF";
  ReadConfigText(file, state.config, *state.console);
  state.module_id = "CALL";
  SetUpStationIdentity(state);
  state.module_id = "COMP";
  RunClockHandler(state, seconds_since_midnight);
  state.module_id = "COMM";
  if (OpenPorts(state, opener) == OpenPortsResult::kPortAMissing) return false;
  state.module_id = "SCRN";
  DrawScreen(screen);
  state.module_id = "MAIN";
  state.console->PrintLine(state.clock_text + " " + std::string(kVersionText) +
                           " initalized");
  state.module_id = "KOUT";
  state.out_frame = state.startup_frame;
  TransmitWithDupeCheck(state);
  return true;
}

}  // namespace hopstone::fuzz

#endif  // HOPSTONE_FUZZ_HARNESS_H_
