// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: arbitrary key sequences on the command line.
//
// The first input byte chooses the configuration; the rest are keys: a 00
// byte takes the next byte as its scan code, every other byte is a character
// key. Each key goes to the program itself, started in a fake world, through
// one pass of its cycle; after F10 or END it starts afresh. After every key
// the cursor must be inside the monitor region and the fixed frame of the
// screen (exit hint, rules, the "Command:" label) must be as drawn.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/layout.h"
#include "console/screen.h"
#include "harness.h"

namespace hopstone::fuzz {
namespace {

using std::string_view_literals::operator""sv;

constexpr std::string_view kConfigs[] = {
    // Nothing set: the defaults.
    ""sv,
    // A full station: callsigns and paths in address form after start-up.
    "MYCALL n0call-10\r\nMYALIAS RELAY\r\nMYALIAS6 ECHO-15\r\nUIFLOOD WIDE\r\n"sv
    "UITRACE TRACE\r\nUINORTH N0CALL-1,WIDE2-2\r\nBT test beacon\r\n"sv
    "BP WIDE1-1\r\nPORTA 2222\r\nPORTB TNC\r\nHOLD 28\r\nB 600\r\n"sv,
    // Text settings beginning above "z", shorter than an address, and bytes
    // the screen shows as glyphs.
    "BT {ab\r\nGPSCOMPRESS \x7F\x80\xFF\r\nPORTA ~\r\nHOLD \x00\x1B[2J\r\n"sv
    "COMPORTA 1\x00\r\n"sv,
    // Settings given in address form already.
    "MYCALL \x9C\x9E\r\nUIFLOOD \xAE\x92\x88\x8A\r\nUINORTH \xFF,\x80\r\n"sv,
};
// Port A, after the configuration's own lines.
constexpr std::string_view kPortA = "\r\nCOMPORTA 1\r\n";

// The program started from one of the configurations, with port A on a fake
// device; every key goes through one pass of its cycle. When a key ends the
// program (F10, END), it starts again for the keys after it.
class Console {
 public:
  explicit Console(uint8_t choice)
      : file_(std::string(kConfigs[choice % std::size(kConfigs)]) +
              std::string(kPortA)) {
    Start();
  }

  void Key(std::string_view key) {
    fuzzed_->world().keys.keys.emplace_back(key);
    bool going_on = fuzzed_->program().RunPass();
    const Screen& screen = fuzzed_->screen();
    RequireCursorInRegion(screen);
    Require(screen.RegionTop() == kMonitorTop &&
                screen.RegionBottom() == kMonitorBottom,
            "the scrolling region is no longer rows 3 to 23");
    Require(screen.Row(1).substr(kExitHintColumn - 1) == hint_,
            "the exit hint was overwritten", screen.Row(1));
    Require(screen.Row(2) == rule_ && screen.Row(24) == rule_,
            "a rule around the monitor region was overwritten");
    Require(screen.Row(kCommandRow).substr(0, kCommandColumn - 1) == label_,
            "the command label was overwritten", screen.Row(kCommandRow));
    if (!going_on) Start();
  }

 private:
  void Start() {
    fuzzed_.emplace(file_, 12 * 3600);
    fuzzed_->program().StartUp();
    Require(!fuzzed_->program().ending(), "port A is not defined");
    const Screen& screen = fuzzed_->screen();
    hint_ = screen.Row(1).substr(kExitHintColumn - 1);
    rule_ = screen.Row(2);
    label_ = screen.Row(kCommandRow).substr(0, kCommandColumn - 1);
  }

  std::string file_;
  std::optional<FuzzedProgram> fuzzed_;
  std::string hint_;
  std::string rule_;
  std::string label_;
};

}  // namespace
}  // namespace hopstone::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  hopstone::fuzz::Console console(data[0]);
  std::string_view keys(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t i = 0;
  while (i < keys.size()) {
    size_t length = keys[i] == '\0' ? 2 : 1;
    if (i + length > keys.size()) break;
    std::string_view key = keys.substr(i, length);
    i += length;
    console.Key(key);
  }
  return 0;
}
