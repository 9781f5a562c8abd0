/*
 * Wraps the platform registry to load or unload a hive file and to register an event-log source.
 * Both hive calls go through LoadOrUnloadHive, which enables the restore privilege before either
 * step. Registration builds the raw value bytes itself: expandable strings carry a terminating
 * zero, and DWORDs are four little-endian bytes.
 */
#include "creator/registry/hive_loading.h"

#include "platform/platform.h"

namespace {

std::string ExpandSz(const std::string& text) {
  // The stored bytes end with an explicit zero, and the data size counts it.
  return text + '\0';
}

std::string Dword(uint32_t value) {
  // The least significant byte comes first, so 7 becomes the bytes 07 00 00 00.
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
          static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
}

}  // namespace

int32_t LoadOrUnloadHive(platform::HKEY Root, const std::string& SubKey, const std::string& FileName, bool Load) {
  auto& registry = platform::Registry();
  // The privilege stays enabled for the rest of the process; its grant shows only in the load's code.
  if (int32_t error = registry.EnableRestorePrivilege()) return error;
  if (Load) return registry.LoadKey(Root, SubKey, FileName);
  // The unload's result is not read, so this branch answers 0.
  registry.UnLoadKey(Root, SubKey);
  return 0;
}

int32_t LoadHive(platform::HKEY Root, const std::string& SubKey, const std::string& FileName) {
  return LoadOrUnloadHive(Root, SubKey, FileName, true);
}

int32_t UnloadHive(platform::HKEY Root, const std::string& SubKey, const std::string& FileName) {
  return LoadOrUnloadHive(Root, SubKey, FileName, false);
}

bool RegisterEventLogSource(const std::string& LogName, const std::string& SourceName, const std::string& MessageFile,
                            uint32_t TypesSupported, uint32_t CategoryCount) {
  auto& registry = platform::Registry();
  // LogName and SourceName are inserted as given, and the path ends with a backslash.
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\" + LogName + "\\" + SourceName + "\\";
  platform::HKEY opened = 0;
  if (registry.CreateKey(platform::kHkeyLocalMachine, key, platform::kKeyAllAccess, opened) != 0) return false;
  registry.SetValue(opened, "EventMessageFile", platform::kRegExpandSz, ExpandSz(MessageFile));
  registry.SetValue(opened, "TypesSupported", platform::kRegDword, Dword(TypesSupported));
  // Category values are written only for a non-zero count, and they reuse the message file.
  if (CategoryCount != 0) {
    registry.SetValue(opened, "CategoryMessageFile", platform::kRegExpandSz, ExpandSz(MessageFile));
    registry.SetValue(opened, "CategoryCount", platform::kRegDword, Dword(CategoryCount));
  }
  // The SetValue results are not checked, so true means only that the key could be opened or
  // created.
  registry.CloseKey(opened);
  return true;
}
