// SPDX-License-Identifier: GPL-2.0-or-later
#include "serial/ports.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fakes.h"

namespace hopstone {
namespace {

// Opens fake channels and records what was asked for.
class FakeOpener : public PortOpener {
 public:
  // The request is recorded first, then a channel is made that `channels` owns. The returned
  // pointer stays good while the vector grows, because the vector moves the unique_ptr and not the
  // channel, but it must not outlive the opener.
  ByteChannel* Open(int com_number, int baud) override {
    opened.push_back({com_number, baud});
    channels.push_back(std::make_unique<FakeChannel>());
    return channels.back().get();
  }
  void CloseAll() noexcept override { closed = true; }
  // With `without_speed` at 0, serial ports 1 and 2 both use their speed setting.
  bool UsesSpeed(int com_number) const override {
    return com_number != without_speed;
  }

  struct Request {
    int com_number;
    int baud;
  };
  std::vector<Request> opened;
  std::vector<std::unique_ptr<FakeChannel>> channels;
  bool closed = false;
  // The serial port that is a TNC over TCP, or 0.
  int without_speed = 0;
};

class OpenPortsTest : public testing::Test {
 protected:
  void Set(int slot, const std::string& value) {
    state_.config.SetValue(slot, value);
  }
  // The cast holds because the ports are filled from FakeOpener, which makes nothing but
  // FakeChannel. Call it after OpenPorts has opened that port: the pointer is dereferenced
  // unchecked.
  FakeChannel& Channel(int port) {
    return *static_cast<FakeChannel*>(state_.ports[port]);
  }

  State state_;
  FakeConsole console_;
  FakeOpener opener_;
  void SetUp() override { state_.console = &console_; }
};

// Three KISS commands, 1 to 3 (transmit delay, persistence, slot time), each between its own FENDs
// and followed by a carriage return. Delay 32 hex is 50 units of 10 ms, so 500 ms.
const std::string kParameters =
    Hex("C0 01 32 C0 0D C0 02 3F C0 0D C0 03 0A C0 0D");

// Port B is left unset, which gives a console line and kNotOpen but still counts as success.
TEST_F(OpenPortsTest, KissPortAInSinglePortMode) {
  Set(kComPortA, "1");
  Set(kBaudA, "9600");
  Set(kPortAMask, "2");
  ASSERT_EQ(OpenPorts(state_, opener_), OpenPortsResult::kOpened);
  ASSERT_EQ(opener_.opened.size(), 1u);
  EXPECT_EQ(opener_.opened[0].com_number, 1);
  EXPECT_EQ(opener_.opened[0].baud, 9600);
  EXPECT_EQ(state_.port_mode[kPortA], kKissMode);
  EXPECT_EQ(state_.port_mode[kPortB], kNotOpen);
  EXPECT_EQ(Channel(kPortA).written, kParameters);
  EXPECT_EQ(console_.lines,
            (std::vector<std::string>{
                "COMPORT 1 OPENED FOR KISS MODE",
                "Port B not defined... Single Port Mode active."}));
}

// The mask must be exactly "TNC" for TNC mode: "TNC2" opens port B in KISS mode.
TEST_F(OpenPortsTest, TncPortAAndKissPortBOnSwappedSerialPorts) {
  Set(kComPortA, "2");
  Set(kPortAMask, "TNC");
  Set(kComPortB, "1");
  Set(kPortBMask, "TNC2");
  ASSERT_EQ(OpenPorts(state_, opener_), OpenPortsResult::kOpened);
  // Requests come in the order port A, port B, whatever the serial port numbers are.
  EXPECT_EQ(opener_.opened[0].com_number, 2);
  EXPECT_EQ(opener_.opened[0].baud, 300);  // an empty speed opens at 300
  EXPECT_EQ(opener_.opened[1].com_number, 1);
  EXPECT_EQ(state_.port_mode[kPortA], kTncMode);
  EXPECT_EQ(state_.port_mode[kPortB], kKissMode);
  EXPECT_EQ(Channel(kPortA).written, "");  // no parameters, no greeting
  EXPECT_EQ(Channel(kPortB).written, kParameters);
  EXPECT_EQ(console_.lines,
            (std::vector<std::string>{"COMPORT 2 OPENED FOR TNC MODE",
                                      "COMPORT 1 OPENED FOR KISS MODE"}));
}

TEST_F(OpenPortsTest, PortADefinedOnlyByExactlyOneOrTwo) {
  for (const char* value : {"", "01", "COM1", "3", " 1", "1 "}) {
    // Each value gets its own state, console and opener, so that lines or requests of one round
    // cannot show up in the next.
    State state;
    FakeConsole console;
    FakeOpener opener;
    state.console = &console;
    state.config.SetValue(kComPortA, value);
    EXPECT_EQ(OpenPorts(state, opener), OpenPortsResult::kPortAMissing)
        << value;
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(console.lines, std::vector<std::string>{
                                 "Port A not defined... aborting program."});
  }
}

TEST_F(OpenPortsTest, PortBOnThePortOfPortAIsAlreadyOpen) {
  Set(kComPortA, "1");
  Set(kComPortB, "1");
  // FakeOpener would open the same number twice without complaint, so the failure has to come from
  // OpenPorts comparing the two settings.
  EXPECT_FAILURE(OpenPorts(state_, opener_), 55);
}

TEST_F(OpenPortsTest, TcpTncIgnoresItsSpeedSetting) {
  Set(kComPortA, "1");
  Set(kBaudA, "fast");
  Set(kPortAMask, "2");
  opener_.without_speed = 1;
  ASSERT_EQ(OpenPorts(state_, opener_), OpenPortsResult::kOpened);
  EXPECT_EQ(Channel(kPortA).written, kParameters);
  // The same setting fails once the port uses a speed again, which shows that UsesSpeed decides
  // whether the text is read at all.
  opener_.without_speed = 0;
  EXPECT_FAILURE(OpenPorts(state_, opener_), 64);
}

TEST(PortSpeedTest, TakesTheSupportedSpeeds) {
  EXPECT_EQ(PortSpeed(""), 300);
  EXPECT_EQ(PortSpeed("19200"), 19200);
  EXPECT_EQ(PortSpeed("75"), 75);
  // The whole text must be a supported speed: a trailing letter, a leading blank and a plain
  // number outside the set fail alike, as does one too large for a 32-bit int.
  for (const char* bad :
       {"9600X", "fast", " 9600", "38400", "0", "-300", "99999999999999"}) {
    EXPECT_FAILURE(PortSpeed(bad), 64);
  }
}

}  // namespace
}  // namespace hopstone
