// SPDX-License-Identifier: GPL-2.0-or-later
// One program under soak: build/hopstone in a private tmux server with two
// pty ports, and the driver's model of what it must send back. Every frame
// that should be repeated is expected once on every KISS port; a duplicate
// within the hold time must never come back, one after it must come back
// once; everything malformed or not for this station must leave no frame.
// A terminal on a TNC-mode port must get every typed byte echoed, and the
// monitor line of every frame received or sent, each exactly once.
#ifndef HOPSTONE_TOOLS_SOAK_STATION_H_
#define HOPSTONE_TOOLS_SOAK_STATION_H_

#include <poll.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tools/soak/frames.h"
#include "tools/soak/link.h"

namespace hopstone::e2e {
class Hopstone;
}

namespace hopstone::soak {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;

enum Kind {
  kValid,
  kDupWithin,
  kDupAfter,
  kOther,
  kShort,
  kNoControl,
  kWalkOff,
  kGarbage,
  kOverlong,
  kLine,
  kKinds
};
inline constexpr std::array<const char*, kKinds> kKindNames = {
    "valid, to be repeated",
    "duplicate within hold",
    "duplicate after hold",
    "not for this station",
    "too short",
    "no 03 F0",
    "address walk off end",
    "garbage between FENDs",
    "overlong (> 1023 B)",
    "line typed on TNC port"};

// The hold time of the configuration, and the margin kept around it: the
// table ages once a second, so a duplicate is only sent when it is clearly
// within or clearly after the hold.
inline constexpr double kHoldSeconds = 10;
inline constexpr double kHoldMargin = 2;

struct Rates {
  std::array<double, kKinds> per_second{};
};

class Station {
 public:
  // Station 1 has both ports in KISS mode; station 2 port A in KISS mode and
  // port B in TNC mode with a terminal on it. The program is the hopstone
  // of `program_directory`.
  Station(int number, bool tnc_port_b, const Rates& rates, uint64_t seed,
          std::string program_directory);
  ~Station();

  int number() const { return number_; }
  const char* description() const;
  void Start();
  // The start-up frame has come back on every KISS port (and its monitor
  // line on the TNC port).
  bool Ready() const;
  // From now on every byte the program writes is checked against the model.
  void BeginModel();
  // Sends what the rates give for `seconds` of traffic.
  void Generate(Time now, double seconds);
  // One last frame per KISS port and one typed line: when their answers are
  // in, everything sent before them has been answered.
  void SendSentinels(Time now);
  void AddPollFds(std::vector<pollfd>& fds) const;
  void Service(Time now);
  bool Quiescent() const;
  bool Ended();
  long SampleRss();
  // Types END and Enter in the pane; the exit status, or -1.
  int End();
  // Checks what is left and prints the summary; true when all is well.
  bool Report(double seconds_run);

  uint64_t frames_sent() const;
  // Relayed frames that came back as expected, on all KISS ports.
  uint64_t frames_repeated() const;
  const std::vector<long>& rss_samples() const { return rss_; }

 private:
  struct Packet {
    std::string destination;
    std::string source;
    std::string info;
    Time recorded;  // when the program last sent it
  };

  void Mismatch(std::string what);
  void Emit(Kind kind, Time now);
  bool EmitDuplicate(bool after_hold, Time now);
  int InputLink();
  // Sends a held frame to a KISS port; a TNC-mode port must then show it.
  void Receive(int link, const std::string& held);
  void SendWire(int link, const std::string& bytes);
  void ExpectRepeat(const Packet& packet, const std::vector<std::string>& path,
                    Time now);
  void ExpectLine(std::string line) { ++lines_expected_[std::move(line)]; }
  std::string FreshInfo(bool allow_control_pair);
  std::string FreshSource();
  std::string TypedLine();
  void TakeKissFrame(int link, const std::string& frame, Time now);
  void TakeTncBytes();
  void TakeTncLine(const std::string& line);

  int number_;
  bool tnc_port_b_;
  Rates rates_;
  std::mt19937_64 random_;
  std::string program_directory_;
  std::unique_ptr<e2e::Hopstone> program_;
  std::array<Link, 2> links_;
  std::array<bool, 2> kiss_;
  std::array<char, 2> out_command_;
  std::array<std::string, 2> later_;  // bytes held back to split a frame
  std::array<KissStream, 2> streams_;
  bool modelling_ = false;
  int pid_ = -1;
  uint64_t sequence_ = 0;
  std::string last_line_;

  // The model.
  std::array<std::map<std::string, std::vector<Time>>, 2> pending_;
  std::map<std::string, int> lines_expected_;
  std::map<std::string, int> prefixes_expected_;
  std::string echo_expected_;
  size_t echo_done_ = 0;
  std::string tnc_in_;
  std::vector<Packet> recent_;
  std::array<double, kKinds> credit_{};

  // Figures.
  std::array<uint64_t, kKinds> sent_{};
  std::array<uint64_t, 2> repeated_{};
  std::array<uint64_t, 2> typed_frames_{};
  std::array<int, 2> parameters_{};
  std::array<int, 2> startups_{};
  std::array<int, 2> identifications_{};
  bool startup_line_ = false;
  int tnc_identifications_ = 0;
  uint64_t tnc_lines_ = 0;
  uint64_t echo_bytes_ = 0;
  double max_latency_ = 0;
  uint64_t mismatches_ = 0;
  std::vector<std::string> first_mismatches_;
  std::vector<long> rss_;
  int exit_status_ = -1;
  std::string stderr_text_;
};

}  // namespace hopstone::soak

#endif  // HOPSTONE_TOOLS_SOAK_STATION_H_
