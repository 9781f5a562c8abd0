#include "platform/program_folders.h"

#include <system_error>

#include "machine/machine.h"
#include "platform/exception.h"

namespace platform {

namespace fs = std::filesystem;

// The installed folders as seen from the programs' folder, given by the build (GNUInstallDirs).
fs::path CompanionFolderOf(const fs::path& programFolder, ECompanions kind) {
  const fs::path installed =
      programFolder / (kind == ECompanions::Data ? QBCD_DATA_FROM_BINDIR : QBCD_HELPERS_FROM_BINDIR);
  std::error_code error;
  return fs::is_directory(installed, error) ? installed.lexically_normal() : programFolder;
}

fs::path OwnCompanionFolder(ECompanions kind) {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) throw Exception("cannot find the folder of the running program: " + error.message());
  return CompanionFolderOf(program.parent_path(), kind);
}

// The folder goes through Z:, the native root.
std::string OwnCompanionWindowsFolder(ECompanions kind) {
  const std::string windows = WindowsPathOf(OwnCompanionFolder(kind).string());
  return windows.ends_with('\\') ? windows : windows + "\\";
}

}  // namespace platform
