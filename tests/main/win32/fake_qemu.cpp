// Stands in for qemu-system-x86_64.exe in the Windows boot test's checks: it "boots" at once,
// writing the sample boot code's line to the file its -serial option names, then answers its
// monitor (standard input) as QEMU does a screendump: a 2 x 1 pixmap, red then blue.
#include <fstream>
#include <iostream>
#include <string>

namespace {

// The file name of `screendump "NAME"`, with the monitor's escapes undone.
std::string MonitorFileName(const std::string& quoted) {
  std::string name;
  for (size_t at = 1; at < quoted.size() && quoted[at] != '"'; ++at)
    name += quoted[at] == '\\' ? quoted[++at] : quoted[at];
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "-serial" && value.rfind("file:", 0) == 0)
      std::ofstream(value.substr(5), std::ios::binary) << "QuarnyBootCD sample boot code reached (BIOS)\r\n";
  }
  const std::string command = "screendump ";
  for (std::string line; std::getline(std::cin, line);) {
    if (line.rfind(command, 0) != 0) continue;
    std::ofstream(MonitorFileName(line.substr(command.size())), std::ios::binary)
        << "P6\n2 1\n255\n"
        << std::string("\xFF\x00\x00\x00\x00\xFF", 6);
  }
  return 0;
}
