// Where the running program lies, on Windows itself.
#include "creator/files/file_names.h"
#include "creator/main/startup.h"
#include "platform/win32/windows_api.h"
#include "shared/text/text_rules.h"

namespace qbcd {

std::string OwnProgramFolder() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return text_rules::ExtractFilePath(std::string(path, length));
}

// On Windows the Windows path is the native one.
std::string ShownNativePath(const std::string& WindowsPath) {
  return WindowsPath;
}

}  // namespace qbcd
