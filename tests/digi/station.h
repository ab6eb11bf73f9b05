// A station for the engine tests: a fresh state wired to fake ports and a
// fake console, and builders for frames written as callsign text.
#ifndef HOPSTONE_TESTS_DIGI_STATION_H_
#define HOPSTONE_TESTS_DIGI_STATION_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ax25/address.h"
#include "digi/frame_path.h"
#include "digi/identity.h"
#include "fakes.h"
#include "serial/transmit.h"
#include "station/state.h"

namespace hopstone {

// An address from text such as "WIDE3-3"; a trailing "*" sets the
// has-been-repeated bit.
inline std::string Address(std::string_view text, bool last = false) {
  bool repeated = !text.empty() && text.back() == '*';
  if (repeated) text.remove_suffix(1);
  std::string address = EncodeCallsign(text);
  if (repeated) address[6] = static_cast<char>(address[6] | 0x80);
  if (last) address[6] = static_cast<char>(address[6] | 0x01);
  return address;
}

// A digipeater field from the entries in order, the last with the extension
// bit.
inline std::string Path(const std::vector<std::string_view>& entries) {
  std::string field;
  for (size_t i = 0; i < entries.size(); ++i) {
    field += Address(entries[i], i + 1 == entries.size());
  }
  return field;
}

// A KISS frame: C0, command byte, destination, source, path, 03 F0,
// information, C0. The source ends the address field when the path is empty.
inline std::string UiFrame(std::string_view source,
                           std::string_view destination,
                           const std::vector<std::string_view>& path,
                           std::string_view information,
                           char command = '\x00') {
  std::string frame = "\xC0";
  frame.push_back(command);
  frame += Address(destination);
  frame += Address(source, path.empty());
  frame += Path(path);
  frame += "\x03\xF0";
  frame += information;
  frame.push_back('\xC0');
  return frame;
}

class Station {
 public:
  Station() {
    state.console = &console;
    state.transmitter = &transmitter;
    state.ports = {&port_a, &port_b};
  }

  // Sets the given slots, runs the CALL stage and forgets what it printed.
  void Configure(
      std::initializer_list<std::pair<int, std::string_view>> settings) {
    Set(settings);
    SetUpStationIdentity(state);
    console = FakeConsole();
  }

  // The station of the worked examples: own call NOCLUE-10, alias RELAY,
  // flood alias WIDE, trace alias TRACE, UINORTH DIGIN,WIDE2-2; `more`
  // settings come on top.
  void ConfigureExampleStation(
      std::initializer_list<std::pair<int, std::string_view>> more = {}) {
    Set({{kMyCall, "NOCLUE-10"},
         {kMyAlias, "RELAY"},
         {kUiFlood, "WIDE"},
         {kUiTrace, "TRACE"},
         {kUiNorth, "DIGIN,WIDE2-2"}});
    Configure(more);
  }

  // Takes a received frame all the way through the station.
  void Receive(std::string_view frame) { frame_path.Handle(state, frame); }

  void Set(std::initializer_list<std::pair<int, std::string_view>> settings) {
    for (const auto& [slot, value] : settings)
      state.config.SetValue(slot, std::string(value));
  }

  PortTransmitter transmitter;
  FramePath frame_path;
  State state;
  FakeConsole console;
  FakeChannel port_a;
  FakeChannel port_b;
};

}  // namespace hopstone

#endif  // HOPSTONE_TESTS_DIGI_STATION_H_
