#include <filesystem>

#include "creator/files/file_names.h"
#include "creator/main/startup.h"
#include "platform/posix/machine.h"

namespace qbcd {

// The Windows path of the program's own folder goes through Z:, the native root.
std::string OwnProgramFolder() {
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  return IncludeTrailingBackslash(platform::WindowsPathOf(program.parent_path().string()));
}

std::string ShownNativePath(const std::string& WindowsPath) {
  return platform::NativePath(WindowsPath);
}

const char* const MachineKitHint =
    "On this system, run 'qbcd-machine kit' for the sample kit, or 'qbcd-machine kit --from PATH' for a kit made of "
    "a Windows installation ISO file or DVD (see the user guide).";

}  // namespace qbcd
