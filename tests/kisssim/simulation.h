// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated TNC playing a sample once into the program under test: the
// sample is written to the program's directory, kisssim makes its link there
// and captures, as monitor lines, every frame the program sends it.
#ifndef HOPSTONE_TESTS_KISSSIM_SIMULATION_H_
#define HOPSTONE_TESTS_KISSSIM_SIMULATION_H_

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e_harness.h"

namespace hopstone {

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class Simulation {
 public:
  Simulation(const e2e::Hopstone& program, const std::string& sample)
      : link_(program.dir() + "/tnc"), capture_(program.dir() + "/sent.txt") {
    std::string sample_file = program.dir() + "/sample.txt";
    std::ofstream(sample_file) << sample;
    std::string command = "exec " + std::string(HOPSTONE_BINARY_DIR) +
                          "/kisssim --link " + link_ + " --file " +
                          sample_file + " --once --capture " + capture_ +
                          " </dev/null 2>&1";
    pipe_ = ::popen(command.c_str(), "r");
    started_ = pipe_ != nullptr &&
               e2e::WaitFor([&] { return ::access(link_.c_str(), F_OK) == 0; });
  }
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;
  ~Simulation() {
    if (pipe_ != nullptr) ::pclose(pipe_);
  }

  // Whether the simulator runs and its link is there.
  bool started() const { return started_; }
  const std::string& link() const { return link_; }
  // What the program has sent so far, as monitor lines.
  std::string Sent() const { return ReadFile(capture_); }
  // Waits for the simulator to end (it ends when the program has closed the
  // link) and gives its exit status.
  int Finish() {
    int status = ::pclose(pipe_);
    pipe_ = nullptr;
    return status;
  }

 private:
  std::string link_;
  std::string capture_;
  FILE* pipe_ = nullptr;
  bool started_ = false;
};

}  // namespace hopstone

#endif  // HOPSTONE_TESTS_KISSSIM_SIMULATION_H_
