// The registry helpers every registry access of the creator goes through: one value per call, named
// by root key, key path, value name and view (Bits 32 or 64); they answer true or false.
#pragma once

#include <cstdint>
#include <string>

#include "creator/registry/my_registry.h"
#include "platform/registry.h"

// True when the value was read as text (REG_SZ, REG_EXPAND_SZ as stored, REG_MULTI_SZ as items each
// followed by CR LF); Value is untouched otherwise.
bool RegReadString(platform::HKEY Root, const std::string& Key, const std::string& Name, std::string& Value,
                   uint8_t Bits);
// Stores REG_SZ, creating the key and its parents.
bool RegWriteString(platform::HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value,
                    uint8_t Bits);
// Kind 2 (REG_SZ), 3 (REG_EXPAND_SZ) or 9 (REG_MULTI_SZ, items separated by CR LF); any other kind
// writes nothing and answers false.
bool RegWriteStringEx(platform::HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value,
                      TRegDataKind Kind, uint8_t Bits);
// Stores REG_DWORD, creating the key and its parents; true when the key could be opened or created.
bool RegWriteDWORD(platform::HKEY Root, const std::string& Key, const std::string& Name, int32_t Value, uint8_t Bits);
// View 0: the 32-bit view, 1: the 64-bit view (any other value: 32-bit). True when the key can be
// opened for reading; never raises.
bool RegKeyExists(platform::HKEY Root, const std::string& Key, int View);
// Splits HKLM\SOFTWARE\Vendor\App\InstallDir into Root, Key "\SOFTWARE\Vendor\App\" and Name
// "InstallDir"; a trailing backslash names the default value (empty Name). False for no backslash
// (outputs untouched) or an unknown root name (Root set to 0).
bool SplitRegPath(const std::string& FullPath, platform::HKEY& Root, std::string& Key, std::string& Name);
// The root key of "HKEY_LOCAL_MACHINE", "HKLM" and the like (exact case), or 0.
platform::HKEY RegRootFromName(const std::string& Name);
