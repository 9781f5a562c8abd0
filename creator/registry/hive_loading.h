// Loading hive files into the live registry and unloading them under the restore privilege, and the
// event-log source the creator registers when it starts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry.h"

// The registration the creator makes at start-up.
constexpr const char* kHiveManagerLogName = "Application";
constexpr const char* kHiveManagerSourceName = "KRT HiveManager";
constexpr uint32_t kHiveManagerTypesSupported = 7;
constexpr uint32_t kHiveManagerCategoryCount = 2;

// Enables the restore privilege, then loads FileName as Root\SubKey (Root: HKEY_LOCAL_MACHINE or
// HKEY_USERS) or unloads Root\SubKey. Loading answers the system's code (0 = success); unloading
// always answers 0 once the privilege step could be made. A failing privilege step answers its code.
int32_t LoadOrUnloadHive(platform::HKEY Root, const std::string& SubKey, const std::string& FileName, bool Load);
int32_t LoadHive(platform::HKEY Root, const std::string& SubKey, const std::string& FileName);
// FileName is not used.
int32_t UnloadHive(platform::HKEY Root, const std::string& SubKey, const std::string& FileName);

// Creates HKLM\SYSTEM\CurrentControlSet\Services\EventLog\<LogName>\<SourceName>\ and writes
// EventMessageFile and TypesSupported, plus CategoryMessageFile and CategoryCount when CategoryCount
// is not 0. False, writing nothing, when the key cannot be opened or created.
bool RegisterEventLogSource(const std::string& LogName, const std::string& SourceName, const std::string& MessageFile,
                            uint32_t TypesSupported, uint32_t CategoryCount);
