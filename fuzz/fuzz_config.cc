// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: arbitrary bytes as HOPSTONE.INI. The file is read and the
// station identity set up; a value that cannot be encoded must end in the
// failure with error 5 (Illegal function call) or 6 (Overflow), and nothing
// else may escape. What the identity stage built is checked, and a station
// that has port A goes on as the program does: its ports open (a speed that
// is no number or not supported fails with 64, COMPORTB naming the port of
// COMPORTA with 55), the start-up frame goes out, a line is typed on each
// TNC-mode port, frames arrive on each KISS port and the clock passes
// midnight, where every beacon interval identifies and frames held for up
// to 4 seconds go out: the program itself, started in a fake world and run
// pass by pass. Every frame written to
// a KISS port must be well-formed escaped KISS and hold the frame being sent.
// With the iGate's keys the iGate runs too, its server verifying every
// login: every line it uploads must be one whole line of at most 510 bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ax25/address.h"
#include "base/failure.h"
#include "config/config_reader.h"
#include "config/config_table.h"
#include "digi/duplicates.h"
#include "harness.h"
#include "station/state.h"
#include "support/frames.h"

namespace hopstone::fuzz {
namespace {

constexpr int kCallsignSlots[] = {0, 1, 2, 3, 4, 5, 6, 7, kUiFlood, kUiTrace};
constexpr std::string_view kAprs{"\x82\xA0\xA4\xA6\x40\x40\x60", 7};

// Frames to the settings a file may give: own call, alias, flood, trace and
// directional forms (N0CALL-1>APRS via NOCLUE-10, RELAY, WIDE2-2, TRACE3-3,
// WIDE2-9 and an address that is not a callsign).
const std::string& Frames() {
  static const std::string frames = [] {
    std::string built;
    for (const char* via :
         {"NOCLUE-10", "RELAY", "WIDE2-2", "TRACE3-3", "WIDE2-9", "GATE"}) {
      built += OnWire(UiFrame("N0CALL-1", "APRS", {via}, "!TEST\xC0\r"));
    }
    return built;
  }();
  return frames;
}

void CheckIdentity(const State& state, const ConfigTable& before) {
  for (int slot : kCallsignSlots) {
    const std::string& text = before.Value(slot);
    const std::string& value = state.config.Value(slot);
    if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x80) {
      Require(value == text, "an address-form setting was changed", value);
    } else {
      Require(value.size() == kAddressLength,
              "a callsign setting did not become a 7-byte address", value);
    }
  }
  for (int slot = kUiNorth; slot < kUiNorth + 8; ++slot) {
    const std::string& value = state.config.Value(slot);
    Require(!value.empty() && (value.back() & kExtensionBit),
            "a path setting lacks the extension bit on its last byte", value);
  }
  const std::string& header = state.own_frame_header;
  const std::string& call = state.config.Value(kMyCall);
  Require(header.starts_with(std::string_view("\xC0\x00", 2)) &&
              std::string_view(header).substr(2, 7) == kAprs &&
              std::string_view(header).substr(9, call.size()) == call &&
              header.ends_with("\x03\xF0"),
          "the frame header is not C0 00 APRS call path 03 F0", header);
  Require(state.startup_frame.starts_with(header) &&
              state.startup_frame.ends_with("\r\xC0"),
          "the start-up frame is not the header, its text, 0D, C0",
          state.startup_frame);
  const std::string& beacon = state.config.Value(kBeaconPath);
  Require(beacon.starts_with(header) && beacon.ends_with('\xC0'),
          "the beacon frame is not the header, BT, C0", beacon);
  Require(std::isfinite(state.beacon_interval),
          "the beacon interval is not finite");
}

void Run(std::string_view file) {
  FuzzedProgram fuzzed(std::string(file), 86399);
  const State& state = fuzzed.state();
  const PortTransmitter& transmitter = fuzzed.program().transmitter();
  fuzzed.on_kiss_frame = [&state, &transmitter](const std::string& held) {
    if (state.module_id == "COMM") return;  // the KISS parameters
    Require(held == transmitter.sending(),
            "a KISS port got other bytes than the frame being sent", held);
  };

  // The table as the file left it, to compare with the identity's work.
  ConfigTable before;
  FakeConsole listing;
  ReadConfigText(file, before, listing);
  try {
    fuzzed.program().StartUp();
    if (fuzzed.program().ending()) return;
  } catch (const Failure& failure) {
    int number = failure.number();
    if (state.module_id == "CALL") {
      Require(number == kIllegalFunctionCall || number == kOverflow,
              "the identity stage failed with a number other than 5 or 6");
    } else {
      Require(state.module_id == "COMM" &&
                  (number == kBadFileName || number == kFileAlreadyOpen),
              "start-up failed other than in CALL (5, 6) or COMM (64, 55)");
    }
    return;
  }
  CheckIdentity(state, before);

  for (int port : {kPortA, kPortB}) {
    FakeChannel* device = fuzzed.Device(port);
    if (device == nullptr) continue;
    device->input = state.port_mode[static_cast<size_t>(port)] == kTncMode
                        ? "HELLO\r"
                        : Frames();
  }
  for (double second : {0.0, 1.0, 2.0, 3.0}) {
    fuzzed.world().clock.now = second;
    // Heard again once an iGate has logged in.
    if (second == 2.0) {
      for (int port : {kPortA, kPortB}) {
        FakeChannel* device = fuzzed.Device(port);
        if (device != nullptr &&
            state.port_mode[static_cast<size_t>(port)] == kKissMode) {
          device->input += Frames();
        }
      }
    }
    Require(fuzzed.program().RunPass(), "the cycle ended without F10 or END");
    Require(fuzzed.program().frame_path().held() <= kViscousCapacity,
            "more than 60 frames are held");
    Require(state.dupe_table.entries.size() <= kDupeTableCapacity,
            "the duplicate table holds more than 60 entries");
  }
  RequireCursorInRegion(fuzzed.screen());
  Require(fuzzed.link().uploaded == state.igate.uploaded,
          "the iGate's count of uploads differs from the lines uploaded");
}

}  // namespace
}  // namespace hopstone::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hopstone::fuzz::Run(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
