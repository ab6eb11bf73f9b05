// SPDX-License-Identifier: GPL-2.0-or-later
// The iGate in the program's cycle, pass by pass over the fake world's
// clock, with a connection of the test's own: the login, what is uploaded
// and when, the timers of the connection, the reconnect delays, and
// messages from the server sent on the air.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "console/statistics_report.h"
#include "fake_aprs_server.h"
#include "fake_world.h"
#include "platform/server_connection.h"
#include "serial/kiss.h"
#include "station/metrics_text.h"
#include "support/frames.h"

namespace hopstone {
namespace {

// A connection that does what the test says: it connects when the test
// accepts, delivers the lines the test gives and keeps what is sent.
class FakeLink : public LineConnection {
 public:
  void Connect(std::string_view host, std::string_view port) override {
    connects.push_back(std::string(host) + ":" + std::string(port));
    open = false;
    events.clear();
  }
  void Close() override {
    ++closes;
    open = false;
    events.clear();
  }
  bool Send(std::string_view line) override {
    if (!open || full) return false;
    sent.append(line);
    return true;
  }
  std::optional<LineEvent> Take() override {
    if (events.empty()) return std::nullopt;
    LineEvent event = events.front();
    events.pop_front();
    return event;
  }
  void Accept() {
    open = true;
    events.push_back({LineEvent::Kind::kConnected, connects.back()});
  }
  void Line(const std::string& line) {
    events.push_back({LineEvent::Kind::kLine, line});
  }
  void Drop(const std::string& reason) {
    open = false;
    events.push_back({LineEvent::Kind::kLost, reason});
  }

