// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration check and the explainer, in the process: what the check
// says of good and faulty configurations, and what the explainer says of
// frames under the path rules and over time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/check.h"
#include "app/explain.h"
#include "base/failure.h"

namespace hopstone {
namespace {

// The cases below add their own lines after this text, so it has to end with a newline. A key
// given again later wins, which is how an added "PORTA TNC" replaces PORTA 2 here. The explainer
// cases also lean on its values: HOLD 30 is the time that their steps and pauses are measured
// against, and RELAY, WIDE and TRACE are the aliases that their frames name.
constexpr char kStation[] =
    "MYCALL DEMO-1\n"
    "MYALIAS RELAY\n"
    "UIFLOOD WIDE\n"
    "UITRACE TRACE\n"
    "UINORTH DIGIN,WIDE2-2\n"
    "HOLD 30\n"
    "COMPORTA 1\n"
    "BAUDA 9600\n"
    "PORTA 2\n";

// Two channels of port A, A/1 with a call and a rate limit of its own.
constexpr char kChannels[] =
    "PORTA 22\nROUTES A/0>A/0,A/1 A/1>A/1\nCALLS A/1:DEMO-2\n"
    "RATELIMIT A/1:1/1\n";

// One row of the table: a complete configuration, the device for the first serial port, and what
// must come back. A row passes when the exit status matches and every text in told is found, so
// wording outside those texts may change without breaking it.
struct CheckCase {
  const char* what;
  std::string config;
  // The device decides whether the speed matters. With tcp:localhost:8001 the case with BAUDA X
  // passes and its summary line names no baud, while BAUDA 9601 on /dev/ttyUSB9 is a fault.
  std::string com1;
  // Besides being compared, this picks the text that is searched: 0 means the echo and the
  // summary, anything else the reason. A new faulty row therefore has to list texts from the
  // reason.
  int exit_status;
  // Texts the output (or, after a fault, the reason) holds.
  std::vector<std::string> told;
};

// Good and faulty configurations share one table, so that a limit can be tried on both sides of
// its edge with the same checks. Faults come back as a status and a reason in the result, and the
// reason names the file by the label passed in.
TEST(CheckTest, SummarisesGoodConfigurationsAndNamesTheFileOfFaults) {
  const std::vector<CheckCase> cases = {
      {"the station",
       kStation,
       "/dev/ttyUSB9",
       0,
       {"     MYALIAS RELAY\n", "  own call         DEMO-1\n",
        "  own aliases      RELAY", "  flood alias      WIDEn-N",
        "SSID 8 (UINORTH, north): the path becomes DIGIN,WIDE2-2",
        "within 30 s", "  identification   none",
        "  port A           serial port 1 (/dev/ttyUSB9, 9600 baud), KISS "
        "mode, sends on KISS sub-port 0\n",
        "  port B           not used\n"}},
      {"limits and a TNC over TCP",
       std::string(kStation) +
           "MAXHOPS 2\nDIRECTONLY ON\nVISCOUS 5\nBAUDA X\nB 600\n",
       "tcp:localhost:8001",
       0,
       {"more than 2 hops (MAXHOPS) trapped here", "(DIRECTONLY ON)",
        "  viscous delay    5 s", "every 600 s from midnight",
        "serial port 1 (tcp:localhost:8001), KISS mode"}},
      {"TNC mode",
       std::string(kStation) + "PORTA TNC\n",
       "/dev/ttyUSB9",
       0,
       {"TNC mode"}},
      {"a limit out of range",
       std::string(kStation) + "MAXHOPS 9\n",
       "/dev/ttyUSB9",
       1,
       {"Module Id: CALL", "Error Number: 5 ",
        "station.ini: MAXHOPS \"9\" is not allowed"}},
      {"a beacon path longer than a frame carries",
       std::string(kStation) + "BP A,B,C,D,E,F,G,H,I\n",
       "/dev/ttyUSB9",
       1,
       {"Module Id: CALL", "Error Number: 5 ",
        "station.ini: BP \"A,B,C,D,E,F,G,H,I\" is not allowed: give at most "
        "8 digipeaters"}},
      {"a directional path longer than a frame carries",
       std::string(kStation) + "UISOUTH A,B,C,D,E,F,G,H,I\n",
       "/dev/ttyUSB9",
       1,
       {"Module Id: CALL", "Error Number: 5 ",
        "station.ini: UISOUTH \"A,B,C,D,E,F,G,H,I\" is not allowed: give at "
        "most 8 calls"}},
      {"the longest identification text",
       std::string(kStation) + "BP WIDE1-1,WIDE2-1\nBT " +
           std::string(618, 'T') + "\n",
       "/dev/ttyUSB9",
       0,
       {"BP WIDE1-1,WIDE2-1"}},
      {"an identification text longer than a frame carries",
       std::string(kStation) + "BP WIDE1-1,WIDE2-1\nBT " +
           std::string(619, 'T') + "\n",
       "/dev/ttyUSB9",
       1,
       {"Module Id: CALL", "Error Number: 5 ",
        "station.ini: BT \"" + std::string(32, 'T') +
            "...\" is not allowed: give at most 618 bytes with 2 digipeaters "
            "in BP (632, 7 fewer for each)"}},
      {"a speed no port has",
       std::string(kStation) + "BAUDA 9601\n",
       "/dev/ttyUSB9",
       1,
       {"Module Id: COMM", "station.ini: speed 9601 is not supported"}},
      {"both ports the same",
       std::string(kStation) + "COMPORTB 1\n",
       "/dev/ttyUSB9",
       1,
       {"station.ini: COMPORTB names the port of COMPORTA"}},
      {"no iGate",
       kStation,
       "/dev/ttyUSB9",
       0,
       {"  iGate            none (IGSERVER not set)\n"}},
      {"a receive-only iGate",
       std::string(kStation) +
           "IGSERVER rotate.example.net\nIGPASS 12345\nIGFILTER m/50\n",
       "/dev/ttyUSB9",
       0,
       {"     IGPASS ********\n",
        "  iGate            to rotate.example.net:14580 as DEMO-1, passcode "
        "given (IGPASS ********), filter m/50\n",
        "  iGate from air   frames heard on every channel uploaded once the "
        "server verifies the login, as qAO\n",
        "  iGate to air     none: receive-only (IGTX not set)\n"}},
      {"a two-way iGate",
       std::string(kStation) +
           "IGSERVER 127.0.0.1:10152\nIGLOGIN DEMO-10\nIGPASS -1\n"
           "IGRX A/0,B/3\nIGTX A/0\nIGTXVIA WIDE1-1\nIGTXLIMIT 2/4\n",
       "/dev/ttyUSB9",
       0,
       {"as DEMO-10, passcode -1: logged in unverified, nothing uploaded",
        "frames heard on A/0, B/3 uploaded", "as qAR\n",
        "on A/0, via WIDE1-1, at most 2 a minute and 4 in 5 minutes\n"}},
      {"an iGate sending on a channel that does not send",
       std::string(kStation) + "IGSERVER h\nIGPASS 1\nIGTX A/1\n",
       "/dev/ttyUSB9",
       0,
       {"but A/1 does not send"}},
      {"an iGate without its passcode",
       std::string(kStation) + "IGSERVER h\n",
       "/dev/ttyUSB9",
       1,
       {"Module Id: CALL", "Error Number: 5 ",
        "station.ini: IGPASS is required with IGSERVER"}},
      {"two channels, routes, calls and limits",
       std::string(kStation) + kChannels + "SRCRATELIMIT 10/5\n",
       "/dev/ttyUSB9",
       0,
       {"a packet sent on a channel is not sent there again within 30 s",
        "  routes           A/0 as DEMO-1 -> A/0 as DEMO-1, A/1 as DEMO-2\n"
        "                   A/1 as DEMO-2 -> A/1 as DEMO-2\n"
        "                   every other channel: receive-only\n"
        "  rate limits      A/1: at most 1 frame a minute, in bursts of 1\n"
        "                   each source, over all channels: at most 10 "
        "frames a minute, in bursts of 5\n"}},
      {"a route to a channel that does not send",
       std::string(kStation) + "ROUTES A/0>A/1\n",
       "/dev/ttyUSB9",
       1,
       {"Module Id: CALL", "Error Number: 5 ",
        "station.ini: ROUTES rule \"A/0>A/1\" is not allowed: A/1 does not "
        "send"}},
      {"no port A",
       "MYCALL DEMO-1\n",
       "/dev/ttyUSB9",
       1,
       {"Port A not defined... aborting program."}},
  };
  for (const CheckCase& c : cases) {
    // The EXPECT checks below don't end the loop, so several rows can fail in one run; the trace
    // adds the row's label to each failure message.
    SCOPED_TRACE(c.what);
    // The text is handed over by a callable, so no file is needed and "station.ini" is just the
    // name that messages carry. The second device is the same for every row and differs from the
    // first: the row with both ports the same fails because COMPORTB repeats the number of
    // COMPORTA, not because of equal device names.
    CheckResult result = CheckConfiguration(
        [&] { return c.config; }, "station.ini", c.com1, "/dev/ttyUSB8");
    EXPECT_EQ(result.exit_status, c.exit_status) << result.reason;
    // Echo and summary are joined, so an expected text may come from either, such as the masked
    // IGPASS line or the line about port B. For a fault the reason alone is searched, and a text
    // found just in the echo would not count.
    const std::string text =
        c.exit_status == 0 ? result.out + result.summary : result.reason;
    for (const std::string& told : c.told) {
      // This looks for the text anywhere, without regard to order or to how often it occurs. A row
      // that must prove that lines follow each other, like the one with routes and rate limits,
      // puts them into one string with their newlines.
      EXPECT_NE(text.find(told), std::string::npos) << told << "\n" << text;
    }
    // The echo comes first, whether the configuration is good or not.
    EXPECT_EQ(result.out.rfind("READING HOPSTONE.INI FILE\n", 0), 0u);
  }
}

// A failure thrown while the text is being read must not leave the check as an exception. It has
// to come back as status 1, with the reason naming module INIF instead of the CALL or COMM that
// the faulty settings above give.
TEST(CheckTest, AFileThatCannotBeReadIsTheReadingStagesFault) {
  // The return type is written out because the body just throws: without it the lambda would be
  // deduced to return void and could not serve as a source of text.
  CheckResult result = CheckConfiguration(
      []() -> std::string {
        throw Failure(kFileNotFound, "cannot open /etc/none.ini");
      },
      "/etc/none.ini", "/dev/ttyS0", "/dev/ttyS1");
  EXPECT_EQ(result.exit_status, 1);
  // The whole reason is compared here, so its layout is fixed too: the module, then the code with
  // its name, then the thrown message, with no newline at the end. kFileNotFound shows up as 53.
  EXPECT_EQ(result.reason,
            "Module Id: INIF\nError Number: 53 (File NOT found)\n"
            "cannot open /etc/none.ini");
}

struct ExplainCase {
  const char* what;
  // Added after kStation, so it can both add keys and override those already there.
  std::string more_config;
  // Seconds that pass from one frame line to the next. A step of 31 outlasts HOLD 30 by itself;
  // with a step of 1, the line "pause 29" brings the gap to 29 + 1 = 30, and the second copy is
  // repeated again.
  double step;
  std::string frames;
  std::string explained;
};

// A station that the check finds nothing to say about, 6 lines.
constexpr char kClean[] =
    "MYCALL DEMO-1\n"
    "MYALIAS WIDE1-1\n"
    "HOLD 30\n"
    "B 1800\n"
    "COMPORTA 1\n"
    "PORTA 2\n";

struct LintCase {
  // An empty list claims that the check has nothing to say, so those rows guard against false
  // warnings.
  std::string config;
  // Every warning, exactly, in order.
  std::vector<std::string> warnings;
};

// The check warns of each mistake with the file's line: the faulty files
// here each hold the clean station and one kind of mistake.
TEST(CheckTest, WarnsOfEachMistakeWithItsLine) {
  const std::string clean = kClean;
  const std::vector<LintCase> cases = {
      {clean, {}},
      // Comments by the file's rules say nothing.
      {"# the station\n; more\n\n comment\nNOBLANK\n" + clean, {}},
      {clean + "HOLDX 30\n",
       {"s.ini:7: \"HOLDX\" is no key: the line sets nothing (HOLD?)"}},
      {clean + "mycal N0CALL-1\nNOKEY here\n",
       {"s.ini:7: \"MYCAL\" is no key: the line sets nothing (MYCALL?)",
        "s.ini:8: \"NOKEY\" is no key: the line sets nothing"}},
      {clean + "HOLD 60\nhold 90\n",
       {"s.ini:3: HOLD is given again in line 7, which wins",
        "s.ini:7: HOLD is given again in line 8, which wins"}},
      {"MYCALL DEMO-99\n" + clean.substr(clean.find('\n') + 1),
       {"s.ini:1: MYCALL \"DEMO-99\" goes on the air as DEMO-3"}},
      {"MYCALL DEMOCALLX\n" + clean.substr(clean.find('\n') + 1),
       {"s.ini:1: MYCALL \"DEMOCALLX\" goes on the air as DEMOCA"}},
      {clean + "MYALIAS2 RELAY-17\n",
       {"s.ini:7: MYALIAS2 \"RELAY-17\" goes on the air as RELAY-1"}},
      {clean + "BP WIDE1-1,WIDE2-1X\n",
       {"s.ini:7: BP \"WIDE1-1,WIDE2-1X\" goes on the air as WIDE1-1,WIDE2-1"}},
      // An SSID 0, lower case and blanks around change nothing on the air.
      {clean + "BP wide1-0 , WIDE2-1\nMYALIAS3 relay-0\n", {}},
      {"MYCALL N0CALL-10\n" + clean.substr(clean.find('\n') + 1),
       {"s.ini:1: MYCALL N0CALL-10 is a placeholder, no station's call: give "
        "your own"}},
      {"MYCALL NOCALL\n" + clean.substr(clean.find('\n') + 1),
       {"s.ini:1: MYCALL NOCALL is a placeholder, no station's call: give "
        "your own"}},
      {clean.substr(clean.find('\n') + 1),
       {"s.ini: MYCALL is not set: the station would go on the air as "
        "NOCLUE-10, which is no station's call"}},
      {"MYCALL \n" + clean.substr(clean.find('\n') + 1),
       {"s.ini:1: MYCALL is empty: the station would send from a blank call"}},
      {clean + "HOLD 0\nB\nB \n",
       {"s.ini:3: HOLD is given again in line 7, which wins",
        "s.ini:4: B is given again in line 9, which wins",
        "s.ini:7: HOLD is 0: no duplicate check: every copy of a packet heard "
        "again is repeated again",
        "s.ini:9: B is empty: the station never identifies itself"}},
      {"MYCALL DEMO-1\nCOMPORTA 1\nPORTA 2\n",
       {"s.ini: HOLD is not set: no duplicate check: every copy of a packet "
        "heard again is repeated again",
        "s.ini: B is not set: the station never identifies itself"}},
      {clean + "VISCOUS 5\n",
       {"s.ini:7: VISCOUS without DIRECTONLY ON: a fill-in station holds only "
        "what it hears directly; without it, frames that other stations have "
        "repeated are held and repeated once more"}},
      {clean + "VISCOUS 5\nDIRECTONLY ON\n", {}},
      {clean + "MAXHOPS 2\n",
       {"s.ini:7: MAXHOPS without UIFLOOD or UITRACE does nothing: it limits "
        "the requests of the flood and trace aliases"}},
      {clean + "MAXHOPS 2\nUITRACE WIDE\n", {}},
      {clean + "UIFLOOD WIDE-3\n", {}},
      // A fault is still told; the text's own warnings come with it.
      {clean + "HOLDX 1\nMAXHOPS 9\n",
       {"s.ini:7: \"HOLDX\" is no key: the line sets nothing (HOLD?)"}},
  };
  for (const LintCase& c : cases) {
    SCOPED_TRACE(c.config);
    // The last argument stands in for the look at the devices and reports no trouble. Without it,
    // the result could depend on which serial devices the machine running the test has.
    CheckResult result = CheckConfiguration(
        [&] { return c.config; }, "s.ini", "/dev/ttyUSB9", "/dev/ttyUSB8",
        [](const std::string&) { return std::string(); });
    // The full list is compared, so an extra warning fails as well as a missing one. In the last
    // row the fault of MAXHOPS 9 must stay out of the list, while the warning about HOLDX from the
    // same text is kept.
    EXPECT_EQ(result.warnings, c.warnings);
  }
}

// The devices of the ports in use are looked at; a TCP address and a port
// not in use are not.
TEST(CheckTest, WarnsOfTheDeviceOfAPortInUse) {
  std::vector<std::string> asked;
  // This notes each device it is asked about and always reports trouble, so a port that is looked
  // at shows up twice: in the list and as a warning.
  auto device_check = [&](const std::string& device) {
    asked.push_back(device);
    return std::string("does not exist");
  };
  // Port B is put into use as well, so its TCP address is passed over for being an address and not
  // for being unused.
  const std::string two_ports = std::string(kClean) + "COMPORTB 2\nPORTB 2\n";
  EXPECT_EQ(
      CheckConfiguration([&] { return two_ports; }, "s.ini", "/dev/ttyUSB9",
                         "tcp:localhost:8001", device_check)
          .warnings,
      std::vector<std::string>{"--com1 /dev/ttyUSB9: does not exist"});
  EXPECT_EQ(asked, std::vector<std::string>{"/dev/ttyUSB9"});
  // The callback goes on adding to the same list, so the first run's entry has to go before the
  // second run is judged.
  asked.clear();
  // Here the second device is a real path, but kClean sets up no port B, so it must not be asked
  // about. The clean text gives no warnings of its own, which makes the single one that of the
  // first device.
  EXPECT_EQ(CheckConfiguration([&] { return std::string(kClean); }, "s.ini",
                               "/dev/ttyUSB9", "/dev/ttyUSB8", device_check)
                .warnings.size(),
            1u);
  EXPECT_EQ(asked, std::vector<std::string>{"/dev/ttyUSB9"});
}

TEST(ExplainTest, TellsWhatGoesOutAndWhyOverTime) {
  const std::vector<ExplainCase> cases = {
      {"the hold time runs out between two copies", "", 31,
       "A>APRS,WIDE2-2:>x\nA>APRS,WIDE2-2:>x\n",
       "line 1: A>APRS,WIDE2-2/0:>x\n"
       "  OUTA A>APRS,DEMO-1*,WIDE2-1/0:>x\n"
       "  by the flood alias WIDE2-2, one hop counted down, the own call in "
       "place of the previous repeater\n"
       "line 2: A>APRS,WIDE2-2/0:>x\n"
       "  OUTA A>APRS,DEMO-1*,WIDE2-1/0:>x\n"
       "  by the flood alias WIDE2-2, one hop counted down, the own call in "
       "place of the previous repeater\n"},
      {"a pause line adds to the step", "", 1,
       "A>APRS,RELAY:>x\n# a comment\npause 29\nA>APRS,RELAY:>x\n",
       "line 1: A>APRS,RELAY/0:>x\n"
       "  OUTA A>APRS,DEMO-1*/0:>x\n"
       "  by the own alias RELAY, replaced by the own call\n"
       "line 4: A>APRS,RELAY/0:>x\n"
       "  OUTA A>APRS,DEMO-1*/0:>x\n"
       "  by the own alias RELAY, replaced by the own call\n"},
      {"held, then sent", "VISCOUS 5\n", 1, "A>APRS,WIDE1-1:>x\n",
       "line 1: A>APRS,WIDE1-1/0:>x\n"
       "  held for VISCOUS 5 s, then sent unless another station repeats "
       "it; by the flood alias WIDE1-1, one hop counted down, the own call "
       "in place of the previous repeater\n"
       "line 1, held 5 s: sent now\n"
       "  OUTA A>APRS,DEMO-1*,WIDE1/0:>x\n"},
      {"held, then repeated by another station", "VISCOUS 5\n", 1,
       "A>APRS,WIDE1-1:>x\nA>APRS,DIGIB*:>x\n",
       "line 1: A>APRS,WIDE1-1/0:>x\n"
       "  held for VISCOUS 5 s, then sent unless another station repeats "
       "it; by the flood alias WIDE1-1, one hop counted down, the own call "
       "in place of the previous repeater\n"
       "line 2: A>APRS,DIGIB*/0:>x\n"
       "  console: HELD FRAME DROPPED, REPEATED BY DIGIB\n"
       "  nothing: another station has repeated it, so the frame held from "
       "line 1 is dropped and this copy too\n"},
      // SSID 0: no hop is left to count down; the own call replaces the
      // alias under either rule.
      {"a flood alias with no hop left", "", 1, "A>APRS,WIDE1-0:>x\n",
       "line 1: A>APRS,WIDE1/0:>x\n"
       "  OUTA A>APRS,DEMO-1*/0:>x\n"
       "  by the flood alias WIDE1, no hop left to count down, replaced by "
       "the own call\n"},
      {"a trace alias with no hop left", "", 1, "A>APRS,TRACE2:>x\n",
       "line 1: A>APRS,TRACE2/0:>x\n"
       "  OUTA A>APRS,DEMO-1*/0:>x\n"
       "  by the trace alias TRACE2, no hop left to count down, replaced by "
       "the own call\n"},
      {"direct only", "DIRECTONLY ON\n", 1, "A>APRS,DIGIA*,WIDE2-1:>x\n",
       "line 1: A>APRS,DIGIA*,WIDE2-1/0:>x\n"
       "  nothing: refused by DIRECTONLY, another station has repeated it\n"},
      {"a terminal on port A", "PORTA TNC\n", 1, "A>APRS,RELAY:>x\n",
       "line 1: A>APRS,RELAY/0:>x\n"
       "  SERA A>APRS,DEMO-1*/0:>x\n"
       "  by the own alias RELAY, replaced by the own call\n"},
      {"a line that is no frame", "", 1, "A>APRS\n",
       "line 1: no ':' before the information\n"},
      // 1 command byte, 14 address bytes, 7 for each digipeater, 03 F0.
      {"a frame too long to be heard", "", 1,
       "A>APRS,RELAY:" + std::string(1024 - 24, 'x') + "\n",
       "line 1: A>APRS,RELAY/0:" + std::string(1024 - 24, 'x') +
           "\n  nothing: not heard, 1024 bytes between the FENDs, more than "
           "the 1023 a frame may have\n"},
      {"a repeat too long, under the viscous delay", "VISCOUS 5\n", 1,
       "A>APRS,TRACE2-2:" + std::string(1023 - 24, 'x') + "\n",
       "line 1: A>APRS,TRACE2-2/0:" + std::string(1023 - 24, 'x') +
           "\n  nothing: refused, repeated it would have 1030 bytes between "
           "the FENDs, more than 1023\n"},
      {"a line longer than any frame line", "", 1,
       std::string(9000, 'x') + "\nA>APRS,RELAY:>x\n",
       "line 1: longer than 8192 bytes, skipped\n"
       "line 2: A>APRS,RELAY/0:>x\n"
       "  OUTA A>APRS,DEMO-1*/0:>x\n"
       "  by the own alias RELAY, replaced by the own call\n"},
      {"channels: where each frame goes, with which call", kChannels, 1,
       "A>APRS,RELAY:>x\nB>APRS,WIDE2-2/1:>y\nDEMO-2>APRS,WIDE1-1:>z\n",
       "line 1: A>APRS,RELAY/0:>x\n"
       "  OUTA A>APRS,DEMO-1*/0:>x\n"
       "  OUTA A>APRS,DEMO-2*/1:>x\n"
       "  by the own alias RELAY, replaced by the own call\n"
       "  on A/0 as DEMO-1, A/1 as DEMO-2\n"
       "line 2: B>APRS,WIDE2-2/1:>y\n"
       "  console: RATE LIMITED ON A/1 B>APRS,DEMO-2*,WIDE2-1/1:>y\n"
       "  nothing: refused by a rate limit\n"
       "line 3: DEMO-2>APRS,WIDE1-1/0:>z\n"
       "  nothing: its source is one of the station's calls, heard back\n"},
      {"an iGate: gated, and not", "IGSERVER h\nIGPASS 1\nIGRX A/0\n", 1,
       "A>APRS,RELAY:>x\nB>APRS,TCPIP*:>y\nC>APRS/1:>z\n",
       "line 1: A>APRS,RELAY/0:>x\n"
       "  OUTA A>APRS,DEMO-1*/0:>x\n"
       "  by the own alias RELAY, replaced by the own call\n"
       "  iGate: uploaded as A>APRS,RELAY,qAO,DEMO-1:>x\n"
       "line 2: B>APRS,TCPIP*/0:>y\n"
       "  nothing: already repeated by every digipeater of its path\n"
       "  iGate: not gated, a digipeater is TCPIP, TCPXX, NOGATE, RFONLY or a "
       "q construct\n"
       "line 3: C>APRS/1:>z\n"
       "  nothing: not for this station (no digipeater path)\n"
       "  iGate: not gated, A/1 is not in IGRX\n"},
  };
  for (const ExplainCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh station, because remembered packets, held frames and used-up rate
    // limits would otherwise carry over and change what the next case is told.
    OffAirStation station("/dev/ttyS0", "/dev/ttyS1");
    // A configuration that doesn't start ends the whole test here, and the cases after it don't
    // run.
    ASSERT_TRUE(
        station.StartUp(std::string(kStation) + c.more_config, "station.ini"));
    // The comparison covers the full text, blanks and newlines included. Time also has to run on
    // after the last line: in the case "held, then sent" a single frame comes in, yet the output
    // must tell that it was sent 5 s later.
    EXPECT_EQ(ExplainTraffic(station, c.frames, c.step), c.explained);
  }
}

// Input may arrive in blocks that don't match its lines, so this feeds the explainer directly and
// watches how much it keeps between calls.
TEST(ExplainTest, ALineWithoutEndIsKeptNoFurtherThanTheLongestLine) {
  OffAirStation station("/dev/ttyS0", "/dev/ttyS1");
  ASSERT_TRUE(station.StartUp(kStation, "station.ini"));
  Explainer explainer(station, 1);
  // One block is 1,048,576 bytes with no newline, far above the longest line, and the 20 blocks
  // below all belong to the same line.
  const std::string block(1 << 20, 'x');
  std::string out;
  for (int i = 0; i < 20; ++i) {
    explainer.Feed(block, out);
    // Checked after every block and not just at the end, so a buffer that grows for a while and is
    // then emptied would be noticed too.
    EXPECT_LE(explainer.buffered(), Explainer::kMaxLineBytes);
  }
  // The newline ends the overlong line, and reading has to pick up again with the next byte. The
  // second line is left without a newline on purpose, so that it is up to Finish to complete it.
  explainer.Feed("\r\nA>APRS,RELAY:>x", out);
  explainer.Finish(out);
  EXPECT_EQ(out,
            "line 1: longer than 8192 bytes, skipped\n"
            "line 2: A>APRS,RELAY/0:>x\n"
            "  OUTA A>APRS,DEMO-1*/0:>x\n"
            "  by the own alias RELAY, replaced by the own call\n");
}

}  // namespace
}  // namespace hopstone
