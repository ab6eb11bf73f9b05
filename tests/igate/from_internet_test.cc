// SPDX-License-Identifier: GPL-2.0-or-later
// The rules of what goes from the server to the air: a table of lines with
// what was heard before them, the 60-minute windows and the limit's 1- and
// 5-minute windows over a clock of the test's own, the courtesy position.
#include "igate/from_internet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ax25/address.h"

namespace hopstone {
namespace {

// A frame from the call heard on the air at `now` (seconds that serve as
// the time of day too); on a channel the iGate gates from unless not
// `gated`.
void HeardOnAir(HeardList& heard, const std::string& call, bool direct,
                double now, bool gated = true) {
  // The list is keyed by the encoded address, so the same bytes serve for entering the station and
  // for finding it again.
  std::string address = EncodeCallsign(call);
  if (direct) {
    heard.Heard(address, "", 0, 0, now);
  } else {
    heard.HeardVia(address, now);
  }
  // This must come after the station is entered, as Find has no entry to give before that. Without
  // it the station is in the list but does not count as heard by the iGate, neither as addressee
  // nor as sender.
  if (gated) heard.Find(address)->igate_heard = now;
}

// The two numbers are the most messages sent in one minute and in five. Tests that are not about
// the limit pass 100 for both to keep it out of the way.
InternetGate Gate(int per_minute = 6, int per_five = 10) {
  return InternetGate({"N0DIG-1", "N0DIG-10"}, "N0DIG-10", per_minute,
                      per_five);
}

// An empty `refused` means that the line is to be sent.
struct LineCase {
  std::string name;
  std::string line;
  std::optional<NotSent> refused;
};

// What goes on the air for the server's line from K1XYZ: the path it came with is replaced by
// TCPIP and the login marked as repeated, and the addressee keeps its padding to nine characters.
const std::string kInfo = "}K1XYZ>APRS,TCPIP,N0DIG-10*::N1ABC-7  :hello{12";

// The lines are judged at second 1001 against three stations heard at 1000, so no window has run
// out and each refusal comes from the line itself or from how the station was heard.
TEST(FromInternetTest, SendsMessagesForStationsHeardByTheRules) {
  const std::vector<LineCase> cases = {
      {"Message", "K1XYZ>APRS,TCPIP*,qAC,T2SERV::N1ABC-7  :hello{12",
       std::nullopt},
      {"AddresseeLowerCase", "K1XYZ>APRS,TCPIP*::n1abc-7  :hello",
       std::nullopt},
      {"ViaHeard", "K1XYZ>APRS,TCPIP*::N2VIA    :hello", std::nullopt},
      {"NotHeard", "K1XYZ>APRS,TCPIP*::N9ZZZ    :hello", NotSent::kNotHeard},
      {"OnlyInsideThirdParty", "K1XYZ>APRS,TCPIP*::K7IN     :hi",
       NotSent::kNotHeard},
      {"HeardOffTheIgateChannels", "K1XYZ>APRS,TCPIP*::N3OFF    :hi",
       NotSent::kNotHeard},
      {"LongerCallOfAHeardOne", "K1XYZ>APRS,TCPIP*::N2VIAX   :hi",
       NotSent::kNotHeard},
      {"SsidBeyond15", "K1XYZ>APRS,TCPIP*::N1ABC-23 :hi", NotSent::kNotHeard},
      {"SenderHeardOffTheIgateChannels", "N3OFF>APRS,TCPIP*::N1ABC-7  :hi",
       std::nullopt},
      {"Position", "K1XYZ>APRS,TCPIP*:!4903.50N/07201.75W-",
       NotSent::kNotMessage},
      {"ShortAddressee", "K1XYZ>APRS,TCPIP*::N1ABC-7:hello",
       NotSent::kNotMessage},
      {"Bulletin", "K1XYZ>APRS,TCPIP*::BLN1     :news", NotSent::kBulletin},
      {"Nws", "K1XYZ>APRS,TCPIP*::NWS-WARN :storm", NotSent::kBulletin},
      {"Sky", "K1XYZ>APRS,TCPIP*::SKYWARN  :x", NotSent::kBulletin},
      {"Cwa", "K1XYZ>APRS,TCPIP*::CWAXYZ   :x", NotSent::kBulletin},
      {"Bom", "K1XYZ>APRS,TCPIP*::BOM1     :x", NotSent::kBulletin},
      {"Parm", "K1XYZ>APRS,TCPIP*::N1ABC-7  :PARM.Volts", NotSent::kTelemetry},
      {"Unit", "K1XYZ>APRS,TCPIP*::N1ABC-7  :UNIT.V", NotSent::kTelemetry},
      {"Eqns", "K1XYZ>APRS,TCPIP*::N1ABC-7  :EQNS.0,1,0", NotSent::kTelemetry},
      {"Bits", "K1XYZ>APRS,TCPIP*::N1ABC-7  :BITS.11111111",
       NotSent::kTelemetry},
      {"SenderHeardDirect", "N1ABC-7>APRS,TCPIP*::N2VIA    :hi",
       NotSent::kSenderHeard},
      {"SenderHeardVia", "N2VIA>APRS,TCPIP*::N1ABC-7  :hi",
       NotSent::kSenderHeard},
      {"Tcpxx", "K1XYZ>APRS,TCPXX*::N1ABC-7  :hi", NotSent::kPath},
      {"Nogate", "K1XYZ>APRS,NOGATE::N1ABC-7  :hi", NotSent::kPath},
      {"Rfonly", "K1XYZ>APRS,RFONLY::N1ABC-7  :hi", NotSent::kPath},
      {"Qax", "K1XYZ>APRS,TCPIP*,qAX,T2::N1ABC-7  :hi", NotSent::kPath},
      {"OwnCall", "N0DIG-1>APRS,TCPIP*::N1ABC-7  :hi", NotSent::kOwnCall},
      {"Login", "N0DIG-10>APRS,TCPIP*::N1ABC-7  :hi", NotSent::kOwnCall},
      {"NoColon", "K1XYZ>APRS,TCPIP*", NotSent::kMalformed},
      {"NoArrow", "K1XYZ:hi", NotSent::kMalformed},
      {"ArrowInInformation", "K1XYZ:>APRS", NotSent::kMalformed},
      {"BlankInHeader", "K1 XYZ>APRS::N1ABC-7  :hi", NotSent::kMalformed},
      {"TooLong", "K1XYZ>APRS::N1ABC-7  :" + std::string(220, 'x'),
       NotSent::kTooLong},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A gate shared by the rows would remember the messages sent before: K1XYZ's position in the
    // Position row would then follow as a courtesy instead of being refused as kNotMessage.
    InternetGate gate = Gate();
    HeardList heard;
    HeardOnAir(heard, "N1ABC-7", /*direct=*/true, 1000);
    HeardOnAir(heard, "N2VIA", /*direct=*/false, 1000);
    // N3OFF is in the list without the iGate's mark: a message to it is refused as kNotHeard, and
    // one from it is not held back as kSenderHeard.
    HeardOnAir(heard, "N3OFF", /*direct=*/true, 1000, /*gated=*/false);
    std::string info;
    EXPECT_EQ(gate.Decide(c.line, heard, 1001, info), c.refused);
  }
}

TEST(FromInternetTest, FrameInformationHasOneTcpipAndTheLogin) {
  InternetGate gate = Gate();
  HeardList heard;
  HeardOnAir(heard, "N1ABC-7", true, 0);
  std::string info;
  // An ASSERT, since `info` is worth comparing only if the message was sent.
  ASSERT_EQ(gate.Decide("K1XYZ>APRS,TCPIP*,qAC,T2SERV::N1ABC-7  :hello{12",
                        heard, 1, info),
            std::nullopt);
  EXPECT_EQ(info, kInfo);
}

TEST(FromInternetTest, HeardWindowsLastAnHour) {
  InternetGate gate = Gate(100, 100);
  HeardList heard;
  HeardOnAir(heard, "N1ABC-7", true, 100);
  HeardOnAir(heard, "N2VIA", false, 200);
  // A station heard only through a digipeater has `last_via` set but does not count as heard
  // directly, and one heard directly has no `heard_via`. The gate accepts either kind.
  const HeardStation* abc = heard.Find(EncodeCallsign("N1ABC-7"));
  const HeardStation* via = heard.Find(EncodeCallsign("N2VIA"));
  ASSERT_TRUE(abc && via);
  EXPECT_EQ(abc->last, 100);
  EXPECT_FALSE(abc->heard_via);
  EXPECT_FALSE(via->HeardDirectly());
  EXPECT_EQ(via->last_via, 200);
  std::string info;
  const std::string to_abc = "K1XYZ>APRS::N1ABC-7  :hi";
  // The window leaves out its end: an age of kHeardWindow - 1 seconds still counts, an age of
  // kHeardWindow does not.
  EXPECT_EQ(gate.Decide(to_abc, heard, 100 + kHeardWindow - 1, info),
            std::nullopt);
  EXPECT_EQ(gate.Decide(to_abc, heard, 100 + kHeardWindow, info),
            NotSent::kNotHeard);
  // A sender heard more than an hour ago may be reached through the iGate.
  const std::string from_via = "N2VIA>APRS::N1ABC-7  :hi";
  // Hearing the addressee again keeps it inside its window for both checks below, where it is 1
  // and 2 seconds old. Otherwise its hearing at second 100 would have run out and the answer would
  // be kNotHeard, whatever the sender.
  HeardOnAir(heard, "N1ABC-7", true, 200 + kHeardWindow - 2);
  // N2VIA was heard at second 200, so it is one second short of the window here and exactly at its
  // end in the next check.
  EXPECT_EQ(gate.Decide(from_via, heard, 200 + kHeardWindow - 1, info),
            NotSent::kSenderHeard);
  EXPECT_EQ(gate.Decide(from_via, heard, 200 + kHeardWindow, info),
            std::nullopt);
}

// Two a minute and three in five minutes, small enough to reach each limit separately.
TEST(FromInternetTest, LimitCountsOneAndFiveMinuteWindows) {
  InternetGate gate = Gate(2, 3);
  HeardList heard;
  HeardOnAir(heard, "N1ABC-7", true, 0);
  std::string info;
  // Each number gives another sender, none of them heard on the air, so the limit is shown to
  // count over all senders together.
  auto message = [](int n) {
    return "K" + std::to_string(n) + "XYZ>APRS::N1ABC-7  :hi";
  };
  EXPECT_EQ(gate.Decide(message(1), heard, 10, info), std::nullopt);
  EXPECT_EQ(gate.Decide(message(2), heard, 20, info), std::nullopt);
  // Two in the minute already.
  EXPECT_EQ(gate.Decide(message(3), heard, 69, info), NotSent::kLimited);
  // The message of second 10 is now 60 s old and out of the minute, which leaves one. The refused
  // try at 69 was not counted, or there would still be two.
  EXPECT_EQ(gate.Decide(message(3), heard, 70, info), std::nullopt);
  // Three in five minutes: the next one waits until the first is 300 s old.
  EXPECT_EQ(gate.Decide(message(4), heard, 200, info), NotSent::kLimited);
  // At 309 the message of second 10 is 299 s old and still counts with those of 20 and 70; at 310
  // it is 300 s old and makes room.
  EXPECT_EQ(gate.Decide(message(4), heard, 309, info), NotSent::kLimited);
  EXPECT_EQ(gate.Decide(message(4), heard, 310, info), std::nullopt);
}

TEST(FromInternetTest, CourtesyPositionFollowsOnceWithinTenMinutes) {
  InternetGate gate = Gate(100, 100);
  HeardList heard;
  HeardOnAir(heard, "N1ABC-7", true, 0);
  std::string info;
  const std::string position = "K1XYZ>APRS,TCPIP*:=4903.50N/07201.75W-";
  // Nothing from K1XYZ has been sent yet, so its position has no message to follow.
  EXPECT_EQ(gate.Decide(position, heard, 1, info), NotSent::kNotMessage);
  ASSERT_EQ(gate.Decide("K1XYZ>APRS::N1ABC-7  :hi", heard, 2, info),
            std::nullopt);
  // A status is not a position: it is refused and does not use up the courtesy, which the position
  // at second 4 still gets.
  EXPECT_EQ(gate.Decide("K1XYZ>APRS,TCPIP*:>status", heard, 3, info),
            NotSent::kNotMessage);
  ASSERT_EQ(gate.Decide(position, heard, 4, info), std::nullopt);
  // The position is wrapped in the same third-party header as a message.
  EXPECT_EQ(info, "}K1XYZ>APRS,TCPIP,N0DIG-10*:=4903.50N/07201.75W-");
  // The courtesy was used up one second ago, though the ten minutes are far from over.
  EXPECT_EQ(gate.Decide(position, heard, 5, info), NotSent::kNotMessage);

  ASSERT_EQ(gate.Decide("K2XYZ>APRS::N1ABC-7  :hi", heard, 10, info),
            std::nullopt);
  // The end of this window is left out too: exactly kCourtesyWindow after the message is too late.
  EXPECT_EQ(gate.Decide("K2XYZ>APRS:!4903.50N/07201.75W-", heard,
                        10 + kCourtesyWindow, info),
            NotSent::kNotMessage);
  // Its path still counts.
  ASSERT_EQ(gate.Decide("K3XYZ>APRS::N1ABC-7  :hi", heard, 20, info),
            std::nullopt);
  // K3XYZ's courtesy is open, so the reason is kPath for the NOGATE and not kNotMessage.
  EXPECT_EQ(
      gate.Decide("K3XYZ>APRS,NOGATE:!4903.50N/07201.75W-", heard, 21, info),
      NotSent::kPath);
}

// The iGate reads the station's heard list, whose bound keeps the stations
// of a busy hour.
TEST(FromInternetTest, StationsOfTheLastHourStayHeard) {
  InternetGate gate = Gate(100, 100);
  HeardList heard;
  // One station every 0.3 s puts the last at 2999.7, so at second 3000 all are still within the
  // hour and only the list's bound can make one unheard. Even numbers are heard directly, odd ones
  // through a digipeater.
  for (int i = 0; i < 10000; ++i) {
    HeardOnAir(heard, "N" + std::to_string(i), i % 2 == 0, i * 0.3);
  }
  // Holds only while kCapacity is no more than the 10000 stations entered.
  EXPECT_EQ(heard.stations(), HeardList::kCapacity);
  std::string info;
  // The list drops the station heard longest ago, so those kept run from this number to 9999, and
  // the one just below it is the last that was dropped.
  const int oldest = 10000 - static_cast<int>(HeardList::kCapacity);
  for (auto [i, refused] :
       {std::pair{9999, std::optional<NotSent>()},
        std::pair{9998, std::optional<NotSent>()},
        std::pair{oldest, std::optional<NotSent>()},
        std::pair{oldest - 1, std::optional<NotSent>(NotSent::kNotHeard)}}) {
    SCOPED_TRACE(i);
    std::string line = "K1XYZ>APRS::N" + std::to_string(i);
    // K1XYZ>APRS:: is 12 characters and an addressee field 9, so cutting or filling to 21 pads the
    // call as a message needs: N9999 gets four blanks.
    line.resize(21, ' ');
    EXPECT_EQ(gate.Decide(line + ":hi", heard, 3000, info), refused);
  }
}

}  // namespace
}  // namespace hopstone
