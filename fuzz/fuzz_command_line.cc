// Fuzz target: arbitrary key sequences on the command line.
//
// The first input byte chooses the configuration; the rest are keys: a 00
// byte takes the next byte as its scan code, every other byte is a character
// key. F10 (00 44) is skipped, as the cycle never hands it over; END only
// starts a fresh command line. After every key the cursor must be inside the
// monitor region and the fixed frame of the screen (exit hint, rules, the
// "Command:" label) must be as drawn.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_reader.h"
#include "console/command_line.h"
#include "console/layout.h"
#include "console/screen.h"
#include "digi/identity.h"
#include "harness.h"
#include "station/state.h"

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

class Console {
 public:
  explicit Console(uint8_t choice) {
    state_.console = &screen_;
    std::string_view file = kConfigs[choice % std::size(kConfigs)];
    ReadConfigText(file, state_.config, screen_);
    SetUpStationIdentity(state_);
    DrawScreen(screen_);
    hint_ = screen_.Row(1).substr(kExitHintColumn - 1);
    rule_ = screen_.Row(2);
    label_ = screen_.Row(kCommandRow).substr(0, kCommandColumn - 1);
  }

  void Key(std::string_view key) {
    if (line_.HandleKey(state_, key) == KeyResult::kEnd) line_ = CommandLine();
    RequireCursorInRegion(screen_);
    Require(screen_.RegionTop() == kMonitorTop &&
                screen_.RegionBottom() == kMonitorBottom,
            "the scrolling region is no longer rows 3 to 23");
    Require(screen_.Row(1).substr(kExitHintColumn - 1) == hint_,
            "the exit hint was overwritten", screen_.Row(1));
    Require(screen_.Row(2) == rule_ && screen_.Row(24) == rule_,
            "a rule around the monitor region was overwritten");
    Require(screen_.Row(kCommandRow).substr(0, kCommandColumn - 1) == label_,
            "the command label was overwritten", screen_.Row(kCommandRow));
  }

 private:
  State state_;
  Screen screen_;
  CommandLine line_;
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
    if (key == std::string_view("\x00\x44", 2)) continue;
    console.Key(key);
  }
  return 0;
}
