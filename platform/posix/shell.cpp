// Shell answers of the simulated machine: folders from its profile, drives from its drive table.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "machine/layout.h"
#include "machine/machine.h"
#include "platform/default_services.h"
#include "platform/winerror.h"

extern char** environ;

namespace platform {
namespace {

constexpr intptr_t kShellExecuteSuccess = 33;
constexpr intptr_t kSeErrFileNotFound = 2;

bool FindOnPath(const std::string& program, std::string& found) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) {
      found = candidate;
      return true;
    }
    start = end + 1;
  }
  return false;
}

class PosixShell final : public IShell {
 public:
  bool SpecialFolder(int csidl, std::string& path) override {
    const Machine& machine = Machine::Current();
    for (const auto& known : KnownFolders(machine.Bits(), machine.User())) {
      if (known.Csidl == csidl && csidl >= 0) {
        path = known.Path;
        return true;
      }
    }
    return false;
  }

  std::string WindowsDirectory() override { return "C:\\Windows"; }
  std::string SystemDirectory() override { return "C:\\Windows\\system32"; }

  uint32_t LogicalDrives() override {
    uint32_t mask = 0;
    for (const auto& drive : Machine::Current().Drives()) mask |= 1u << (drive.Letter - 'A');
    return mask;
  }

  uint32_t DriveType(const std::string& root) override {
    if (root.empty()) return kDriveNoRootDir;
    const DriveEntry* drive = Machine::Current().Drive(root[0]);
    return drive ? drive->Type : kDriveNoRootDir;
  }

  // An address or file is opened with the desktop's opener; a machine without one cannot open it.
  intptr_t ShellExecute(const std::string& verb, const std::string& file, const std::string& /*parameters*/,
                        const std::string& /*directory*/) override {
    if (!verb.empty() && verb != "open") return kSeErrFileNotFound;
    std::string opener;
    if (!FindOnPath("xdg-open", opener)) return kSeErrFileNotFound;
    const bool address = file.find("://") != std::string::npos;
    std::string target = address ? file : NativePath(file);
    if (target.empty()) return kSeErrFileNotFound;
    char* argv[] = {opener.data(), target.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0) return kSeErrFileNotFound;
    // Nobody waits for the opener, as Windows' shell returns at once; a thread of its own reaps it, so
    // that each open does not leave a zombie behind.
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return kShellExecuteSuccess;
  }

  void DebugTrace(const std::string& text) override {
    if (std::getenv("QBCD_DEBUG")) std::fprintf(stderr, "%s\n", text.c_str());
  }

  bool Is64BitWindows() override { return Machine::Current().Bits() == 64; }
};

}  // namespace

std::unique_ptr<IShell> MakeDefaultShell() {
  return std::make_unique<PosixShell>();
}

}  // namespace platform
