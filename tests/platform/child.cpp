// A child program for the process tests: writes its folder and arguments, prints, sleeps, exits,
// holds a folder lock, and starts a copy of itself that outlives it unless it is ended with it.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

// Held until the program ends, however it ends.
std::vector<std::unique_ptr<platform::IFolderLock>> heldLocks;

// Starts this program again with Arguments and leaves it running.
bool StartCopy(const std::string& self, const std::string& arguments) {
  int32_t error = 0;
  platform::ProcessOptions options;
  options.ShowWindow = false;
  auto started = platform::Processes().Start(platform::QuoteArgument(self) + " " + arguments, "", options, error);
  return started != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string command = argv[i], value = argv[i + 1];
    if (command == "record") {
      char folder[4096];
      std::ofstream out(value);
      out << (getcwd(folder, sizeof folder) ? folder : "") << "\n";
      for (int j = 1; j < argc; ++j) out << argv[j] << "\n";
    } else if (command == "print") {
      for (int line = 0; line < std::atoi(value.c_str()); ++line) std::printf("line %d\n", line);
      std::fflush(stdout);
    } else if (command == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value.c_str())));
    } else if (command == "exit") {
      return std::atoi(value.c_str());
    } else if (command == "lock") {
      int32_t error = 0;
      heldLocks.push_back(platform::Files().LockFolder(value, error));
      if (!heldLocks.back()) return 100;
    } else if (command == "start") {
      if (!StartCopy(argv[0], value)) return 101;
    }
  }
  return 0;
}
