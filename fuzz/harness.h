// SPDX-License-Identifier: GPL-2.0-or-later
// What the fuzz targets share: the invariant check that ends a run with a
// clear message, the check of a KISS frame as written, and the program
// itself in a fake world whose serial devices check every KISS frame
// written to them.
#ifndef HOPSTONE_FUZZ_HARNESS_H_
#define HOPSTONE_FUZZ_HARNESS_H_

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/program.h"
#include "base/io.h"
#include "console/layout.h"
#include "console/screen.h"
#include "fake_world.h"
#include "fakes.h"
#include "serial/kiss.h"
#include "station/state.h"

namespace hopstone::fuzz {

// Ends the run: libFuzzer keeps the input that broke the invariant.
[[noreturn]] inline void Broken(std::string_view what,
                                std::string_view bytes = {}) {
  std::fprintf(stderr, "\n*** invariant broken: %.*s\n",
               static_cast<int>(what.size()), what.data());
  if (!bytes.empty()) {
    std::string hex = ToHex(bytes.substr(0, 400));
    std::fprintf(stderr, "*** bytes: %s%s\n", hex.c_str(),
                 bytes.size() > 400 ? " ..." : "");
  }
  std::abort();
}

inline void Require(bool holds, std::string_view what,
                    std::string_view bytes = {}) {
  if (!holds) Broken(what, bytes);
}

// The held form of one frame as written to a KISS port (its escaped bytes,
// then 0D), after checking that it is well-formed: C0, bytes without a bare
// C0 in which every DB is followed by DC or DD, C0, 0D.
inline std::string CheckedKissWrite(std::string_view bytes) {
  Require(bytes.size() >= 3, "a KISS write is shorter than C0 C0 0D", bytes);
  Require(bytes.front() == kFend, "a KISS write does not begin with C0", bytes);
  Require(bytes.back() == '\r', "a KISS write does not end with 0D", bytes);
  Require(bytes[bytes.size() - 2] == kFend,
          "a KISS write does not end with C0 0D", bytes);
  std::string held(1, kFend);
  std::string_view inside = bytes.substr(1, bytes.size() - 3);
  for (size_t i = 0; i < inside.size(); ++i) {
    char c = inside[i];
    Require(c != kFend, "a bare C0 inside a KISS frame", bytes);
    if (c == kFesc) {
      Require(i + 1 < inside.size() &&
                  (inside[i + 1] == kTfend || inside[i + 1] == kTfesc),
              "a DB inside a KISS frame is not followed by DC or DD", bytes);
      held.push_back(inside[++i] == kTfend ? kFend : kFesc);
    } else {
      held.push_back(c);
    }
  }
  held.push_back(kFend);
  return held;
}

// A server connection for the iGate that connects at once, answers every
// login line as verified, hands out the server lines the target queued and
// checks every line sent: whole, ended by CR LF, with no other CR or LF,
// at most 512 bytes.
class ScriptedLink : public LineConnection {
 public:
  void Connect(std::string_view, std::string_view) override {
    events_.clear();
    open_ = true;
    events_.push_back({LineEvent::Kind::kConnected, "fuzz:14580"});
  }
  void Close() override {
    open_ = false;
    events_.clear();
  }
  bool Send(std::string_view line) override {
    Require(line.size() >= 2 && line.size() <= 512 && line.ends_with("\r\n") &&
                line.substr(0, line.size() - 2).find_first_of("\r\n") ==
                    std::string_view::npos,
            "a line to the server is not one line of at most 510 bytes", line);
    if (!open_) return false;
    if (line.starts_with("user ")) {
      std::string_view login = line.substr(5);
      login = login.substr(0, login.find(' '));
      events_.push_back({LineEvent::Kind::kLine,
                         "# logresp " + std::string(login) + " verified"});
    } else {
      ++uploaded;
    }
    return true;
  }
  std::optional<LineEvent> Take() override {
    if (events_.empty() && open_ && !lines.empty()) {
      events_.push_back({LineEvent::Kind::kLine, std::move(lines.front())});
      lines.pop_front();
    }
    if (events_.empty()) return std::nullopt;
    LineEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

  // The server's lines still to come.
  std::deque<std::string> lines;
  size_t uploaded = 0;

 private:
  bool open_ = false;
  std::deque<LineEvent> events_;
};

// The program itself in a fake world (fake_world.h): its clock, keys,
// ports, painter and waiter, with HOPSTONE.INI from the input. Every write
// to a port while it serves in KISS mode is checked as one KISS frame, and
// its held form goes to `on_kiss_frame`; every monitor line goes to
// `on_line` (and, with HOPSTONE_FUZZ_SHOW set in the environment, to stderr,
// to see what an input does). The waiter lets no time pass: the target moves
// the clock itself.
class FuzzedProgram {
 public:
  // `clock`, when given, takes the place of the world's clock.
  FuzzedProgram(std::string config, double seconds_since_midnight,
                Clock* clock = nullptr) {
    world_.config = std::move(config);
    world_.clock.now = seconds_since_midnight;
    world_.waiter.time_passes = false;
    ProgramIo io = world_.Io();
    if (clock != nullptr) io.clock = clock;
    io.igate_link = &link_;
    io.monitor_line = [this](std::string_view line, bool) {
      if (show_) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()),
                     line.data());
      }
      if (on_line) on_line(line);
    };
    for (FakeChannel* channel : {&world_.com1, &world_.com2}) {
      channel->on_write = [this, channel](std::string_view bytes) {
        CheckWrite(*channel, bytes);
      };
    }
    program_.emplace(io);
  }
  FuzzedProgram(const FuzzedProgram&) = delete;
  FuzzedProgram& operator=(const FuzzedProgram&) = delete;

  Program& program() { return *program_; }
  const State& state() const { return program_->state(); }
  const Screen& screen() const { return program_->screen(); }
  FakeWorld& world() { return world_; }
  ScriptedLink& link() { return link_; }
  // The fake device behind port A or port B, or none when it is not open.
  FakeChannel* Device(int port) {
    ByteChannel* channel = state().ports[static_cast<size_t>(port)];
    if (channel == &world_.com1) return &world_.com1;
    if (channel == &world_.com2) return &world_.com2;
    return nullptr;
  }

  std::function<void(const std::string& held)> on_kiss_frame;
  std::function<void(std::string_view line)> on_line;

 private:
  void CheckWrite(const FakeChannel& channel, std::string_view bytes) {
    for (int port : {kPortA, kPortB}) {
      if (state().ports[static_cast<size_t>(port)] != &channel ||
          state().port_mode[static_cast<size_t>(port)] != kKissMode)
        continue;
      std::string held = CheckedKissWrite(bytes);
      if (on_kiss_frame) on_kiss_frame(held);
    }
  }

  FakeWorld world_;
  ScriptedLink link_;
  std::optional<Program> program_;
  const bool show_ = std::getenv("HOPSTONE_FUZZ_SHOW") != nullptr;
};

// The number of digipeater addresses of a held frame, walking the address
// field from byte 17 to the address with the extension bit; -1 when the walk
// runs off the frame.
inline int DigipeaterCount(std::string_view frame) {
  int count = 0;
  for (size_t q = 16; q + 7 <= frame.size(); q += 7) {
    ++count;
    if (static_cast<unsigned char>(frame[q + 6]) & 0x01) return count;
  }
  return -1;
}

// The screen's cursor lies inside its scrolling region.
inline void RequireCursorInRegion(const Screen& screen) {
  Require(screen.CursorRow() >= screen.RegionTop() &&
              screen.CursorRow() <= screen.RegionBottom(),
          "the cursor left the scrolling region");
  Require(screen.CursorColumn() >= 1 && screen.CursorColumn() <= kScreenColumns,
          "the cursor left the screen's columns");
}

}  // namespace hopstone::fuzz

#endif  // HOPSTONE_FUZZ_HARNESS_H_