  std::vector<std::string> connects;
  std::deque<LineEvent> events;
  std::string sent;
  int closes = 0;
  bool open = false;
  bool full = false;
};

constexpr char kIgate[] =
    "COMPORTA 1\r\nPORTA 2\r\nMYCALL N0DIG-1\r\nIGSERVER 127.0.0.1:14580\r\n"
    "IGLOGIN N0DIG-10\r\nIGPASS 12345\r\n";
const std::string kLogin = "user N0DIG-10 pass 12345 vers HOPSTONE 11.5\r\n";
const std::string kVerified = "# logresp N0DIG-10 verified, server T2TEST";

class IgateCycleTest : public testing::Test {
 protected:
  void Start(const std::string& more = "", double seconds = 1000) {
    world_.clock.now = seconds;
    world_.config = kIgate + more;
    ProgramIo io = world_.Io();
    io.igate_link = &link_;
    program_.emplace(io);
    program_->StartUp();
    ASSERT_FALSE(program_->ending());
  }
  void Pass() { ASSERT_TRUE(program_->RunPass()); }
  // Passes until the fake clock has moved on by `seconds`.
  void RunFor(double seconds) {
    double passed = 0;
    for (int guard = 0; passed < seconds && guard < 100000; ++guard) {
      double began = world_.clock.now;
      Pass();
      passed +=
          std::fmod(world_.clock.now - began + kSecondsPerDay, kSecondsPerDay);
    }
  }
  // Connects and logs in, the server answering `answer`.
  void LogIn(const std::string& answer = kVerified) {
    Pass();
    ASSERT_FALSE(link_.connects.empty());
    link_.Accept();
    Pass();
    link_.Line("# test server");
    link_.Line(answer);
    Pass();
  }
  void Hear(const std::string& frame) {
    world_.com1.input += OnWire(frame);
    Pass();
  }
  bool Shown(const std::string& text) const {
    for (const std::string& line : world_.lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> SentOnPortA() {
    return TakeFrames(world_.com1, decoder_);
  }

  FakeWorld world_;
  FakeLink link_;
  std::optional<Program> program_;
  KissDecoder decoder_;
};

const std::string kHeard = UiFrame("N1ABC-7", "APRS", {"WIDE1-1"}, ">hello");

TEST_F(IgateCycleTest, LogsInAndUploadsOnlyOnceVerified) {
  Start("IGFILTER r/45.1/-75/50 t/m\r\n");
  Pass();
  ASSERT_EQ(link_.connects, std::vector<std::string>{"127.0.0.1:14580"});
  link_.Accept();
  Pass();
  EXPECT_EQ(link_.sent,
            "user N0DIG-10 pass 12345 vers HOPSTONE 11.5 filter r/45.1/-75/50 "
            "t/m\r\n");
  EXPECT_TRUE(Shown("IGATE CONNECTED TO 127.0.0.1:14580"));
  link_.sent.clear();
  Hear(kHeard);
  EXPECT_EQ(link_.sent, "");
  link_.Line(kVerified);
  Pass();
  EXPECT_TRUE(Shown("IGATE VERIFIED AS N0DIG-10"));
  Hear(kHeard);
  EXPECT_EQ(link_.sent, "N1ABC-7>APRS,WIDE1-1,qAO,N0DIG-10:>hello\r\n");
  EXPECT_EQ(program_->state().igate.uploaded, 1u);
  EXPECT_TRUE(program_->state().igate.verified);
}

TEST_F(IgateCycleTest, UnverifiedUploadsNothingAndSaysSoOnce) {
  Start();
  LogIn("# logresp N0DIG-10 unverified, server T2TEST");
  Hear(kHeard);
  EXPECT_EQ(link_.sent, kLogin);
  EXPECT_TRUE(program_->state().igate.unverified);
  link_.Drop("closed by the server");
  RunFor(6);
  link_.Accept();
  Pass();
  link_.Line("# logresp N0DIG-10 unverified, server T2TEST");
  Pass();
  int told = 0;
  for (const std::string& line : world_.lines) {
    if (line.find("IGATE NOT VERIFIED") != std::string::npos) ++told;
  }
  EXPECT_EQ(told, 1);
}

TEST_F(IgateCycleTest, PasscodeMinusOneIsNeverVerified) {
  Start("IGPASS -1\r\n");
  LogIn();
  Hear(kHeard);
  EXPECT_EQ(link_.sent, "user N0DIG-10 pass -1 vers HOPSTONE 11.5\r\n");
  EXPECT_FALSE(program_->state().igate.verified);
}

TEST_F(IgateCycleTest, CommentAfterThirtySecondsAndDropAfterTwoMinutesSilent) {
  Start();
  LogIn();
  link_.sent.clear();
  RunFor(29);
  EXPECT_EQ(link_.sent, "");
  RunFor(2);
  EXPECT_EQ(link_.sent, "# HOPSTONE 11.5\r\n");
  link_.Line("# still here");
  RunFor(100);
  EXPECT_EQ(link_.connects.size(), 1u);
  RunFor(25);
  EXPECT_TRUE(Shown("IGATE LOST: nothing received for 120 s; RETRY IN 5 S"));
  EXPECT_FALSE(program_->state().igate.connected);
}

TEST_F(IgateCycleTest, RetriesAfterFiveSecondsDoublingToFiveMinutes) {
  Start();
  Pass();
  std::vector<int> delays;
  for (int i = 0; i < 8; ++i) {
    link_.Drop("connection refused");
    Pass();
    size_t connects = link_.connects.size();
    double began = world_.clock.now;
    while (link_.connects.size() == connects) Pass();
    delays.push_back(static_cast<int>(std::lround(
        std::fmod(world_.clock.now - began + kSecondsPerDay, kSecondsPerDay))));
  }
  EXPECT_EQ(delays, (std::vector<int>{5, 10, 20, 40, 80, 160, 300, 300}));
  EXPECT_TRUE(Shown("IGATE LOST: connection refused; RETRY IN 300 S"));
  // A verified connection that lasted a minute starts the delays again.
  link_.Accept();
  Pass();
  link_.Line(kVerified);
  RunFor(61);
  link_.Line("# server");
  Pass();
  link_.Drop("closed by the server");
  Pass();
  EXPECT_TRUE(Shown("IGATE LOST: closed by the server; RETRY IN 5 S"));
}

TEST_F(IgateCycleTest, ShortVerifiedConnectionKeepsDoubling) {
  Start();
  LogIn();
  link_.Drop("closed by the server");
  Pass();
  RunFor(6);
  link_.Accept();
  Pass();
  link_.Line(kVerified);
  Pass();
  link_.Drop("closed by the server");
  Pass();
  EXPECT_TRUE(Shown("IGATE LOST: closed by the server; RETRY IN 10 S"));
}

TEST_F(IgateCycleTest, NoAnswerToTheConnectIsGivenUpAfterThirtySeconds) {
  Start();
  Pass();
  RunFor(31);
  EXPECT_TRUE(Shown("IGATE LOST: no connection within 30 s; RETRY IN 5 S"));
  EXPECT_GE(link_.closes, 1);
}

TEST_F(IgateCycleTest, NothingHeardWhileDownIsUploadedLater) {
  Start();
  LogIn();
  link_.Drop("closed by the server");
  Pass();
  link_.sent.clear();
  Hear(kHeard);
  RunFor(6);
  link_.Accept();
  Pass();
  link_.Line(kVerified);
  Pass();
  RunFor(2);
  EXPECT_EQ(link_.sent, kLogin);
  EXPECT_EQ(program_->state().igate.uploaded, 0u);
}

TEST_F(IgateCycleTest, ServerThatTakesNothingCostsCountedLines) {
  Start();
  LogIn();
  link_.full = true;
  Hear(kHeard);
  Hear(kHeard);
  EXPECT_EQ(program_->state().igate.dropped, 2u);
  EXPECT_EQ(program_->state().igate.uploaded, 0u);
}

// Once the queue to the server is full, the comment that keeps the
// connection alive is tried once an interval: the cycle still sleeps, and
// the drops counted are those comments.
TEST_F(IgateCycleTest, ServerThatTakesNothingLeavesTheCycleAsleep) {
  Start();
  LogIn();
  link_.full = true;
  double began = world_.clock.now;
  RunFor(70);
  EXPECT_NEAR(world_.clock.now - began, 70, 1);
  EXPECT_EQ(program_->state().igate.dropped, 2u);
  EXPECT_LT(world_.waiter.waits.size(), 1000u);
}

TEST_F(IgateCycleTest, NotGatedFramesAreCountedByReason) {
  Start();
  LogIn();
  Hear(UiFrame("N1ABC", "APRS", {"TCPIP*"}, ">x"));
  Hear(UiFrame("N1ABC", "APRS", {}, "?APRS?"));
  Hear(UiFrame("N0DIG-1", "APRS", {}, ">me"));
  const IgateStatus& igate = program_->state().igate;
  EXPECT_EQ(igate.not_gated[static_cast<size_t>(NotGated::kPath)], 1u);
  EXPECT_EQ(igate.not_gated[static_cast<size_t>(NotGated::kQuery)], 1u);
  EXPECT_EQ(igate.not_gated[static_cast<size_t>(NotGated::kOwnCall)], 1u);
  EXPECT_EQ(link_.sent, kLogin);
}

TEST_F(IgateCycleTest, ChannelsNotInIgrxAreNotGated) {
  Start("IGRX A/1\r\n");
  LogIn();
  Hear(kHeard);
  EXPECT_EQ(link_.sent, kLogin);
  Hear(UiFrame("N1ABC-7", "APRS", {}, ">one", '\x10'));
  EXPECT_EQ(link_.sent, kLogin + "N1ABC-7>APRS,qAO,N0DIG-10:>one\r\n");
}

TEST_F(IgateCycleTest, MessageForStationHeardGoesOutOnIgtxByteForByte) {
  Start("IGTX A/0\r\nIGTXVIA WIDE1-1\r\nIGTXLIMIT 1/5\r\n");
  LogIn();
  Hear(UiFrame("N1ABC-7", "APRS", {}, ">here"));
  EXPECT_EQ(link_.sent, kLogin + "N1ABC-7>APRS,qAR,N0DIG-10:>here\r\n");
  SentOnPortA();
  link_.Line("K1XYZ>APRS,TCPIP*,qAC,T2TEST::N1ABC-7  :hello{1");
  Pass();
  std::vector<std::string> sent = SentOnPortA();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ToHex(sent[0]),
            ToHex(UiFrame("N0DIG-1", "APRS", {"WIDE1-1"},
                          "}K1XYZ>APRS,TCPIP,N0DIG-10*::N1ABC-7  :hello{1")));
  EXPECT_TRUE(
      Shown("OUTA:N0DIG-1>APRS,WIDE1-1/0:}K1XYZ>APRS,TCPIP,"
            "N0DIG-10*::N1ABC-7  :hello{1"));
  // The limit of one a minute refuses the next, and counts it.
  link_.Line("K1XYZ>APRS,TCPIP*,qAC,T2TEST::N1ABC-7  :again{2");
  Pass();
  EXPECT_TRUE(SentOnPortA().empty());
  const IgateStatus& igate = program_->state().igate;
  EXPECT_EQ(igate.to_rf, 1u);
  EXPECT_EQ(igate.limited, 1u);
  EXPECT_EQ(igate.received, 2u);
}

// The rules for messages read the station's heard list: a station heard on
// an IGRX channel within the hour, directly or through digipeaters, by the
// source of the frame; never one heard on another channel, nor a source
// inside a third-party packet. HEARD shows the time through digipeaters.
TEST_F(IgateCycleTest, MessagesFollowTheHeardListOnIgrxChannels) {
  Start("PORTA 22\r\nIGRX A/0\r\nIGTX A/0\r\nIGTXLIMIT 20/20\r\n");
  LogIn();
  Hear(UiFrame("DIRECT", "APRS", {"WIDE1-1"}, ">here"));
  Hear(UiFrame("VIADIG", "APRS", {"N0RLY*", "WIDE2-1"}, ">there"));
  Hear(UiFrame("OTHER", "APRS", {}, ">on A/1", '\x10'));
  Hear(UiFrame("WRAPS", "APRS", {}, "}INNER>APRS,TCPIP,WRAPS*:>inside"));
  SentOnPortA();
  struct Case {
    const char* line;
    bool sent;
  };
  for (const Case& c : {
           Case{"K1XYZ>APRS,TCPIP*::DIRECT   :a", true},
           Case{"K1XYZ>APRS,TCPIP*::VIADIG   :b", true},
           Case{"K1XYZ>APRS,TCPIP*::OTHER    :c", false},
           Case{"K1XYZ>APRS,TCPIP*::INNER    :d", false},
           Case{"K1XYZ>APRS,TCPIP*::WRAPS    :e", true},
           Case{"VIADIG>APRS,TCPIP*::DIRECT   :f", false},
           Case{"OTHER>APRS,TCPIP*::DIRECT   :g", true},
       }) {
    SCOPED_TRACE(c.line);
    link_.Line(c.line);
    Pass();
    EXPECT_EQ(SentOnPortA().size(), c.sent ? 1u : 0u);
  }
  // One table: the iGate keeps none of its own.
  const HeardList& heard = program_->state().statistics.heard();
  EXPECT_EQ(heard.stations(), 4u);
  EXPECT_EQ(heard.size(), 3u);
  world_.lines.clear();
  PrintHeardList(program_->state());
  EXPECT_TRUE(Shown("HEARD 3 stations heard directly"));
  EXPECT_FALSE(Shown("VIADIG"));
}

TEST_F(IgateCycleTest, ChannelCallsAreOwnCallsAndIgtxSendsFromItsCall) {
  Start("PORTA 22\r\nCALLS A/1:N0DIG-12\r\nIGTX A/1\r\n");
  LogIn();
  // A frame from a channel's call is the station's own.
  Hear(UiFrame("N0DIG-12", "APRS", {}, ">own"));
  EXPECT_EQ(program_->state()
                .igate.not_gated[static_cast<size_t>(NotGated::kOwnCall)],
            1u);
  Hear(UiFrame("N1ABC-7", "APRS", {}, ">here"));
  SentOnPortA();
  link_.Line("K1XYZ>APRS,TCPIP*::N1ABC-7  :hi{3");
  Pass();
  std::vector<std::string> sent = SentOnPortA();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(
      ToHex(sent[0]),
      ToHex(UiFrame("N0DIG-12", "APRS", {},
                    "}K1XYZ>APRS,TCPIP,N0DIG-10*::N1ABC-7  :hi{3", '\x10')));
}

// The iGate's timers and windows run on the clock that is never set: a
// time of day set back or on keeps the connection and the stations heard.
TEST_F(IgateCycleTest, ClockSetBackOrOnChangesNothing) {
  world_.clock.monotonic = 50000;
  Start("IGTX A/0\r\nIGTXLIMIT 20/20\r\n");
  LogIn();
  Hear(UiFrame("N1ABC-7", "APRS", {}, ">here"));
  SentOnPortA();
  int number = 0;
  for (double step : {-30.0, 600.0}) {
    SCOPED_TRACE(step);
    world_.clock.now += step;
    Pass();
    link_.Line("K1XYZ>APRS,TCPIP*::N1ABC-7  :hi{" + std::to_string(++number));
    Pass();
    EXPECT_EQ(SentOnPortA().size(), 1u);
    EXPECT_FALSE(Shown("IGATE LOST"));
  }
  EXPECT_EQ(link_.connects.size(), 1u);
}

TEST_F(IgateCycleTest, ReceiveOnlyNeverSends) {
  Start();
  LogIn();
  Hear(UiFrame("N1ABC-7", "APRS", {}, ">here"));
  SentOnPortA();
  link_.Line("K1XYZ>APRS,TCPIP*,qAC,T2TEST::N1ABC-7  :hello{1");
  Pass();
  EXPECT_TRUE(SentOnPortA().empty());
  EXPECT_EQ(program_->state().igate.to_rf, 0u);
}

TEST_F(IgateCycleTest, ServerThatFloodsGetsABoundedTurnEachPass) {
  Start();
  LogIn();
  for (int i = 0; i < 1000; ++i) link_.Line("K1XYZ>APRS:>flood");
  Hear(kHeard);
  EXPECT_GE(link_.events.size(), 1000u - 64u);
  // The frame heard in that pass was uploaded all the same.
  EXPECT_EQ(program_->state().igate.uploaded, 1u);
  while (!link_.events.empty()) Pass();
  EXPECT_EQ(program_->state().igate.received, 1000u);
}

TEST_F(IgateCycleTest, StatsAndMetricsShowTheIgate) {
  Start();
  Pass();
  PrintStatistics(program_->state());
  EXPECT_TRUE(Shown("IGATE NOT CONNECTED"));
  LogIn();
  Hear(kHeard);
  Hear(UiFrame("N1ABC", "APRS", {}, "?APRS?"));
  link_.Line("K1XYZ>APRS::N1ABC-7  :hi");
  Pass();
  world_.lines.clear();
  PrintStatistics(program_->state());
  EXPECT_TRUE(
      Shown("IGATE CONNECTED TO 127.0.0.1:14580 SINCE 00:16:41, "
            "VERIFIED"))
      << testing::PrintToString(world_.lines);
  EXPECT_TRUE(
      Shown("IGATE UPLOADED 1 RECEIVED 1 TO RF 0 LIMITED 0 DROPPED 0 "
            "CONNECTS 1"));
  EXPECT_TRUE(
      Shown("IGATE NOT GATED path 0 own_call 0 query 1 third_party 0 "
            "too_long 0 malformed 0"));
  std::string text;
  FormatMetricsText(program_->state(), {}, text);
  for (const char* sample :
       {"hopstone_igate_connected 1\n", "hopstone_igate_verified 1\n",
        "hopstone_igate_uploaded_total 1\n",
        "hopstone_igate_not_gated_total{reason=\"query\"} 1\n",
        "hopstone_igate_not_gated_total{reason=\"path\"} 0\n",
        "hopstone_igate_to_rf_total 0\n", "hopstone_igate_limited_total 0\n",
        "hopstone_igate_connects_total 1\n"}) {
    EXPECT_NE(text.find(sample), std::string::npos) << sample;
  }
}

// The real connection, its lookup asking a name server that never answers:
// every pass repeats what it heard at once, until the try is given up.
TEST(IgateLookupTest, LookupThatHangsDelaysNoFrame) {
  SilentNameServer name_server;
  ServerConnection link(name_server.Address());
  FakeWorld world;
  world.config =
      "COMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB 2\r\nMYALIAS RELAY\r\n"
      "IGSERVER igate.example.invalid\r\nIGPASS 1\r\n";
  world.clock.now = 100;
  // A pass a second, whatever the passes wait for.
  world.waiter.time_passes = false;
  ProgramIo io = world.Io();
  io.igate_link = &link;
  Program program(io);
  program.StartUp();
  KissDecoder decoder;
  int repeated = 0;
  for (int i = 0; i < 40; ++i) {
    world.com2.input +=
        OnWire(UiFrame("N2XYZ", "APRS", {"RELAY"}, ">" + std::to_string(i)));
    ASSERT_TRUE(program.RunPass());
    // Repeated on port A in the very pass that heard it.
    for (char c : world.com1.written) {
      if (decoder.Feed(c) &&
          decoder.frame().find(">" + std::to_string(i)) != std::string::npos) {
        ++repeated;
      }
    }
    world.com1.written.clear();
    world.clock.Advance(1);
    EXPECT_TRUE(i >= 25 || link.resolving()) << i;
  }
  EXPECT_EQ(repeated, 40);
  EXPECT_GT(name_server.Queries(), 0);
  bool given_up = false;
  for (const std::string& line : world.lines) {
    given_up |=
        line.find("IGATE LOST: no connection within 30 s") != std::string::npos;
  }
  EXPECT_TRUE(given_up);
}

// The program's iGate, its timers on the fake clock, over the real
// connection to the fake APRS-IS server.
class IgateServerTest : public testing::Test {
 protected:
  void Start(const std::string& more = "") {
    world_.config =
        std::string(kIgate).replace(std::string(kIgate).find("127.0.0.1:14580"),
                                    15, server_.Address()) +
        more;
    world_.clock.now = 1000;
    // The fake clock stands still while the program waits for the socket.
    world_.waiter.time_passes = false;
    ProgramIo io = world_.Io();
    io.igate_link = &link_;
    program_.emplace(io);
    program_->StartUp();
  }
  // Passes, the server answering meanwhile, until the condition holds.
  bool PassUntil(const std::function<bool()>& condition) {
    return server_.WaitFor([&] {
      EXPECT_TRUE(program_->RunPass());
      return condition();
    });
  }
  bool Shown(const std::string& text) const {
    for (const std::string& line : world_.lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  FakeAprsServer server_;
  ServerConnection link_;
  FakeWorld world_;
  std::optional<Program> program_;
};

TEST_F(IgateServerTest, LoginLineByteForByteAndUploadsOnceVerified) {
  Start("IGFILTER r/45/-75/50\r\n");
  ASSERT_TRUE(PassUntil([&] { return server_.login_well_formed(); }));
  EXPECT_EQ(server_.raw(),
            "user N0DIG-10 pass 12345 vers HOPSTONE 11.5 filter "
            "r/45/-75/50\r\n");
  ASSERT_TRUE(PassUntil([&] { return program_->state().igate.verified; }));
  world_.com1.input += OnWire(kHeard);
  ASSERT_TRUE(PassUntil([&] {
    return server_.Count("N1ABC-7>APRS,WIDE1-1,qAO,N0DIG-10:>hello") == 1;
  }));
}

TEST_F(IgateServerTest, UnverifiedUploadsNothing) {
  server_.answer = FakeAprsServer::Answer::kUnverified;
  Start();
  ASSERT_TRUE(PassUntil([&] { return program_->state().igate.unverified; }));
  world_.com1.input += OnWire(kHeard);
  // A comment after 30 s shows that the frame's line would have come first.
  world_.clock.Advance(31);
  ASSERT_TRUE(PassUntil([&] { return server_.lines().size() == 2; }));
  EXPECT_EQ(server_.lines()[1], "# HOPSTONE 11.5");
  EXPECT_TRUE(Shown("IGATE NOT VERIFIED"));
}

TEST_F(IgateServerTest, ReconnectsAfterADropAndAfterSilence) {
  Start();
  ASSERT_TRUE(PassUntil([&] { return program_->state().igate.verified; }));
  server_.Drop();
  ASSERT_TRUE(PassUntil([&] {
    return Shown(
        "IGATE LOST: closed by the "
        "server; RETRY IN 5 S");
  }));
  world_.clock.Advance(5);
  ASSERT_TRUE(PassUntil([&] {
    return server_.connections() == 2 && program_->state().igate.verified;
  }));
  // A server that goes silent: nothing for 120 s drops it.
  server_.silent = true;
  world_.clock.Advance(121);
  ASSERT_TRUE(PassUntil(
      [&] { return Shown("IGATE LOST: nothing received for 120 s"); }));
  EXPECT_EQ(program_->state().igate.connects, 2u);
}

TEST_F(IgateCycleTest, WithoutIgserverNothingRuns) {
  world_.config = "COMPORTA 1\r\nPORTA 2\r\n";
  ProgramIo io = world_.Io();
  io.igate_link = &link_;
  program_.emplace(io);
  program_->StartUp();
  Pass();
  EXPECT_TRUE(link_.connects.empty());
  EXPECT_EQ(program_->igate(), nullptr);
}

}  // namespace
}  // namespace hopstone
