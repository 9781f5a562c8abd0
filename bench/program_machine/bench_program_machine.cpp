// How long telling one program's machine type takes, and the memory it needs, for programs of 1 MB
// to 800 MB, against the peer that reads the program whole and looks at the same header (what the
// Machine column did before). Each measure runs in a child process of its own, so that its peak
// memory is its own. The programs are sparse files: only their headers hold data, which costs the
// whole-file read the same copying as a real program in the page cache.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "creator/files/program_machine.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace {

constexpr int kCallsOfOurs = 20;
// The whole-file reading takes seconds at the top size: fewer calls show it as well.
constexpr int kCallsOfWhole = 3;
constexpr uint64_t kMegabyte = 1 << 20;
const uint64_t kSizes[] = {1 * kMegabyte, 100 * kMegabyte, 800 * kMegabyte};

// A fresh machine in a temporary folder, made current.
std::string MakeMachine() {
  std::string folder = (std::filesystem::temp_directory_path() / "qbcd-bench-machine-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  platform::CreateMachine(folder, 64, "Bench");
  setenv("QBCD_MACHINE", folder.c_str(), 1);
  platform::ResetServices();
  return folder;
}

// An x86-64 program of Size bytes whose PE header follows the DOS header, written sparse.
void WriteProgram(const std::string& native, uint64_t size) {
  std::string headers(0x46, '\0');
  headers.replace(0, 2, "MZ");
  headers[0x3C] = 0x40;
  headers.replace(0x40, 4, std::string("PE\0\0", 4));
  headers[0x44] = static_cast<char>(0x64);
  headers[0x45] = static_cast<char>(0x86);
  std::ofstream(native, std::ios::binary) << headers;
  std::filesystem::resize_file(native, size);
}

// The peer: the whole program read, then the same header looked at.
std::string WholeFileMachineType(const std::string& file) {
  const auto bytes = platform::Files().ReadFile(file);
  if (!bytes || bytes->size() < 0x46 || bytes->compare(0x40, 4, std::string("PE\0\0", 4)) != 0) return "";
  return (*bytes)[0x44] == 0x64 ? "amd64" : "?";
}

struct Measure {
  double SecondsPerCall = 0;
  long PeakKilobytes = 0;
};

// Runs Call Calls times in a child process; answers the time per call and the child's peak resident
// memory.
Measure InChild(int calls, const std::function<std::string()>& call) {
  int channel[2];
  if (pipe(channel) != 0) throw std::runtime_error("cannot make a pipe");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    close(channel[0]);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
      if (call() != "amd64") _exit(1);
    Measure measure;
    measure.SecondsPerCall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    measure.PeakKilobytes = usage.ru_maxrss;
    const bool written = write(channel[1], &measure, sizeof measure) == static_cast<ssize_t>(sizeof measure);
    _exit(written ? 0 : 1);
  }
  close(channel[1]);
  Measure measure;
  const bool read = ::read(channel[0], &measure, sizeof measure) == static_cast<ssize_t>(sizeof measure);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("a measure failed: the machine type was not amd64");
  return measure;
}

}  // namespace

int main() {
  try {
    const std::string folder = MakeMachine();
    std::printf("Machine type of one program: its headers (ours, %d calls) against the whole file (%d calls)\n",
                kCallsOfOurs, kCallsOfWhole);
    std::printf("  %8s  %12s  %10s  %12s  %10s  %8s\n", "size", "ours/call", "ours peak", "whole/call", "whole peak",
                "ratio");
    Measure smallest;
    Measure largest;
    for (const uint64_t size : kSizes) {
      const std::string windows = "C:\\Apps\\program" + std::to_string(size / kMegabyte) + ".exe";
      std::filesystem::create_directories(platform::NativePath("C:\\Apps"));
      WriteProgram(platform::NativePath(windows), size);
      const Measure ours = InChild(kCallsOfOurs, [&] { return qbcd::ProgramMachineType(windows); });
      const Measure whole = InChild(kCallsOfWhole, [&] { return WholeFileMachineType(windows); });
      std::printf("  %5llu MB  %9.1f us  %7ld KB  %9.1f ms  %7ld KB  x%.0f\n",
                  static_cast<unsigned long long>(size / kMegabyte), ours.SecondsPerCall * 1e6, ours.PeakKilobytes,
                  whole.SecondsPerCall * 1e3, whole.PeakKilobytes, whole.SecondsPerCall / ours.SecondsPerCall);
      if (size == kSizes[0]) smallest = ours;
      largest = ours;
    }
    std::printf("ours from 1 MB to 800 MB: time x%.2f, peak memory x%.2f (flat is x1)\n",
                largest.SecondsPerCall / smallest.SecondsPerCall,
                static_cast<double>(largest.PeakKilobytes) / static_cast<double>(smallest.PeakKilobytes));
    std::filesystem::remove_all(folder);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_program_machine: %s\n", error.what());
    return 1;
  }
}
