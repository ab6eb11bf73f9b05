// SPDX-License-Identifier: GPL-2.0-or-later
// The iGate's keys as the CALL stage reads them: the defaults, what each
// value gives, and every value refused with error 5 and a reason that names
// the key and what it allows, the passcode never quoted.
#include "igate/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ax25/address.h"
#include "base/failure.h"
#include "fakes.h"
#include "igate/igate.h"

namespace hopstone {
namespace {

// Gives every test a station call, from which the login is taken when IGLOGIN is absent. The pairs
// are set afterwards, in order, so a test can also replace the call.
ConfigTable Config(const std::vector<std::pair<int, std::string>>& values) {
  ConfigTable config;
  // The call is stored in its encoded form, not as the text typed; the iGate's own keys are stored
  // as text.
  config.SetValue(kMyCall, EncodeCallsign("N0DIG-1"));
  for (const auto& [slot, value] : values) config.SetValue(slot, value);
  return config;
}

TEST(IgateSettingsTest, NoneWithoutIgserver) {
  // Without a server there is no iGate, which is an empty result and not an error, even when a
  // passcode is given. An IGSERVER that is present but empty is refused instead, as the cases
  // below show.
  EXPECT_FALSE(ReadIgateSettings(Config({{kIgPass, "1"}})).has_value());
}

TEST(IgateSettingsTest, Defaults) {
  std::optional<IgateSettings> settings = ReadIgateSettings(
      Config({{kIgServer, "rotate.example.net"}, {kIgPass, "12345"}}));
  ASSERT_TRUE(settings);
  // A host without a port gets 14580.
  EXPECT_EQ(settings->Server(), "rotate.example.net:14580");
  EXPECT_EQ(settings->login, "N0DIG-1");
  EXPECT_EQ(settings->passcode, 12345);
  EXPECT_EQ(settings->filter, "");
  // With no IGRX every channel is received; the lowest on one port and the highest on the other
  // stand for the range.
  EXPECT_TRUE(settings->Receives(kPortA, 0));
  EXPECT_TRUE(settings->Receives(kPortB, 15));
  // Transmitting has to be asked for with IGTX, while receiving is on by default.
  EXPECT_FALSE(settings->transmit.has_value());
  EXPECT_EQ(settings->transmit_path, "");
  EXPECT_EQ(settings->per_minute, 6);
  EXPECT_EQ(settings->per_five_minutes, 10);
  // An empty filter leaves out the word "filter" as well, so the line ends after the version.
  EXPECT_EQ(LoginLine(*settings),
            "user N0DIG-1 pass 12345 vers HOPSTONE 11.5\r\n");
}

TEST(IgateSettingsTest, EveryKeyGiven) {
  // The values are deliberately untidy: lower-case calls and channels, blanks around the passcode
  // and after a comma. The brackets around the IPv6 address keep its colons apart from the one
  // before the port.
  std::optional<IgateSettings> settings =
      ReadIgateSettings(Config({{kIgServer, "[::1]:10152"},
                                {kIgLogin, "n0dig-10"},
                                {kIgPass, " -1 "},
                                {kIgFilter, "r/45/-75/50 t/m"},
                                {kIgRx, "A/0, B/15,a/3"},
                                {kIgTx, "B/2"},
                                {kIgTxVia, "WIDE1-1,wide2-1"},
                                {kIgTxLimit, "3/7"}}));
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->host, "::1");
  EXPECT_EQ(settings->port, "10152");
  EXPECT_EQ(settings->login, "N0DIG-10");
  EXPECT_EQ(settings->passcode, -1);
  // Each port has a mask with one bit for a channel. "A/0, B/15,a/3" sets bits 0 and 3 for port A,
  // which is 9, and bit 15 for port B.
  EXPECT_EQ(settings->receive[kPortA], (1u << 0) | (1u << 3));
  EXPECT_EQ(settings->receive[kPortB], 1u << 15);
  ASSERT_TRUE(settings->transmit);
  EXPECT_EQ(ChannelText(*settings->transmit), "B/2");
  // The path is held in encoded form, so it is turned back into text for the comparison.
  EXPECT_EQ(FieldToMonitorText(settings->transmit_path), "WIDE1-1,WIDE2-1");
  EXPECT_EQ(settings->per_minute, 3);
  EXPECT_EQ(settings->per_five_minutes, 7);
  EXPECT_EQ(LoginLine(*settings),
            "user N0DIG-10 pass -1 vers HOPSTONE 11.5 filter r/45/-75/50 "
            "t/m\r\n");
}

// One value that must be refused, with the part of the message that has to appear.
struct Refusal {
  int slot;
  std::string value;
  std::string reason;
};

TEST(IgateSettingsTest, RefusesWrongValuesNamingKeyAndAllowedValues) {
  // Many cases sit just past a limit: port 0 and 65536, SSID 16, passcode -2 and 32768, channel
  // 16, nine path entries. "11/10" fails because the limit for one minute exceeds that for five.
  const std::vector<Refusal> cases = {
      {kIgServer, "", "IGSERVER \"\" is not allowed: give HOST:PORT"},
      {kIgServer, "host:0", "IGSERVER \"host:0\" is not allowed"},
      {kIgServer, "host:65536", "IGSERVER \"host:65536\" is not allowed"},
      {kIgServer, "host:x", "IGSERVER \"host:x\""},
      {kIgServer, "a b:14580", "IGSERVER \"a b:14580\""},
      {kIgServer, ":14580", "IGSERVER \":14580\""},
      {kIgServer, "[::1", "IGSERVER \"[::1\""},
      {kIgLogin, "N0DIG-16",
       "IGLOGIN \"N0DIG-16\" is not allowed: give a "
       "callsign"},
      {kIgLogin, "TOOLONG1", "IGLOGIN \"TOOLONG1\""},
      {kIgLogin, "N0-DIG", "IGLOGIN \"N0-DIG\""},
      {kIgPass, "32768",
       "IGPASS \"********\" is not allowed: give the "
       "passcode, a whole number from -1 to 32767"},
      {kIgPass, "-2", "IGPASS \"********\""},
      {kIgPass, "12a", "IGPASS \"********\""},
      {kIgPass, "", "IGPASS \"\""},
      {kIgFilter, "m/50\x01", "IGFILTER \"m/50\x01\" is not allowed"},
      {kIgRx, "C/0",
       "IGRX \"C/0\" is not allowed: give channels from A/0 "
       "to B/15, comma-separated"},
      {kIgRx, "A/16", "IGRX \"A/16\""},
      {kIgRx, "A/0,", "IGRX \"A/0,\""},
      {kIgTx, "A/0,B/0",
       "IGTX \"A/0,B/0\" is not allowed: give a channel "
       "from A/0 to B/15"},
      {kIgTx, "", "IGTX \"\""},
      {kIgTx, "A/-0", "IGTX \"A/-0\""},
      {kIgTxVia, "WIDE1-1,,WIDE2",
       "IGTXVIA \"WIDE1-1,,WIDE2\" is not "
       "allowed: give up to eight"},
      {kIgTxVia, "A,B,C,D,E,F,G,H,I", "IGTXVIA \"A,B,C,D,E,F,G,H,I\""},
      {kIgTxLimit, "6", "IGTXLIMIT \"6\" is not allowed: give N/M"},
      {kIgTxLimit, "0/10", "IGTXLIMIT \"0/10\""},
      {kIgTxLimit, "11/10", "IGTXLIMIT \"11/10\""},
      {kIgTxLimit, "6/1000", "IGTXLIMIT \"6/1000\""},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.value);
    // The base is valid by itself, so a refusal can only come from the one value set next.
    ConfigTable config = Config({{kIgServer, "host"}, {kIgPass, "1"}});
    config.SetValue(c.slot, c.value);
    try {
      ReadIgateSettings(config);
      // Reached only when nothing was thrown, that is, when the wrong value was accepted.
      ADD_FAILURE() << "taken";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), kIllegalFunctionCall);
      EXPECT_NE(failure.message().find(c.reason), std::string::npos)
          << failure.message();
      // 32768 is the out-of-range passcode among the cases; the message may name the limit 32767
      // but must not repeat the value given.
      EXPECT_EQ(failure.message().find("32768"), std::string::npos);
    }
  }
}

TEST(IgateSettingsTest, PasscodeIsRequired) {
  // The login can fall back on MYCALL, but the passcode has no default, so a server without one is
  // an error.
  EXPECT_FAILURE(ReadIgateSettings(Config({{kIgServer, "host"}})),
                 kIllegalFunctionCall);
}

}  // namespace
}  // namespace hopstone
