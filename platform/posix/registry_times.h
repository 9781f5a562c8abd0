// The times in a hive file held to a reproducible build's time. libhivex stamps every key it changes
// with the current time when it writes the file and offers no way to give another, so after each
// commit of a reproducible build the file's own records are set: every key record's time and the
// header's that lie after the build's time become it, and the header's checksum is made anew.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// SOURCE_DATE_EPOCH as a FILETIME; nullopt when it is not set or holds no number (a build refuses
// such a value before it writes anything).
std::optional<uint64_t> ReproducibleHiveTime();

// Sets every time in the hive file at NativePath later than FileTime to FileTime; the file is
// rewritten only when one was later. False when it cannot be read or written or is no hive file.
bool ClampHiveTimes(const std::string& nativePath, uint64_t fileTime);

}  // namespace platform
