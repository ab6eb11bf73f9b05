// SPDX-License-Identifier: GPL-2.0-or-later
// The connection to the server against the fake APRS-IS server on loopback:
// connecting by address and by name, lines both ways, a server that drops
// the connection, refuses it, never answers it, stops reading, and a name
// server that never answers. Every call returns at once; the tests wait for
// what they expect with a deadline.
#include "platform/server_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "fake_aprs_server.h"

namespace hopstone {
namespace {

using std::chrono::milliseconds;

// Takes events, pumping the server meanwhile, until one comes or the
// deadline passes.
std::optional<LineEvent> NextEvent(
    ServerConnection& connection, FakeAprsServer* server,
    milliseconds deadline = milliseconds(20000)) {
  // Each turn runs the server, then asks the connection, and only then sleeps, so an event that is
  // already waiting comes back without delay. An empty result means the deadline passed, which
  // some tests expect.
  std::optional<LineEvent> event;
  auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    // Tests in which no fake server takes part, or in which it is already gone, pass null.
    if (server != nullptr) server->Pump();
    event = connection.Take();
    if (event) return event;
    // The list is built afresh on each turn, so poll watches what the connection asks for now. The
    // wait is capped at 10 ms because the server needs its Pump even when none of these
    // descriptors stirs.
    std::vector<pollfd> fds;
    connection.AddPollFds(fds);
    ::poll(fds.data(), fds.size(), 10);
  }
  return std::nullopt;
}

// Unlike NextEvent this touches neither server nor connection, so the condition itself must do
// whatever work moves things on. It is tested before the clock, so one that already holds succeeds
// at once.
bool WaitUntil(const std::function<bool()>& condition) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ::poll(nullptr, 0, 10);
  }
  return true;
}

TEST(ServerConnectionTest, ConnectsAndCarriesLinesBothWays) {
  FakeAprsServer server;
  ServerConnection connection;
  connection.Connect("127.0.0.1", std::to_string(server.port()));
  std::optional<LineEvent> event = NextEvent(connection, &server);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->kind, LineEvent::Kind::kConnected);
  // For a connected event the text names the server reached, not a line received.
  EXPECT_EQ(event->text, server.Address());
  ASSERT_TRUE(connection.Send("user N0DIG pass 1 vers HOPSTONE 11.5\r\n"));
  // WaitForLogin is not given the connection, so the login line has to be pushed out before the
  // wait begins.
  connection.Flush();
  ASSERT_TRUE(server.WaitForLogin());
  EXPECT_TRUE(server.login_well_formed());
  event = NextEvent(connection, &server);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->text, "# fake server 1.0");
  event = NextEvent(connection, &server);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->kind, LineEvent::Kind::kLine);
  EXPECT_EQ(event->text, "# logresp N0DIG verified, server T2FAKE");
  // A line may end with LF alone, and carry any byte but LF.
  server.SendRaw(std::string("K1XYZ>APRS::N0DIG    :a\x00\xFF\n", 26));
  event = NextEvent(connection, &server);
  ASSERT_TRUE(event);
  // The length is given because a plain literal would end at the zero byte. There are 23
  // characters up to the "a", and 0x00 and 0xFF make 25; the LF sent as the 26th is taken off.
  EXPECT_EQ(event->text, std::string("K1XYZ>APRS::N0DIG    :a\x00\xFF", 25));
}

TEST(ServerConnectionTest, LooksTheNameUp) {
  FakeAprsServer server;
  ServerConnection connection;
  connection.Connect("localhost", std::to_string(server.port()));
  std::optional<LineEvent> event = NextEvent(connection, &server);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->kind, LineEvent::Kind::kConnected) << event->text;
  // The text keeps the name as it was given to Connect, not the address it resolved to.
  EXPECT_EQ(event->text, "localhost:" + std::to_string(server.port()));
}

TEST(ServerConnectionTest, DroppedByTheServer) {
  FakeAprsServer server;
  ServerConnection connection;
  connection.Connect("127.0.0.1", std::to_string(server.port()));
  ASSERT_TRUE(NextEvent(connection, &server));
  // The client can see the connection made before the server has accepted it, so Drop must wait
  // until the server has a connection to close.
  ASSERT_TRUE(server.WaitFor([&] { return server.connected(); }));
  server.Drop();
  std::optional<LineEvent> event;
  // Lines sent before the drop may still be delivered first; they are skipped. A missed deadline
  // also ends the loop, and the assertion after it catches that.
  do {
    event = NextEvent(connection, &server);
  } while (event && event->kind == LineEvent::Kind::kLine);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->kind, LineEvent::Kind::kLost);
  EXPECT_EQ(event->text, "closed by the server");
  // Once the loss has been reported, Send refuses a line rather than queueing it for a later
  // connection.
  EXPECT_FALSE(connection.Send("x\r\n"));
}

