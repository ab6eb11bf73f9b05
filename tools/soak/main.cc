// SPDX-License-Identifier: GPL-2.0-or-later
// soak --binary-dir DIR [--minutes N] [--seed S] [--rate R]: runs two
// HOPSTONE programs for N minutes under a steady stream of mixed traffic and
// checks that each sends back exactly what it must, keeps its memory flat
// after the first minute and still ends on the END command with status 0.
//
// Station 1 has both ports in KISS mode, station 2 port A in KISS mode and a
// terminal on port B in TNC mode; they run side by side, so both kinds of
// port are soaked for the whole time. The rate of frames to be repeated is
// bounded by the duplicate table (60 entries over a hold of 10 s); R scales
// every other kind (default 4: about 100 frames and lines a second for each
// program, far below what it can take, so that every answer comes within
// milliseconds and the hold-time model stays exact).
#include <getopt.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/soak/station.h"

namespace {

using hopstone::soak::Clock;
using hopstone::soak::Rates;
using hopstone::soak::Station;

constexpr char kUsage[] =
    "usage: soak --binary-dir DIR [--minutes N] [--seed S] [--rate R]\n";

struct Options {
  double minutes = 5;
  uint64_t seed = 0;
  double rate = 4;
  std::string binary_dir;
};

// What is wrong with the command line.
struct UsageError {
  std::string message;
};

// A number above 0 for an option, or UsageError.
double PositiveNumber(const char* text, const char* option) {
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (*text == '\0' || *end != '\0' || !(value > 0)) {
    throw UsageError{std::string(option) + " needs a number above 0"};
  }
  return value;
}

// Throws UsageError for a command line it cannot take.
Options ParseOptions(int argc, char** argv) {
  static const option kOptions[] = {
      {"binary-dir", required_argument, nullptr, 'd'},
      {"minutes", required_argument, nullptr, 'm'},
      {"seed", required_argument, nullptr, 's'},
      {"rate", required_argument, nullptr, 'r'},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  options.seed = static_cast<uint64_t>(Clock::now().time_since_epoch().count());
  opterr = 0;
  int c;
  while ((c = ::getopt_long(argc, argv, ":", kOptions, nullptr)) != -1) {
    switch (c) {
      case 'd':
        options.binary_dir = optarg;
        break;
      case 'm':
        options.minutes = PositiveNumber(optarg, "--minutes");
        break;
      case 's': {
        char* end = nullptr;
        options.seed = std::strtoull(optarg, &end, 10);
        if (*optarg == '\0' || *end != '\0')
          throw UsageError{"--seed needs a whole number"};
        break;
      }
      case 'r':
        options.rate = PositiveNumber(optarg, "--rate");
        break;
      case ':':
        throw UsageError{std::string(argv[optind - 1]) + " needs a value"};
      default:
        throw UsageError{"unknown option " + std::string(argv[optind - 1])};
    }
  }
  if (optind < argc) {
    throw UsageError{"unexpected argument " + std::string(argv[optind])};
  }
  if (options.binary_dir.empty()) throw UsageError{"--binary-dir is needed"};
  return options;
}

Rates DefaultRates(double scale) {
  Rates rates;
  auto& r = rates.per_second;
  // Recorded in the duplicate table: (3 + 1) per second over at most 11 s
  // of hold, plus the start-up frame and an identification, stays well
  // below its 60 entries.
  r[hopstone::soak::kValid] = 3;
  r[hopstone::soak::kDupAfter] = 1;
  r[hopstone::soak::kDupWithin] = 6 * scale;
  r[hopstone::soak::kOther] = 6 * scale;
  r[hopstone::soak::kShort] = 2 * scale;
  r[hopstone::soak::kNoControl] = 2 * scale;
  r[hopstone::soak::kWalkOff] = 2 * scale;
  r[hopstone::soak::kGarbage] = 2 * scale;
  r[hopstone::soak::kOverlong] = 1 * scale;
  r[hopstone::soak::kLine] = 4 * scale;
  return rates;
}

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// Serves every station until the condition holds or the time is up.
template <typename Condition>
bool ServeUntil(std::vector<Station*>& stations, Clock::time_point deadline,
                Condition condition) {
  for (;;) {
    if (condition()) return true;
    if (Clock::now() > deadline) return false;
    std::vector<pollfd> fds;
    for (Station* station : stations) station->AddPollFds(fds);
    ::poll(fds.data(), fds.size(), 10);
    for (Station* station : stations) station->Service(Clock::now());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "soak: %s\n%s", error.message.c_str(), kUsage);
    return 2;
  }
  Rates rates = DefaultRates(options.rate);
  Station kiss_station(1, false, rates, options.seed, options.binary_dir);
  Station tnc_station(2, true, rates, options.seed, options.binary_dir);
  std::vector<Station*> stations = {&kiss_station, &tnc_station};

  std::printf("soak: %.1f minutes, seed %llu, rate x%.2f, HOLD %.0f s\n",
              options.minutes, static_cast<unsigned long long>(options.seed),
              options.rate, hopstone::soak::kHoldSeconds);
  std::fflush(stdout);
  auto started = Clock::now();
  for (Station* station : stations) station->Start();
  bool ready = ServeUntil(stations, started + std::chrono::seconds(30), [&] {
    for (Station* station : stations) {
      if (!station->Ready()) return false;
    }
    return true;
  });
  if (!ready) {
    std::printf("soak: a program did not start\n");
    for (Station* station : stations) station->Report(0);
    return 1;
  }
  for (Station* station : stations) station->BeginModel();

  // The traffic: paced by the clock, served between sends.
  auto begin = Clock::now();
  auto end = begin + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(options.minutes * 60));
  auto next_sample = begin + std::chrono::minutes(1);
  auto next_check = begin + std::chrono::seconds(1);
  auto last = begin;
  bool ended_early = false;
  int minute = 0;
  while (Clock::now() < end && !ended_early) {
    auto now = Clock::now();
    double elapsed = Seconds(now - last);
    last = now;
    for (Station* station : stations) station->Generate(now, elapsed);
    std::vector<pollfd> fds;
    for (Station* station : stations) station->AddPollFds(fds);
    ::poll(fds.data(), fds.size(), 5);
    for (Station* station : stations) station->Service(Clock::now());
    if (Clock::now() >= next_sample) {
      ++minute;
      std::printf("soak: minute %d:", minute);
      for (Station* station : stations) {
        std::printf(" station %d sent %llu, relayed %llu, RSS %ld KiB;",
                    station->number(),
                    static_cast<unsigned long long>(station->frames_sent()),
                    static_cast<unsigned long long>(station->frames_repeated()),
                    station->SampleRss());
      }
      std::printf("\n");
      std::fflush(stdout);
      next_sample += std::chrono::minutes(1);
    }
    if (Clock::now() >= next_check) {
      for (Station* station : stations) {
        if (station->Ended()) ended_early = true;
      }
      next_check += std::chrono::seconds(1);
    }
  }

