// An independent look at hive files for the registry tests: the hivexget tool, run as a process,
// and small ways to put and get raw values through the platform's registry service.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry.h"

namespace qbcd_test {

struct ToolAnswer {
  int Status = -1;
  std::string Output;  // without the trailing newline
};

// hivexget HIVE KEY [VALUE]; Key uses backslashes and no leading one ("" for the root).
ToolAnswer Hivexget(const std::string& nativeHive, const std::string& key, const std::string& value = "");

// Creates the key and stores the value with the exact type and bytes; fails the test on an error.
void PutRawValue(platform::HKEY root, const std::string& key, const std::string& name, uint32_t type,
                 const std::string& data, uint32_t access = platform::kKeyAllAccess);
// The value's type and bytes; the platform's error code.
int32_t GetRawValue(platform::HKEY root, const std::string& key, const std::string& name, uint32_t& type,
                    std::string& data, uint32_t access = platform::kKeyRead);

std::string FileBytes(const std::string& nativePath);

}  // namespace qbcd_test
