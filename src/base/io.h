// SPDX-License-Identifier: GPL-2.0-or-later
// The small interfaces through which the logic reaches the outside world:
// byte channels (the serial ports) and the opener that makes them, the
// console's monitor output and its painter, the clock, the keyboard and the
// wait for input. Real implementations live in platform/, in-memory fakes in
// the tests.
#ifndef HOPSTONE_BASE_IO_H_
#define HOPSTONE_BASE_IO_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hopstone {

// The KISS sub-ports of a port: the high four bits of a frame's command byte.
inline constexpr int kSubPorts = 16;

// A count for each KISS sub-port.
using SubPortCounts = std::array<uint64_t, kSubPorts>;

// What a port that can drop and come back (a TNC reached over TCP, a serial
// device that is unplugged and plugged in again) has to tell the cycle.
struct LinkNotice {
  enum class Kind {
    kLost,         // the connection dropped; it is tried again
    kBack,         // connected again; `dropped` frames were lost meanwhile
    kNotTaking,    // the peer does not read: whole frames are dropped
    kTakingAgain,  // the peer reads again; `dropped` frames were lost
  };
  Kind kind;
  // "HOST:PORT", or the device's path.
  std::string peer;
  // Why it was lost (kLost).
  std::string reason;
  // Frames that never went out: those waiting when the link was lost and
  // those refused while it was full (kLost), or while it was down (kBack),
  // or while the peer did not read (kTakingAgain).
  uint64_t dropped = 0;
  // How often a lost link is tried again.
  double retry_seconds = 5;
  // A serial device rather than a connection.
  bool device = false;
};

// A serial port: bytes both ways, every byte unchanged.
class ByteChannel {
 public:
  virtual ~ByteChannel() = default;
  // Reads what is waiting, at most `capacity` bytes, without waiting; 0 when
  // nothing is waiting. Throws Failure when the device fails or went away.
  virtual size_t Read(char* buffer, size_t capacity) = 0;
  // Queues all the bytes of one frame or line, or drops them whole when the
  // port's output is full or its link is down; never waits.
  virtual void Write(std::string_view bytes) = 0;
  // Writes one KISS data frame for the sub-port, as Write does; the sub-port
  // is the tag by which the channel counts the frame when it drops it.
  virtual void WriteFrame(std::string_view bytes, int /*sub_port*/) {
    Write(bytes);
  }
  // For a writer that builds a KISS data frame in place: FrameBuffer() is
  // the buffer to append its bytes to, or nullptr when the channel has none
  // (then WriteFrame does it); FrameBuilt then takes what was appended since
  // as one frame for the sub-port, as WriteFrame would have taken it.
  virtual std::string* FrameBuffer() { return nullptr; }
  virtual void FrameBuilt(int /*sub_port*/) {}
  // Sends what Write queued, in one write, without waiting; what the other
  // side does not take yet waits for the next call.
  virtual void Flush() {}
  // Whether a KISS frame is followed by 0D on this port: on a serial line
  // (which a terminal may watch) it is, on a TCP link to a software TNC it is
  // not, since there it would be a byte outside the framing.
  virtual bool EndsKissFramesWithCr() const { return true; }
  // The next thing that happened to the connection, if any. A serial device
  // has nothing to tell: it either works or fails.
  virtual std::optional<LinkNotice> TakeNotice() { return std::nullopt; }
  // Adds the KISS data frames dropped since the last call (refused while the
  // output was full or the link down, or waiting when the link was lost) to
  // `dropped`, by the sub-port they were written for (WriteFrame); returns
  // whether there were any. Other writes (parameter frames, text lines) are
  // not counted here.
  virtual bool TakeDroppedFrames(SubPortCounts& /*dropped*/) { return false; }
};

// The console as the rest of the program prints to it: text at the cursor of
// the monitor region, and text at a fixed place outside it.
class MonitorOutput {
 public:
  virtual ~MonitorOutput() = default;
  // Text at the cursor, without a line end.
  virtual void Print(std::string_view text) = 0;
  // Text at the cursor followed by a line end.
  virtual void PrintLine(std::string_view text) = 0;
  // Text at row/column (counted from 1) outside the monitor region; the cursor
  // returns to its row in the monitor region, and to its column when
  // restore_column is true, else to column 1.
  virtual void WriteOutsideMonitor(int row, int column, std::string_view text,
                                   bool restore_column) = 0;
};

// The time of day.
class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since midnight, with their fraction.
  virtual double SecondsSinceMidnight() = 0;
  // Seconds of a clock that is never set and never steps (the rate limits
  // count on it). A clock whose time of day never steps may give that.
  virtual double MonotonicSeconds() { return SecondsSinceMidnight(); }
};

// The keyboard. A key is one byte for a character key (Enter 0D, Backspace
// 08) or two bytes for an extended key: 00 and the PC scan code (F10 is 00 44).
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key without waiting; empty when no key is waiting.
  virtual std::string ReadKey() = 0;
};

// Opens serial port 1 or 2 at the given speed (8 data bits, no parity, one
// stop bit). Throws Failure when the port cannot be opened. The opener owns
// the channel and closes it in CloseAll.
class PortOpener {
 public:
  virtual ~PortOpener() = default;
  virtual ByteChannel* Open(int com_number, int baud) = 0;
  virtual void CloseAll() noexcept = 0;
  // Whether serial port 1 or 2 has a line speed (a TNC over TCP has none,
  // and its BAUD setting is then not looked at).
  virtual bool UsesSpeed(int /*com_number*/) const { return true; }
};

// A connection to a server that speaks in lines (the iGate's), as the logic
// sees it. Connect starts the name lookup and the connection and returns at
// once; what becomes of them, each line received and the end of the
// connection come as events. Lines go out whole or not at all.
struct LineEvent {
  enum class Kind {
    kConnected,  // `text`: "HOST:PORT" as connected to
    kLine,       // `text`: one line, without its CR LF
    kLost,       // `text`: why the connection (or the try) ended
  };
  Kind kind;
  std::string text;
};

class LineConnection {
 public:
  virtual ~LineConnection() = default;
  // Looks the host up afresh and connects to it; a connection or a try in
  // progress ends first, without an event.
  virtual void Connect(std::string_view host, std::string_view port) = 0;
  // Ends the connection or the try, without an event.
  virtual void Close() = 0;
  // Queues the bytes of one line (CR LF included); false, and nothing
  // queued, when there is no connection or the queue is full.
  virtual bool Send(std::string_view line) = 0;
  // Sends what is queued, without waiting.
  virtual void Flush() {}
  // The next event, if any; never waits.
  virtual std::optional<LineEvent> Take() = 0;
};

// The line outputs of the program (stdout, stderr, the traffic log), as
// STATS tells of the lines they lost.
class LineOutputs {
 public:
  virtual ~LineOutputs() = default;
  // A line for each output that lost lines since the start, saying how many
  // and why; none when nothing was lost.
  virtual std::vector<std::string> LossLines() const = 0;
};

class Screen;

// Shows the screen model to the operator.
class Painter {
 public:
  virtual ~Painter() = default;
  virtual void Paint(const Screen& screen) = 0;
};

// Sleeps until a key or a port byte may be waiting, or the time is up.
class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void Wait(double seconds) = 0;
};

}  // namespace hopstone

#endif  // HOPSTONE_BASE_IO_H_
