// Reproducible builds: when SOURCE_DATE_EPOCH is set, every time a build writes (file and folder
// times, image records, hive keys, the boot-test build id) comes from it, so that the same inputs
// give the same bytes. The helpers here read the variable and give the time in the forms the image
// tools want.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace reproducible {

inline constexpr char kEpochVariable[] = "SOURCE_DATE_EPOCH";

// A SOURCE_DATE_EPOCH that is no time: the message says what it holds and what it should.
class EBadEpoch : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Text as decimal seconds since 1970-01-01 00:00 UTC, up to the year 9999. Throws EBadEpoch.
int64_t ParseEpoch(const std::string& Text);
// The variable's time; nullopt when it is not set (or empty). Throws EBadEpoch.
std::optional<int64_t> SourceDateEpoch();

// The time as a Windows FILETIME: 100-nanosecond steps since 1601-01-01 UTC.
uint64_t FileTimeOf(int64_t Epoch);
// The time in UTC as "YYYYMMDD-HHMMSS", the form of a build id.
std::string BuildIdOf(int64_t Epoch);

}  // namespace reproducible