TEST(ServerConnectionTest, RefusedConnection) {
  int port;
  {
    // The server lives only long enough to be given a port; leaving the block closes it, so the
    // port is one where nothing listens.
    FakeAprsServer gone;
    port = gone.port();
  }
  ServerConnection connection;
  connection.Connect("127.0.0.1", std::to_string(port));
  std::optional<LineEvent> event = NextEvent(connection, nullptr);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->kind, LineEvent::Kind::kLost);
  // The reason names host, port and the system's error text, so a refusal can be told from a drop.
  EXPECT_EQ(event->text, "cannot connect to 127.0.0.1:" + std::to_string(port) +
                             ": Connection refused");
}

TEST(ServerConnectionTest, ConnectNeverAnsweredWaitsForNothing) {
  UnansweringListener listener;
  ServerConnection connection;
  connection.Connect("127.0.0.1", std::to_string(listener.port()));
  // Nothing comes, and every call has come back meanwhile.
  EXPECT_FALSE(NextEvent(connection, nullptr, milliseconds(300)));
  connection.Close();
  // Closing on one's own account is not reported as a loss: no event is left behind.
  EXPECT_FALSE(connection.Take());
}

// A round-robin name whose first server has gone silent: the next address
// is tried while the iGate's try still runs.
TEST(ServerConnectionTest, AddressThatNeverAnswersGivesWayToTheNext) {
  FakeAprsServer server;
  // INADDR_LOOPBACK + 1 is 127.0.0.2. Both listeners need the same port because Connect takes one
  // port for every address of the name.
  UnansweringListener gone(INADDR_LOOPBACK + 1, server.port());
  AnsweringNameServer name_server({"127.0.0.2", "127.0.0.1"});
  // With 0.2 seconds for an address, the silent one is given up long before the 5-second deadline
  // below.
  ServerConnection connection(name_server.Address(),
                              /*address_seconds=*/0.2);
  connection.Connect("rotate.example.invalid", std::to_string(server.port()));
  std::optional<LineEvent> event =
      NextEvent(connection, &server, milliseconds(5000));
  ASSERT_TRUE(event);
  EXPECT_EQ(event->kind, LineEvent::Kind::kConnected) << event->text;
  // Trying two addresses must still leave the live server with a single connection.
  EXPECT_EQ(server.connections(), 1);
}

TEST(ServerConnectionTest, LookupThatNeverEndsWaitsForNothing) {
  SilentNameServer name_server;
  ServerConnection connection(name_server.Address());
  connection.Connect("igate.example.invalid", "14580");
  EXPECT_TRUE(connection.resolving());
  // Take is called inside the condition because WaitUntil does not drive the connection. Waiting
  // for a query proves that the lookup is really under way before the silence is tested.
  ASSERT_TRUE(WaitUntil([&] {
    connection.Take();
    return name_server.Queries() > 0;
  }));
  EXPECT_FALSE(NextEvent(connection, nullptr, milliseconds(200)));
  EXPECT_TRUE(connection.resolving());
  // Giving up ends the lookup; the next try starts afresh.
  connection.Close();
  EXPECT_FALSE(connection.resolving());
  EXPECT_FALSE(connection.Take());
  FakeAprsServer server;
  // The same object is used again after Close. A numeric address connects even though the name
  // server stays silent.
  connection.Connect("127.0.0.1", std::to_string(server.port()));
  std::optional<LineEvent> event = NextEvent(connection, &server);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->kind, LineEvent::Kind::kConnected);
}

TEST(ServerConnectionTest, OverlongLineIsDroppedAndTheNextComes) {
  FakeAprsServer server;
  ServerConnection connection;
  connection.Connect("127.0.0.1", std::to_string(server.port()));
  ASSERT_TRUE(NextEvent(connection, &server));
  ASSERT_TRUE(server.WaitFor([&] { return server.connected(); }));
  // The greeting is taken off first, so that the next event can only stem from the two sends
  // below.
  ASSERT_EQ(NextEvent(connection, &server)->text, "# fake server 1.0");
  server.SendRaw(std::string(ServerConnection::kMaxLine + 1, 'x') + "\r\n");
  server.Send("after");
  std::optional<LineEvent> event = NextEvent(connection, &server);
  ASSERT_TRUE(event);
  // Neither the overlong line nor a remainder of it shows up as an event, and the connection
  // survives it.
  EXPECT_EQ(event->text, "after");
}

TEST(ServerConnectionTest, ServerThatStopsReadingCostsWholeLines) {
  // A small receive buffer and a server that does not read make the connection back up after
  // little data.
  FakeAprsServer server(/*receive_buffer=*/4096);
  server.reading = false;
  ServerConnection connection;
  connection.Connect("127.0.0.1", std::to_string(server.port()));
  ASSERT_TRUE(NextEvent(connection, &server));
  const std::string line = std::string(99, 'x') + "\r\n";
  int refused = 0;
  // Each line is 101 bytes, so the bound allows about 10 MB before giving up. The loop stops at
  // the first refusal.
  for (int i = 0; i < 100000 && refused == 0; ++i) {
    if (!connection.Send(line)) ++refused;
    // Flushing after each line lets the system take what it can, so the queue grows only once the
    // server's side is full.
    connection.Flush();
  }
  EXPECT_EQ(refused, 1);
  // A line that does not fit is refused by Send, so the queue stays within its limit.
  EXPECT_LE(connection.queued(), ServerConnection::kMaxQueued);
}

}  // namespace
}  // namespace hopstone
