// SPDX-License-Identifier: GPL-2.0-or-later
// The rules of what goes from the air to the server, as a table of frames
// heard and the line uploaded or the reason nothing is.
#include "igate/from_air.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/frames.h"

namespace hopstone {
namespace {

// One row of the table: `frame` is what GateFromAir is given and `name` goes into the trace of a
// failure. A row to be uploaded has `line` set and `refused` empty; a row to be kept back has them
// the other way round.
struct AirCase {
  std::string name;
  std::string frame;
  std::optional<std::string> line;
  std::optional<NotGated> refused;
  // Only ReceiveOnlyIsQao sets this false, and its line then carries qAO where the others have
  // qAR.
  bool two_way = true;
};

// Both N0DIG-1 and N0DIG-10 count as the station's own, so a packet from either is refused as
// kOwnCall, while N0DIG-2 is gated: the SSID is part of the comparison. N0DIG-10 is also the login
// that ends each expected header.
AirGating Gating(bool two_way) {
  return AirGating{{"N0DIG-1", "N0DIG-10"}, "N0DIG-10", two_way};
}

// A path entry ending in * is a digipeater that has already repeated the frame. A plain literal
// given as `info` would end at its first zero byte, so a row with one inside passes a std::string
// with its length.
std::string Frame(std::vector<std::string> path, std::string_view info,
                  std::string_view source = "N1ABC-7") {
  return UiFrame(source, "APRS", path, info);
}

// The inner header K1XYZ>APRS,qAR,N0DIG-10: takes 24 bytes, so these 500 make a line of 524, past
// the limit of 510 even with the outer header gone.
const std::string kLong(500, 'x');

// The address of the call with its first letter in lower case, as no
// station's own would be but a frame may carry.
std::string LowerCaseQ(std::string_view call, bool last = false) {
  std::string address = Address(call, last);
  // AX.25 carries each character of a call shifted left by one bit, so 'q' (0x71) goes in as 0xE2.
  // Only this byte is replaced; the rest of the address stays as Address made it.
  address[0] = static_cast<char>('q' << 1);
  return address;
}

// In the expected header the star stays only after the last repeated entry (DIGI1*,DIGI2* becomes
// DIGI1,DIGI2*), then come the q construct and the login. Information ends at the first CR or LF,
// but zero bytes, high bytes and a trailing blank stay: in BinaryKept 26 header bytes and 6 of
// information make 32. The same header leaves 510 - 26 = 484 bytes of information at the limit;
// one more is kTooLong.
std::vector<AirCase> Cases() {
  // A third-party packet goes up under its inner header, without the outer source and path, and
  // the path, own-call, query and length rules apply to the inside too. Three wrappings are
  // opened; a fourth gives kThirdParty, as does an inner header that cannot be parsed.
  return {
      {"Direct", Frame({}, "!4903.50N/07201.75W-"),
       "N1ABC-7>APRS,qAR,N0DIG-10:!4903.50N/07201.75W-", std::nullopt},
      {"ReceiveOnlyIsQao", Frame({}, ">hi"), "N1ABC-7>APRS,qAO,N0DIG-10:>hi",
       std::nullopt, false},
      {"StarAfterLastRepeatedOnly",
       Frame({"DIGI1*", "DIGI2*", "WIDE2-1"}, ">x"),
       "N1ABC-7>APRS,DIGI1,DIGI2*,WIDE2-1,qAR,N0DIG-10:>x", std::nullopt},
      {"NoStarWhenNoneRepeated", Frame({"WIDE1-1", "WIDE2-2"}, ">x"),
       "N1ABC-7>APRS,WIDE1-1,WIDE2-2,qAR,N0DIG-10:>x", std::nullopt},
      {"BinaryKept", Frame({}, std::string(">a\x00\x1C\xFF ", 6)),
       std::string("N1ABC-7>APRS,qAR,N0DIG-10:>a\x00\x1C\xFF ", 32),
       std::nullopt},
      {"CutAtCr", Frame({}, ">one\rtwo"), "N1ABC-7>APRS,qAR,N0DIG-10:>one",
       std::nullopt},
      {"CutAtLf", Frame({}, ">one\ntwo\r"), "N1ABC-7>APRS,qAR,N0DIG-10:>one",
       std::nullopt},
      {"EmptyInformation", Frame({}, ""),
       "N1ABC-7>APRS,qAR,N0DIG-10:", std::nullopt},
      {"Tcpip", Frame({"TCPIP*"}, ">x"), std::nullopt, NotGated::kPath},
      {"TcpxxWithSsid", Frame({"WIDE1*", "TCPXX-3"}, ">x"), std::nullopt,
       NotGated::kPath},
      {"Nogate", Frame({"NOGATE"}, ">x"), std::nullopt, NotGated::kPath},
      {"Rfonly", Frame({"RFONLY-1"}, ">x"), std::nullopt, NotGated::kPath},
      // A q construct in the path would name another iGate as the one that
      // heard the packet; on the air, only its lower-case q makes it one.
      {"QConstruct",
       HeldFrame('\0',
                 Address("APRS") + Address("N1ABC") + LowerCaseQ("QAR") +
                     Address("EVIL", true),
                 ">x"),
       std::nullopt, NotGated::kPath},
      {"QConstructRepeated",
       HeldFrame('\0',
                 Address("APRS") + Address("N1ABC") + LowerCaseQ("QAO*", true),
                 ">x"),
       std::nullopt, NotGated::kPath},
      {"UpperCaseQIsACall", Frame({"QAR", "EVIL"}, ">x"),
       "N1ABC-7>APRS,QAR,EVIL,qAR,N0DIG-10:>x", std::nullopt},
      {"ThirdPartyInnerQConstruct", Frame({}, "}K1XYZ>APRS,qAR,EVIL:>x"),
       std::nullopt, NotGated::kPath},
      {"ThirdPartyInnerQConstructRepeated",
       Frame({}, "}K1XYZ>APRS,WIDE1*,qAO*,EVIL:>x"), std::nullopt,
       NotGated::kPath},
      {"OwnCall", Frame({}, ">x", "N0DIG-1"), std::nullopt, NotGated::kOwnCall},
      {"Login", Frame({"WIDE1*"}, ">x", "N0DIG-10"), std::nullopt,
       NotGated::kOwnCall},
      {"OtherSsidOfOwnCall", Frame({}, ">x", "N0DIG-2"),
       "N0DIG-2>APRS,qAR,N0DIG-10:>x", std::nullopt},
      {"Query", Frame({}, "?APRS?"), std::nullopt, NotGated::kQuery},
      {"ThirdPartyUnwrapped",
       Frame({"WIDE1*"}, "}K1XYZ-9>APDR15,K2DIG*,WIDE2-1:=4903.50N/07201.75W-"),
       "K1XYZ-9>APDR15,K2DIG*,WIDE2-1,qAR,N0DIG-10:=4903.50N/07201.75W-",
       std::nullopt},
      {"ThirdPartyFromTheInternet",
       Frame({"WIDE1*"}, "}K1XYZ-9>APDR15,TCPIP,W1GATE*::N1ABC-7  :hi{1"),
       std::nullopt, NotGated::kPath},
      {"ThirdPartyOnRfPath", Frame({}, "}K1XYZ>APRS,WIDE2-1:>hello"),
       "K1XYZ>APRS,WIDE2-1,qAR,N0DIG-10:>hello", std::nullopt},
      {"ThirdPartyTwice", Frame({}, "}A1A>APRS:}B2B>APRS,DIG*:>deep"),
       "B2B>APRS,DIG*,qAR,N0DIG-10:>deep", std::nullopt},
      {"ThirdPartyThreeTimes", Frame({}, "}A1A>APRS:}B2B>APRS:}C3C>APRS:>x"),
       "C3C>APRS,qAR,N0DIG-10:>x", std::nullopt},
      {"ThirdPartyFourTimes",
       Frame({}, "}A1A>APRS:}B2B>APRS:}C3C>APRS:}D4D>APRS:>x"), std::nullopt,
       NotGated::kThirdParty},
      {"ThirdPartyInnerTcpip", Frame({}, "}K1XYZ>APRS,TCPIP*:>x"), std::nullopt,
       NotGated::kPath},
      {"ThirdPartyInnerTcpxx", Frame({}, "}K1XYZ>APRS,TCPXX:>x"), std::nullopt,
       NotGated::kPath},
      {"ThirdPartyInnerOwnCall", Frame({}, "}N0DIG-1>APRS:>x"), std::nullopt,
       NotGated::kOwnCall},
      {"ThirdPartyInnerQuery", Frame({}, "}K1XYZ>APRS:?APRS?"), std::nullopt,
       NotGated::kQuery},
      {"ThirdPartyNoColon", Frame({}, "}K1XYZ>APRS"), std::nullopt,
       NotGated::kThirdParty},
      {"ThirdPartyNoArrow", Frame({}, "}K1XYZ:>x"), std::nullopt,
       NotGated::kThirdParty},
      {"ThirdPartyBadCall", Frame({}, "}K1 XYZ>APRS:>x"), std::nullopt,
       NotGated::kThirdParty},
      {"ThirdPartyCutAtCr", Frame({}, "}K1XYZ>APRS:>a\rb"),
       "K1XYZ>APRS,qAR,N0DIG-10:>a", std::nullopt},
      {"AtTheLimit", Frame({}, std::string(510 - 26, 'x')),
       "N1ABC-7>APRS,qAR,N0DIG-10:" + std::string(510 - 26, 'x'), std::nullopt},
      {"BeyondTheLimit", Frame({}, std::string(511 - 26, 'x')), std::nullopt,
       NotGated::kTooLong},
      {"InnerBeyondTheLimit", Frame({}, "}K1XYZ>APRS:" + kLong), std::nullopt,
       NotGated::kTooLong},
      {"NoControlPid", UiFrame("N1ABC", "APRS", {}, ">x", '\0', "\x03\xCF"),
       std::nullopt, NotGated::kMalformed},
      {"CallOfNoLetters", Frame({}, ">x", "N1:BC"), std::nullopt,
       NotGated::kMalformed},
      {"AddressFieldCut", std::string("\xC0\x00\x82\xA0\xA4", 5), std::nullopt,
       NotGated::kMalformed},
  };
}

TEST(FromAirTest, GatesByTheRules) {
  for (const AirCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // New for each row, so that a line left by an earlier one cannot pass for this one's.
    std::string line;
    std::optional<NotGated> refused =
        GateFromAir(c.frame, Gating(c.two_way), line);
    // Checked for gated rows too, where it must be empty; a refused row needs its exact reason,
    // not just some refusal.
    EXPECT_EQ(refused, c.refused);
    // What `line` holds after a refusal is left open.
    if (c.line) {
      EXPECT_EQ(line, *c.line);
    }
  }
}

// Letter case, a trailing * and the SSID make no difference to the match.
TEST(FromAirTest, NoGateCallsWhateverTheirSsid) {
  for (std::string call :
       {"TCPIP", "tcpip*", "TCPXX-1", "NOGATE-15", "RFONLY"}) {
    EXPECT_TRUE(IsNoGateCall(call)) << call;
  }
  // The whole call has to match: a letter more (TCPIPX) or less (NOGAT) makes it another call, and
  // an empty one matches none.
  for (std::string call : {"TCPIPX", "WIDE1-1", "NOGAT", ""}) {
    EXPECT_FALSE(IsNoGateCall(call)) << call;
  }
}

}  // namespace
}  // namespace hopstone
