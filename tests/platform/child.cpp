// A child program for the process tests: writes its folder and arguments, prints, sleeps, exits.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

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
    }
  }
  return 0;
}
