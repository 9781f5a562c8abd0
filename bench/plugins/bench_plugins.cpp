// How long one refresh of the application list's availability takes: every plugin's detectors run
// against a 64-bit machine with four fixed drives, and all of them fail, which is the dearest case.
// Prints the time per refresh for growing numbers of plugins, the status calls (stat, lstat,
// fstatat) per plugin, and the growth from 100 to 1000.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "creator/paths/placeholders.h"
#include "creator/plugins/application_repository.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace {

std::atomic<long> statusCalls{0};

// The C library's own definition of a function this program defines again.
template <typename Function>
Function Next(const char* name) {
  void* symbol = dlsym(RTLD_NEXT, name);
  Function function = nullptr;
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

}  // namespace

// The program's own status functions come first for the libraries linked into it: they count each
// call and hand it on.
extern "C" int stat(const char* path, struct stat* info) noexcept {
  static const auto next = Next<int (*)(const char*, struct stat*)>("stat");
  ++statusCalls;
  return next(path, info);
}

extern "C" int lstat(const char* path, struct stat* info) noexcept {
  static const auto next = Next<int (*)(const char*, struct stat*)>("lstat");
  ++statusCalls;
  return next(path, info);
}

extern "C" int fstatat(int folder, const char* path, struct stat* info, int flags) noexcept {
  static const auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  ++statusCalls;
  return next(folder, path, info, flags);
}

namespace {

// A fresh 64-bit machine in a temporary folder with the fixed drives C: to F:.
std::string MakeMachine() {
  std::string folder = (std::filesystem::temp_directory_path() / "qbcd-bench-plugins-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  platform::CreateMachine(folder, 64, "Bench");
  const std::string ini = folder + "/machine.ini";
  std::stringstream text;
  text << std::ifstream(ini).rdbuf();
  std::string content = text.str();
  content.replace(content.find("[Drives]\n"), 9, "[Drives]\nD=fixed,drive_d\nE=fixed,drive_e\nF=fixed,drive_f\n");
  std::ofstream(ini, std::ios::trunc) << content;
  for (const char* drive : {"drive_d", "drive_e", "drive_f"}) std::filesystem::create_directories(folder + "/" + drive);
  setenv("QBCD_MACHINE", folder.c_str(), 1);
  platform::ResetServices();
  return folder;
}

void AddPlugins(qbcd::TApplicationRepository& repository, int count) {
  for (int i = 0; i < count; ++i) {
    qbcd::TApplicationPlugin& plugin = repository.Add();
    const std::string n = std::to_string(i);
    plugin.FileSysPathDetectors = {"[$PROGRAMFILES]\\Vendor" + n + "\\App", "[$FIXEDDRIVES]\\Apps\\App" + n,
                                   "[$FIXEDDRIVES]\\Portable\\App" + n};
    plugin.RegPathDetectors = {"HKLM\\SOFTWARE\\Vendor" + n + "\\App\\InstallDir"};
    plugin.RegPathByFileDetectors = {"HKCU\\Software\\Vendor" + n + "\\App\\Executable"};
  }
}

struct Refresh {
  double Milliseconds;  // the median of the runs
  double StatusCallsPerPlugin;
};

// One pass over every plugin's Available, run several times.
Refresh MeasureRefresh(qbcd::TApplicationRepository& repository) {
  constexpr int kRuns = 7;
  std::vector<double> runs;
  const long callsBefore = statusCalls;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    int available = 0;
    for (int i = 0; i < repository.Count(); ++i) available += repository.Items(i).Available() ? 1 : 0;
    runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (available != 0) throw std::runtime_error("a detector succeeded; the benchmark wants all of them to fail");
  }
  const double calls = static_cast<double>(statusCalls - callsBefore) / (kRuns * repository.Count());
  std::sort(runs.begin(), runs.end());
  return {runs[runs.size() / 2], calls};
}

}  // namespace

int main() {
  const std::string machine = MakeMachine();
  qbcd::BuildPathTables();
  std::printf("plugins  refresh ms  us/plugin  stat calls/plugin\n");
  double at100 = 0;
  double at1000 = 0;
  for (int count : {100, 200, 500, 1000}) {
    qbcd::TApplicationRepository repository;
    AddPlugins(repository, count);
    const Refresh refresh = MeasureRefresh(repository);
    const double ms = refresh.Milliseconds;
    std::printf("%7d  %10.2f  %9.1f  %17.1f\n", count, ms, ms * 1000.0 / count, refresh.StatusCallsPerPlugin);
    if (count == 100) at100 = ms;
    if (count == 1000) at1000 = ms;
  }
  std::printf("growth 100 -> 1000 plugins: x%.2f (linear: x10)\n", at1000 / at100);
  std::printf("goal: 100 plugins under 16 ms: %s\n", at100 < 16.0 ? "met" : "missed");
  std::error_code ignored;
  std::filesystem::remove_all(machine, ignored);
  return 0;
}
