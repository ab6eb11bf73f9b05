// For now the program runs the configuration stages and prints what they print.
#include <cstdio>
#include <iostream>

#include "config/config_reader.h"
#include "core/error_text.h"
#include "core/failure.h"
#include "platform/files.h"

namespace {

class StdoutConsole : public hopstone::MonitorOutput {
 public:
  void Print(std::string_view text) override { std::cout << text; }
  void PrintLine(std::string_view text) override { std::cout << text << '\n'; }
  void WriteOutsideMonitor(int, int, std::string_view, bool) override {}
};

}  // namespace

int main() {
  StdoutConsole console;
  hopstone::ConfigTable table;
  try {
    hopstone::ReadConfigText(hopstone::ReadFileBytes(std::string(hopstone::kConfigFileName)),
                             table, console);
  } catch (const hopstone::Failure& failure) {
    std::cout << "Module Id: INIF\nError Number: " << failure.number() << " ("
              << hopstone::ErrorText(failure.number()) << ")\n";
    return 1;
  }
  return 0;
}