  // Sentinels, then wait until everything sent has been answered.
  for (Station* station : stations) station->SendSentinels(Clock::now());
  bool quiet =
      ServeUntil(stations, Clock::now() + std::chrono::seconds(30), [&] {
        for (Station* station : stations) {
          if (!station->Quiescent()) return false;
        }
        return true;
      });
  double seconds_run = Seconds(Clock::now() - started);
  for (Station* station : stations) {
    // A run shorter than a minute takes its only sample here.
    if (station->rss_samples().empty()) station->SampleRss();
    station->SampleRss();
    station->End();
  }

  std::printf(
      "\nsoak summary: %.1f minutes of traffic (%.0f s in all), "
      "seed %llu\n",
      Seconds(end - begin) / 60, seconds_run,
      static_cast<unsigned long long>(options.seed));
  bool passed = quiet && !ended_early;
  if (ended_early) std::printf("a program ended before its time\n");
  if (!quiet) std::printf("the programs did not answer everything in time\n");
  uint64_t sent = 0;
  uint64_t repeated = 0;
  for (Station* station : stations) {
    if (!station->Report(seconds_run)) passed = false;
    sent += station->frames_sent();
    repeated += station->frames_repeated();
  }
  std::printf(
      "soak: %s: %llu frames and lines sent, %llu relayed frames "
      "back\n",
      passed ? "PASSED" : "FAILED", static_cast<unsigned long long>(sent),
      static_cast<unsigned long long>(repeated));
  return passed ? 0 : 1;
}
