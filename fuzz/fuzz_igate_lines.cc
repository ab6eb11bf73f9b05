// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: arbitrary bytes as what an APRS-IS server sends, split into
// lines at LF (a CR before it taken off), through the iGate of the program
// itself in a fake world: a two-way iGate on port A's sub-port 0 that has
// heard N1CALL-7 directly and N2CALL through a digipeater, its limit wide
// open. Every frame the station writes must be well-formed KISS holding the
// frame being sent; what the iGate sends goes out on A/0 only, as a
// third-party frame from the own call to APRS over WIDE1-1 whose
// information is "}" and the line's source with its path replaced by
// TCPIP and the login, at most 256 bytes; and no more frames are sent
// than lines came, with the counters agreeing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ax25/frame_view.h"
#include "harness.h"
#include "station/state.h"
#include "support/frames.h"

namespace hopstone::fuzz {
namespace {

constexpr char kConfig[] =
    "MYCALL N0CALL-1\r\nCOMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB 2\r\n"
    "IGSERVER localhost\r\nIGLOGIN N0CALL-10\r\nIGPASS 12345\r\n"
    "IGTX A/0\r\nIGTXVIA WIDE1-1\r\nIGTXLIMIT 999/999\r\n";

void Run(std::string_view bytes) {
  FuzzedProgram fuzzed(kConfig, 1000);
  const State& state = fuzzed.state();
  fuzzed.program().StartUp();
  Require(!fuzzed.program().ending(), "the fixed station did not start");
  // Heard on the air, repeated by nobody here (no alias takes them).
  fuzzed.Device(kPortA)->input =
      OnWire(UiFrame("N1CALL-7", "APRS", {"WIDE9-9"}, ">direct")) +
      OnWire(UiFrame("N2CALL", "APRS", {"DIGI*", "WIDE9-9"}, ">via"));
  Require(fuzzed.program().RunPass(), "the cycle ended");
  Require(fuzzed.program().RunPass(), "the cycle ended");
  Require(state.igate.verified, "the iGate did not log in");

  size_t lines = 0;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fuzzed.link().lines.emplace_back(line);
    ++lines;
    start = end + 1;
  }

  size_t sent = 0;
  const std::string header =
      Address("APRS") + Address("N0CALL-1") + Address("WIDE1-1", /*last=*/true);
  const PortTransmitter& transmitter = fuzzed.program().transmitter();
  fuzzed.on_kiss_frame = [&](const std::string& held) {
    Require(held == transmitter.sending(),
            "a KISS port got other bytes than the frame being sent", held);
    Require(state.ports[kPortA] != nullptr, "port A is gone");
    ++sent;
    Require(held.size() > 25 && held[1] == '\0' &&
                std::string_view(held).substr(2, header.size()) == header &&
                std::string_view(held).substr(2 + header.size(), 3) ==
                    std::string_view("\x03\xF0}", 3),
            "a frame from the Internet is not a third-party frame to APRS "
            "over WIDE1-1 on sub-port 0",
            held);
    std::string_view info = FrameView(held).Information();
    Require(info.size() <= 256,
            "a frame from the Internet carries more "
            "than 256 information bytes",
            held);
    Require(info.find(",TCPIP,N0CALL-10*:") != std::string_view::npos,
            "a frame from the Internet lacks TCPIP and the login", held);
  };
  size_t written_b = fuzzed.world().com2.written.size();
  for (int pass = 0; pass < 200 && !fuzzed.link().lines.empty(); ++pass) {
    fuzzed.world().clock.now += 1;
    Require(fuzzed.program().RunPass(), "the cycle ended");
  }
  Require(fuzzed.world().com2.written.size() == written_b,
          "a frame from the Internet went out on port B");
  Require(sent <= lines, "more frames sent than lines came");
  Require(state.igate.to_rf == sent,
          "the count of frames sent on the air is not what went out");
  Require(state.igate.received <= lines, "more lines counted than came");
}

}  // namespace
}  // namespace hopstone::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hopstone::fuzz::Run(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
