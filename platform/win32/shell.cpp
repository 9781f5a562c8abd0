// Shell answers on the Windows API: special folders through item lists, the Windows and system
// folders, drives, ShellExecuteA and the debug trace.
#include "platform/default_services.h"
#include "platform/win32/text.h"

namespace platform {
namespace {

constexpr DWORD kFolderBufferSize = 511;
constexpr size_t kItemPathBufferSize = 261;

const char* OrNull(const std::string& text) {
  return text.empty() ? nullptr : text.c_str();
}

class Win32Shell final : public IShell {
 public:
  bool SpecialFolder(int csidl, std::string& path) override {
    LPITEMIDLIST items = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &items)) || items == nullptr) return false;
    char buffer[kItemPathBufferSize] = {};
    const bool found = SHGetPathFromIDListA(items, buffer) && buffer[0] != '\0';
    CoTaskMemFree(items);
    if (found) path = buffer;
    return found;
  }

  std::string WindowsDirectory() override {
    char buffer[kFolderBufferSize] = {};
    return GetWindowsDirectoryA(buffer, kFolderBufferSize) ? buffer : "";
  }

  std::string SystemDirectory() override {
    char buffer[kFolderBufferSize] = {};
    return GetSystemDirectoryA(buffer, kFolderBufferSize) ? buffer : "";
  }

  uint32_t LogicalDrives() override { return GetLogicalDrives(); }

  uint32_t DriveType(const std::string& root) override { return GetDriveTypeA(root.c_str()); }

  intptr_t ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                        const std::string& directory) override {
    HINSTANCE result =
        ShellExecuteA(nullptr, OrNull(verb), file.c_str(), OrNull(parameters), OrNull(directory), SW_SHOWNORMAL);
    return reinterpret_cast<intptr_t>(result);
  }

  void DebugTrace(const std::string& text) override { OutputDebugStringA(text.c_str()); }

  // A 64-bit program runs only there; a 32-bit one learns it from the WOW64 layer it runs in.
  bool Is64BitWindows() override {
    if constexpr (sizeof(void*) == 8) return true;
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
  }
};

}  // namespace

std::unique_ptr<IShell> MakeDefaultShell() {
  return std::make_unique<Win32Shell>();
}

}  // namespace platform
