#include "platform/program_folders.h"

#include "platform/processes.h"

namespace platform {

// A Windows installation keeps everything side by side, as the build does.
std::filesystem::path CompanionFolderOf(const std::filesystem::path& programFolder, ECompanions) {
  return programFolder;
}

std::filesystem::path OwnCompanionFolder(ECompanions kind) {
  return CompanionFolderOf(OwnProgramFolder(), kind);
}

std::string OwnCompanionWindowsFolder(ECompanions) {
  return OwnProgramFolder();
}

}  // namespace platform
