// How paths are shown on Windows itself.
#include "creator/main/startup.h"

namespace qbcd {

// On Windows the Windows path is the native one.
std::string ShownNativePath(const std::string& WindowsPath) {
  return WindowsPath;
}

std::string WindowsPathOfShown(const std::string& NativePath) {
  return NativePath;
}

}  // namespace qbcd
