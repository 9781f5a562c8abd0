// The registry on the Windows API: the ANSI registry calls, and the restore privilege and hive
// loading with their wide names.
#include "platform/default_services.h"
#include "platform/win32/text.h"
#include "platform/winerror.h"

namespace platform {
namespace {

// Both rights are needed because AdjustTokenPrivileges changes the token with
// TOKEN_ADJUST_PRIVILEGES and fills in the previous state with TOKEN_QUERY.
constexpr uint32_t kTokenAdjustAndQuery = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY;

using OpenProcessTokenCall = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using LookupPrivilegeValueCall = BOOL(WINAPI*)(LPCSTR, LPCSTR, PLUID);
using AdjustTokenPrivilegesCall = BOOL(WINAPI*)(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES, PDWORD);

// The untyped address goes through void* to the caller's function pointer type; a missing export
// gives nullptr, which the caller checks before any call.
template <typename Call>
Call Lookup(HMODULE module, const char* name) {
  // The functions are looked up by name so that a system without them is answered, not crashed on.
  return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The high bit of GetVersion's answer is set only on the Windows 95 family, which has no security
// tokens; a clear bit means an NT-based system.
bool IsNtFamily() {
  return (GetVersion() & 0x80000000u) == 0;
}

class Win32Registry final : public IRegistry {
 public:
  // result is written only on success, so on failure the caller's handle stays as it was; the
  // answer is the Windows error code, 0 on success.
  int32_t OpenKey(HKEY parent, const std::string& subKey, uint32_t access, HKEY& result) override {
    ::HKEY opened = nullptr;
    const LONG error = RegOpenKeyExA(ToWindowsKey(parent), subKey.c_str(), 0, access, &opened);
    if (error == ERROR_SUCCESS) result = FromWindowsKey(opened);
    return error;
  }

  // Opens the key if it exists and creates it otherwise; REG_OPTION_NON_VOLATILE keeps a new key
  // across restarts.
  int32_t CreateKey(HKEY parent, const std::string& subKey, uint32_t access, HKEY& result) override {
    ::HKEY opened = nullptr;
    const LONG error = RegCreateKeyExA(ToWindowsKey(parent), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       access, nullptr, &opened, nullptr);
    if (error == ERROR_SUCCESS) result = FromWindowsKey(opened);
    return error;
  }

  int32_t QueryValue(HKEY key, const std::string& name, uint32_t& type, std::string& data) override {
    DWORD size = 0, kind = 0;
    // The first pass gives no buffer and asks only for the size and type.
    LONG error = RegQueryValueExA(ToWindowsKey(key), name.c_str(), nullptr, &kind, nullptr, &size);
    // The value may grow between asking its size and reading it; ask again then.
    while (error == ERROR_SUCCESS || error == ERROR_MORE_DATA) {
      std::string buffer(size, '\0');
      // ERROR_MORE_DATA here rewrites size with the new need, and the loop tries again with a
      // buffer that large.
      error = RegQueryValueExA(ToWindowsKey(key), name.c_str(), nullptr, &kind, reinterpret_cast<BYTE*>(buffer.data()),
                               &size);
      if (error == ERROR_SUCCESS) {
        // The value may have shrunk since it was measured, so the buffer is cut to the bytes
        // actually written.
        buffer.resize(size);
        type = kind;
        data = std::move(buffer);
        return ERROR_SUCCESS;
      }
    }
    // Any other error, such as kErrorFileNotFound for a missing value, ends the loop and is
    // returned with type and data unchanged.
    return error;
  }

  // The bytes are stored exactly as given; a string type gets a terminating zero only if data ends
  // with one.
  int32_t SetValue(HKEY key, const std::string& name, uint32_t type, const std::string& data) override {
    return RegSetValueExA(ToWindowsKey(key), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
  }

  int32_t CloseKey(HKEY key) override { return RegCloseKey(ToWindowsKey(key)); }

  int32_t EnableRestorePrivilege() override {
    // The Windows 95 family has no privileges to enable, so success is answered there.
    if (!IsNtFamily()) return kErrorSuccess;
    // GetModuleHandleA does not load the library; advapi32.dll is already present because the
    // registry calls in this class come from it.
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    if (advapi == nullptr) return static_cast<int32_t>(GetLastError());
    auto openToken = Lookup<OpenProcessTokenCall>(advapi, "OpenProcessToken");
    auto lookupPrivilege = Lookup<LookupPrivilegeValueCall>(advapi, "LookupPrivilegeValueA");
    auto adjustPrivileges = Lookup<AdjustTokenPrivilegesCall>(advapi, "AdjustTokenPrivileges");
    // -1 is no Windows error code, so it tells a missing function apart from a GetLastError
    // answer.
    if (!openToken || !lookupPrivilege || !adjustPrivileges) return -1;
    // Whether the privilege was granted shows in the load's own answer, so the results are not read.
    HANDLE token = nullptr;
    openToken(GetCurrentProcess(), kTokenAdjustAndQuery, &token);
    TOKEN_PRIVILEGES wanted{}, previous{};
    wanted.PrivilegeCount = 1;
    lookupPrivilege(nullptr, "SeRestorePrivilege", &wanted.Privileges[0].Luid);
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD previousSize = sizeof previous;
    // FALSE keeps every other privilege as it is and changes only the one in wanted.
    adjustPrivileges(token, FALSE, &wanted, sizeof wanted, &previous, &previousSize);
    if (token != nullptr) CloseHandle(token);
    return kErrorSuccess;
  }

  // Mounts the hive file as subKey under root; both names pass through Widen and so follow the
  // ANSI code page.
  int32_t LoadKey(HKEY root, const std::string& subKey, const std::string& fileName) override {
    return RegLoadKeyW(ToWindowsKey(root), Widen(subKey).c_str(), Widen(fileName).c_str());
  }

  // Unmounts a hive that LoadKey mounted under the same root and subKey.
  int32_t UnLoadKey(HKEY root, const std::string& subKey) override {
    return RegUnLoadKeyW(ToWindowsKey(root), Widen(subKey).c_str());
  }
};

}  // namespace

// Each call gives a new object; Win32Registry holds no state, so any instance serves as well as
// another.
std::unique_ptr<IRegistry> MakeDefaultRegistry() {
  return std::make_unique<Win32Registry>();
}

}  // namespace platform
