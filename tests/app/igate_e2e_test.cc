// SPDX-License-Identifier: GPL-2.0-or-later
// The iGate end to end: the real program with KISS TNCs on ptys and the
// fake APRS-IS server on loopback. A frame heard on the air reaches the
// server once as its line; a message for a station heard comes out on the
// air as the third-party frame, byte for byte; and a server that never
// reads or never answers the connect costs the ports nothing: frames are
// still repeated, and SIGTERM still ends the program at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <regex>
#include <string>

#include "app/e2e_station.h"
#include "e2e_harness.h"
#include "fake_aprs_server.h"
#include "support/frames.h"

namespace hopstone {
namespace {

using e2e::Frame;
using e2e::HeadlessRun;
using e2e::Hopstone;
using e2e::kParameters;
using e2e::kTwoKissPorts;
using e2e::OnWire;
using e2e::PtyPort;
using e2e::WaitFor;

constexpr auto kEndDeadline = std::chrono::seconds(8);

// The frame as the station repeats it through its alias, the alias being
// the last digipeater: the own call N0DIG-1 in its place, marked.
std::string RepeatedThroughAlias(std::string frame) {
  frame.replace(16, 7, Address("N0DIG-1*", /*last=*/true));
  return frame;
}

std::string Config(int server_port, const std::string& more = "") {
  return std::string(kTwoKissPorts) +
         "MYCALL N0DIG-1\r\nIGSERVER 127.0.0.1:" + std::to_string(server_port) +
         "\r\nIGLOGIN N0DIG-10\r\nIGPASS 12345\r\n" + more;
}

// The program on two KISS ports with its iGate logged in to `server`.
class IgateRun {
 public:
  IgateRun(FakeAprsServer& server, const std::string& more = "")
      : program_(Config(server.port(), more)),
        run_(program_,
             "--headless --com1 " + a.path() + " --com2 " + b.path()) {}
  // Waits, the server answering meanwhile, for the login to be verified.
  bool WaitVerified(FakeAprsServer& server) {
    return server.WaitFor([&] {
      return run_.Stdout().find("IGATE VERIFIED AS N0DIG-10") !=
             std::string::npos;
    });
  }
  Hopstone program_;
  PtyPort a;
  PtyPort b;
  HeadlessRun run_;
};

TEST(IgateEndToEndTest, FrameHeardReachesTheServerOnceAsItsLine) {
  FakeAprsServer server;
  IgateRun station(server, "IGFILTER m/50\r\n");
  ASSERT_TRUE(server.WaitForLogin());
  EXPECT_EQ(server.raw().substr(0, server.raw().find('\n') + 1),
            "user N0DIG-10 pass 12345 vers HOPSTONE 11.5 filter m/50\r\n");
  ASSERT_TRUE(station.WaitVerified(server));
  EXPECT_TRUE(station.run_.WaitForStdout("IGATE CONNECTED TO 127.0.0.1:"));
  station.a.Write(
      OnWire(Frame(0, "APRS", "N1ABC-7", {"WIDE1*", "WIDE2-1"}, ">heard 1")));
  const std::string first = "N1ABC-7>APRS,WIDE1*,WIDE2-1,qAO,N0DIG-10:>heard 1";
  ASSERT_TRUE(server.WaitForLine(first));
  // A second frame through the alias, repeated and gated: the first has not
  // come again meanwhile.
  std::string relayed = Frame(0, "APRS", "N2XYZ", {"RELAY"}, ">heard 2");
  station.b.Write(OnWire(relayed));
  ASSERT_TRUE(server.WaitFor([&] {
    station.a.Drain();
    return station.a.received().find(OnWire(RepeatedThroughAlias(relayed))) !=
           std::string::npos;
  }));
  ASSERT_TRUE(server.WaitForLine("N2XYZ>APRS,RELAY,qAO,N0DIG-10:>heard 2"));
  EXPECT_EQ(server.Count(first), 1u);
  EXPECT_EQ(station.run_.SignalAndWait(SIGTERM, kEndDeadline), 0);
}

TEST(IgateEndToEndTest, MessageForStationHeardGoesOnTheAirByteForByte) {
  FakeAprsServer server;
  IgateRun station(server, "IGTX A/0\r\nIGTXVIA WIDE1-1\r\n");
  ASSERT_TRUE(station.WaitVerified(server));
  station.a.Write(OnWire(Frame(0, "APRS", "N1ABC-7", {}, ">on the air")));
  ASSERT_TRUE(server.WaitForLine("N1ABC-7>APRS,qAR,N0DIG-10:>on the air"));
  server.Send("K1XYZ>APRSX,TCPIP*,qAC,T2FAKE::N1ABC-7  :hello there{7");
  const std::string expected =
      Frame(0, "APRS", "N0DIG-1", {"WIDE1-1"},
            "}K1XYZ>APRSX,TCPIP,N0DIG-10*::N1ABC-7  :hello there{7");
  EXPECT_TRUE(WaitFor([&] {
    server.Pump();
    station.a.Drain();
    return station.a.received().find(OnWire(expected)) != std::string::npos;
  }));
  // Only on IGTX.
  station.b.Drain();
  EXPECT_EQ(station.b.received().find("hello there"), std::string::npos);
  EXPECT_EQ(station.run_.SignalAndWait(SIGTERM, kEndDeadline), 0);
}

// Frames through the alias keep being repeated from B to A while the
// iGate's server misbehaves, and SIGTERM ends the program.
void ExpectRelayingGoesOn(PtyPort& from, PtyPort& to, HeadlessRun& run,
                          FakeAprsServer* server) {
  for (int i = 0; i < 20; ++i) {
    std::string frame =
        Frame(0, "APRS", "N2XYZ", {"RELAY"},
              ">relay " + std::to_string(i) + std::string(150, '.'));
    from.Write(OnWire(frame));
    ASSERT_TRUE(WaitFor([&] {
      if (server != nullptr) server->Pump();
      to.Drain();
      return to.received().find(OnWire(RepeatedThroughAlias(frame))) !=
             std::string::npos;
    })) << i;
  }
  auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(run.SignalAndWait(SIGTERM, kEndDeadline), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - began, kEndDeadline);
}

TEST(IgateEndToEndTest, ServerThatNeverReadsCostsThePortsNothing) {
  FakeAprsServer server(/*receive_buffer=*/4096);
  IgateRun station(server);
  ASSERT_TRUE(server.WaitForLogin());
  server.reading = false;
  ASSERT_TRUE(station.WaitVerified(server));
  // Far more lines than the server's buffer and the program's bound hold.
  std::string flood;
  for (int i = 0; i < 2000; ++i) {
    flood += OnWire(Frame(0, "APRS", "N1ABC", {}, ">" + std::string(200, 'f')));
  }
  station.a.Write(flood);
  // The lines the server did not take are dropped and counted.
  std::regex dropped(
      "IGATE UPLOADED [0-9]+ RECEIVED 0 TO RF 0 LIMITED 0 "
      "DROPPED [1-9][0-9]* CONNECTS 1");
  EXPECT_TRUE(WaitFor([&] {
    station.run_.Signal(SIGUSR1);
    return std::regex_search(station.run_.Stdout(), dropped);
  }));
  ExpectRelayingGoesOn(station.b, station.a, station.run_, &server);
}

TEST(IgateEndToEndTest, ServerThatNeverAnswersTheConnectCostsNothing) {
  UnansweringListener listener;
  Hopstone program(Config(listener.port()));
  PtyPort a;
  PtyPort b;
  HeadlessRun run(program,
                  "--headless --com1 " + a.path() + " --com2 " + b.path());
  ASSERT_TRUE(a.WaitForBytes(kParameters));
  ExpectRelayingGoesOn(b, a, run, nullptr);
  EXPECT_EQ(run.Stdout().find("IGATE CONNECTED"), std::string::npos);
}

}  // namespace
}  // namespace hopstone
