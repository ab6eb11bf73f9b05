// SPDX-License-Identifier: GPL-2.0-or-later
// The rules of what goes from the server to the air: a table of lines with
// what was heard before them, the 60-minute windows and the limit's 1- and
// 5-minute windows over a clock of the test's own, the courtesy position.
#include "igate/from_internet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hopstone {
namespace {

InternetGate Gate(int per_minute = 6, int per_five = 10) {
  return InternetGate({"N0DIG-1", "N0DIG-10"}, "N0DIG-10", per_minute,
                      per_five);
}

struct LineCase {
  std::string name;
  std::string line;
  std::optional<NotSent> refused;
};

const std::string kInfo = "}K1XYZ>APRS,TCPIP,N0DIG-10*::N1ABC-7  :hello{12";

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
    InternetGate gate = Gate();
    gate.HeardOnAir("N1ABC-7", /*direct=*/true, 1000);
    gate.HeardOnAir("N2VIA", /*direct=*/false, 1000);
    std::string info;
    EXPECT_EQ(gate.Decide(c.line, 1001, info), c.refused);
  }
}

TEST(FromInternetTest, FrameInformationHasOneTcpipAndTheLogin) {
  InternetGate gate = Gate();
  gate.HeardOnAir("N1ABC-7", true, 0);
  std::string info;
  ASSERT_EQ(
      gate.Decide("K1XYZ>APRS,TCPIP*,qAC,T2SERV::N1ABC-7  :hello{12", 1, info),
      std::nullopt);
  EXPECT_EQ(info, kInfo);
}

TEST(FromInternetTest, HeardWindowsLastAnHour) {
  InternetGate gate = Gate(100, 100);
  gate.HeardOnAir("N1ABC-7", true, 100);
  gate.HeardOnAir("N2VIA", false, 200);
  EXPECT_EQ(gate.LastHeardDirect("N1ABC-7", 101), 100);
  EXPECT_EQ(gate.LastHeardVia("N1ABC-7", 101), std::nullopt);
  EXPECT_EQ(gate.LastHeardVia("N2VIA", 201), 200);
  std::string info;
  const std::string to_abc = "K1XYZ>APRS::N1ABC-7  :hi";
  EXPECT_EQ(gate.Decide(to_abc, 100 + kHeardWindow - 1, info), std::nullopt);
  EXPECT_EQ(gate.Decide(to_abc, 100 + kHeardWindow, info), NotSent::kNotHeard);
  // A sender heard more than an hour ago may be reached through the iGate.
  const std::string from_via = "N2VIA>APRS::N1ABC-7  :hi";
  gate.HeardOnAir("N1ABC-7", true, 200 + kHeardWindow - 2);
  EXPECT_EQ(gate.Decide(from_via, 200 + kHeardWindow - 1, info),
            NotSent::kSenderHeard);
  EXPECT_EQ(gate.Decide(from_via, 200 + kHeardWindow, info), std::nullopt);
}

TEST(FromInternetTest, LimitCountsOneAndFiveMinuteWindows) {
  InternetGate gate = Gate(2, 3);
  gate.HeardOnAir("N1ABC-7", true, 0);
  std::string info;
  auto message = [](int n) {
    return "K" + std::to_string(n) + "XYZ>APRS::N1ABC-7  :hi";
  };
  EXPECT_EQ(gate.Decide(message(1), 10, info), std::nullopt);
  EXPECT_EQ(gate.Decide(message(2), 20, info), std::nullopt);
  // Two in the minute already.
  EXPECT_EQ(gate.Decide(message(3), 69, info), NotSent::kLimited);
  EXPECT_EQ(gate.Decide(message(3), 70, info), std::nullopt);
  // Three in five minutes: the next one waits until the first is 300 s old.
  EXPECT_EQ(gate.Decide(message(4), 200, info), NotSent::kLimited);
  EXPECT_EQ(gate.Decide(message(4), 309, info), NotSent::kLimited);
  EXPECT_EQ(gate.Decide(message(4), 310, info), std::nullopt);
}

TEST(FromInternetTest, CourtesyPositionFollowsOnceWithinTenMinutes) {
  InternetGate gate = Gate(100, 100);
  gate.HeardOnAir("N1ABC-7", true, 0);
  std::string info;
  const std::string position = "K1XYZ>APRS,TCPIP*:=4903.50N/07201.75W-";
  EXPECT_EQ(gate.Decide(position, 1, info), NotSent::kNotMessage);
  ASSERT_EQ(gate.Decide("K1XYZ>APRS::N1ABC-7  :hi", 2, info), std::nullopt);
  EXPECT_EQ(gate.Decide("K1XYZ>APRS,TCPIP*:>status", 3, info),
            NotSent::kNotMessage);
  ASSERT_EQ(gate.Decide(position, 4, info), std::nullopt);
  EXPECT_EQ(info, "}K1XYZ>APRS,TCPIP,N0DIG-10*:=4903.50N/07201.75W-");
  EXPECT_EQ(gate.Decide(position, 5, info), NotSent::kNotMessage);

  ASSERT_EQ(gate.Decide("K2XYZ>APRS::N1ABC-7  :hi", 10, info), std::nullopt);
  EXPECT_EQ(gate.Decide("K2XYZ>APRS:!4903.50N/07201.75W-", 10 + kCourtesyWindow,
                        info),
            NotSent::kNotMessage);
  // Its path still counts.
  ASSERT_EQ(gate.Decide("K3XYZ>APRS::N1ABC-7  :hi", 20, info), std::nullopt);
  EXPECT_EQ(gate.Decide("K3XYZ>APRS,NOGATE:!4903.50N/07201.75W-", 21, info),
            NotSent::kPath);
}

TEST(FromInternetTest, HeardTableStaysBounded) {
  InternetGate gate = Gate();
  for (int i = 0; i < 10000; ++i) {
    gate.HeardOnAir("N" + std::to_string(i), true, i * 0.01);
  }
  EXPECT_LE(gate.heard_size(), 4096u);
  EXPECT_TRUE(gate.LastHeardDirect("N9999", 100).has_value());
}

}  // namespace
}  // namespace hopstone
