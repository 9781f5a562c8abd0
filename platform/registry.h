// Registry service of the platform: the Windows registry calls the core stands on, with Windows'
// handles, access masks, value types and error codes. Keys are 8-bit paths; value data are raw bytes.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using HKEY = uintptr_t;

constexpr HKEY kHkeyClassesRoot = 0x80000000u;
constexpr HKEY kHkeyCurrentUser = 0x80000001u;
constexpr HKEY kHkeyLocalMachine = 0x80000002u;
constexpr HKEY kHkeyUsers = 0x80000003u;
constexpr HKEY kHkeyPerformanceData = 0x80000004u;
constexpr HKEY kHkeyCurrentConfig = 0x80000005u;
constexpr HKEY kHkeyDynData = 0x80000006u;

constexpr uint32_t kKeyQueryValue = 0x0001;
constexpr uint32_t kKeySetValue = 0x0002;
constexpr uint32_t kKeyCreateSubKey = 0x0004;
constexpr uint32_t kKeyEnumerateSubKeys = 0x0008;
constexpr uint32_t kKeyWow64_64Key = 0x0100;
constexpr uint32_t kKeyWow64_32Key = 0x0200;
constexpr uint32_t kKeyWow64Res = 0x0300;
constexpr uint32_t kStandardRightsRead = 0x20000;
constexpr uint32_t kKeyRead = 0x20019;
constexpr uint32_t kKeyWrite = 0x20006;
constexpr uint32_t kKeyAllAccess = 0xF003F;

constexpr uint32_t kRegNone = 0;
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegDwordBigEndian = 5;
constexpr uint32_t kRegLink = 6;
constexpr uint32_t kRegMultiSz = 7;
constexpr uint32_t kRegResourceList = 8;
constexpr uint32_t kRegFullResourceDescriptor = 9;
constexpr uint32_t kRegResourceRequirementsList = 10;
constexpr uint32_t kRegQword = 11;

class IRegistry {
 public:
  virtual ~IRegistry() = default;

  // RegOpenKeyExA: opens SubKey below Parent (a root or an open key) with the access mask; the
  // WOW64 bits choose the view. Answers 0 and the new handle, or a Windows error code.
  virtual int32_t OpenKey(HKEY parent, const std::string& subKey, uint32_t access, HKEY& result) = 0;
  // RegCreateKeyExA (non-volatile): opens or creates SubKey and its missing parents.
  virtual int32_t CreateKey(HKEY parent, const std::string& subKey, uint32_t access, HKEY& result) = 0;
  // RegQueryValueExA: the value's type and its exact data bytes (text values as stored in 8-bit
  // form, with their terminating NULs). An empty name is the key's default value.
  virtual int32_t QueryValue(HKEY key, const std::string& name, uint32_t& type, std::string& data) = 0;
  // RegSetValueExA: stores the data bytes with the type; the key needs set-value access.
  virtual int32_t SetValue(HKEY key, const std::string& name, uint32_t type, const std::string& data) = 0;
  // RegCloseKey: written changes reach their hive file no later than this.
  virtual int32_t CloseKey(HKEY key) = 0;
  // Enables SeRestorePrivilege for the whole process (OpenProcessToken, LookupPrivilegeValueA,
  // AdjustTokenPrivileges). Answers 0 when the calls could be made (whether the privilege was
  // granted shows in LoadKey), GetLastError() when advapi32 is not loaded, -1 when a function is
  // missing.
  virtual int32_t EnableRestorePrivilege() = 0;
  // RegLoadKeyW / RegUnLoadKeyW below HKEY_LOCAL_MACHINE or HKEY_USERS. Names and paths are 8-bit
  // here; the Windows implementation widens them at the call.
  virtual int32_t LoadKey(HKEY root, const std::string& subKey, const std::string& fileName) = 0;
  virtual int32_t UnLoadKey(HKEY root, const std::string& subKey) = 0;
};

}  // namespace platform
