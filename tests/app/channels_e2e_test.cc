// SPDX-License-Identifier: GPL-2.0-or-later
// Channels end to end: one software TNC over TCP serving two radio channels
// on KISS sub-ports 0 and 1 with the README's cross-band station, and a
// channel's rate limit under a burst.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/e2e_station.h"
#include "ax25/address.h"
#include "ax25/frame_view.h"
#include "base/channel.h"
#include "digi/identity.h"
#include "doc_block.h"
#include "e2e_harness.h"

namespace hopstone {
namespace {

using e2e::Frame;
using e2e::Hopstone;
using e2e::kParameters;
using e2e::kTcpParameters;
using e2e::OnTcp;
using e2e::OnWire;
using e2e::PtyPort;
using e2e::TcpTnc;
using e2e::WaitFor;

TEST(ChannelsTest, CrossBandStationOnOneTcpLinkSendsWhereTheReadmeSays) {
  TcpTnc tnc;
  Hopstone program(DocBlockAfter(kReadme, "## A cross-band station"));
  program.Start("--com1 " + tnc.Address());
  ASSERT_TRUE(tnc.Accept());
  // The start-up frame on each channel, from the channel's call.
  const std::string startup = std::string(kStartupText) + "\r";
  std::string wire =
      kTcpParameters +
      OnTcp(Frame(0, "APRS", "N0CALL-10", {"WIDE1-1"}, startup)) +
      OnTcp(Frame(1, "APRS", "N0CALL-12", {"WIDE1-1"}, startup));
  ASSERT_TRUE(tnc.WaitForBytes(wire)) << ToHex(tnc.received());

  struct Step {
    std::string heard;
    std::vector<std::string> sent;
  };
  const std::vector<Step> steps = {
      // VHF goes to VHF first, then UHF, with the call of each.
      {Frame(0, "APRS", "HIKER", {"WIDE1-1"}, ">trail"),
       {Frame(0, "APRS", "HIKER", {"N0CALL-10*"}, ">trail"),
        Frame(1, "APRS", "HIKER", {"N0CALL-12*"}, ">trail")}},
      // UHF stays on UHF.
      {Frame(1, "APRS", "UHF", {"WIDE2-2"}, ">fast"),
       {Frame(1, "APRS", "UHF", {"N0CALL-12*", "WIDE2-1"}, ">fast")}},
      // Each of the station's calls is its own call.
      {Frame(0, "APRS", "ASK", {"N0CALL-12"}, ">me"),
       {Frame(0, "APRS", "ASK", {"N0CALL-10*"}, ">me"),
        Frame(1, "APRS", "ASK", {"N0CALL-12*"}, ">me")}},
      {Frame(0, "APRS", "FAR", {"WIDE2-2"}, ">two"),
       {Frame(0, "APRS", "FAR", {"N0CALL-10*", "WIDE2-1"}, ">two"),
        Frame(1, "APRS", "FAR", {"N0CALL-12*", "WIDE2-1"}, ">two")}},
      // The UHF copy repeated back by another station, the VHF frame heard
      // again on UHF, the station hearing itself: nothing.
      {Frame(1, "APRS", "FAR", {"OTHER*", "WIDE2"}, ">two"), {}},
      {Frame(1, "APRS", "HIKER", {"WIDE1-1"}, ">trail"), {}},
      {Frame(0, "APRS", "N0CALL-12", {"WIDE1-1"}, ">back"), {}},
      {Frame(1, "APRS", "MARK", {"WIDE1-1"}, ">end"),
       {Frame(1, "APRS", "MARK", {"N0CALL-12*"}, ">end")}},
  };
  for (const Step& step : steps) {
    tnc.Write(OnWire(step.heard));
    for (const std::string& sent : step.sent) wire += OnTcp(sent);
  }
  // Every byte on the link, in order: what was not to go out did not.
  ASSERT_TRUE(tnc.WaitForBytes(wire)) << ToHex(tnc.received());
  EXPECT_EQ(ToHex(tnc.received()), ToHex(wire));
  ASSERT_TRUE(program.WaitForScreen("OUTA:MARK>APRS,N0CALL-12*/1:>end"))
      << program.Screen();
  program.SendKeys("F10");
  EXPECT_EQ(program.WaitForExit(), 0);
}

// The repeats of the frames of the burst that the radio got, as their
// sources.
std::vector<std::string> RepeatedSources(const std::string& received,
                                         char first) {
  std::vector<std::string> sources;
  KissDecoder decoder;
  for (char byte : received) {
    if (!decoder.Feed(byte)) continue;
    FrameView view(decoder.frame());
    if (!view.HasAddress(1)) continue;
    std::string source = AddressToMonitorText(view.Address(1));
    if (source[0] == first) sources.push_back(source);
  }
  return sources;
}

TEST(ChannelsTest, ABurstAtThirtyAMinuteGivesTenAtOnceThenOneEveryTwoSeconds) {
  PtyPort radio;
  Hopstone program(
      "MYCALL N0CALL-10\nUIFLOOD WIDE\nHOLD 30\nCOMPORTA 1\nPORTA 2\n" +
      DocBlockAfter(kReadme, "## Rate limits"));
  program.Start("--com1 " + radio.path());
  ASSERT_TRUE(radio.WaitForBytes(kParameters));
  ASSERT_TRUE(program.WaitForScreen("initalized"));
  // The start-up frame took a token: 2 s on, the bucket is full again.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point full = Clock::now() + std::chrono::milliseconds(2500);
  ASSERT_TRUE(WaitFor([&] { return Clock::now() >= full; }));
  // 100 frames of 100 stations at once.
  std::string burst;
  for (int i = 1; i <= 100; ++i) {
    burst += OnWire(Frame(0, "APRS", "S" + std::to_string(i), {"WIDE1-1"},
                          ">burst " + std::to_string(i) + "\r"));
  }
  radio.Write(burst);
  ASSERT_TRUE(program.WaitForScreen(
      "RATE LIMITED ON A/0 S100>APRS,N0CALL-10*,WIDE1/0:>burst 100"))
      << program.Screen();
  radio.Drain();
  std::vector<std::string> expected;
  for (int i = 1; i <= 10; ++i) expected.push_back("S" + std::to_string(i));
  EXPECT_EQ(RepeatedSources(radio.received(), 'S'), expected);

  // Then a frame every 0.2 s: one goes out every 2 s. A slow machine can
  // only make the gaps longer.
  std::vector<Clock::time_point> out_at = {Clock::now()};
  Clock::time_point written_at;
  int sent = 0;
  ASSERT_TRUE(WaitFor([&] {
    if (Clock::now() - written_at >= std::chrono::milliseconds(200)) {
      written_at = Clock::now();
      radio.Write(OnWire(Frame(0, "APRS", "P" + std::to_string(++sent),
                               {"WIDE1-1"}, ">paced\r")));
    }
    radio.Drain();
    size_t out = RepeatedSources(radio.received(), 'P').size() + 1;
    while (out_at.size() < out) out_at.push_back(Clock::now());
    return out_at.size() >= 3;
  }));
  EXPECT_EQ(RepeatedSources(radio.received(), 'S').size(), 10u);
  for (size_t i = 1; i < out_at.size(); ++i) {
    EXPECT_GE(out_at[i] - out_at[i - 1], std::chrono::milliseconds(1500));
  }
  EXPECT_GE(sent, 10);
  program.SendKeys("F10");
  EXPECT_EQ(program.WaitForExit(), 0);
}

}  // namespace
}  // namespace hopstone
