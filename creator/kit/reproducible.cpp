/*
 * Reads SOURCE_DATE_EPOCH and turns its seconds into the two forms the build needs: a FILETIME
 * count and a "YYYYMMDD-HHMMSS" id. SourceDateEpoch hands the text to ParseEpoch, and callers pass
 * the result to FileTimeOf or BuildIdOf.
 */
#include "creator/kit/reproducible.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace reproducible {
namespace {

// 9999-12-31 23:59:59 UTC: beyond it no image format keeps the date.
constexpr int64_t kLatestEpoch = 253402300799;
constexpr uint64_t kFileTimeStepsPerSecond = 10000000;
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600;

}  // namespace

int64_t ParseEpoch(const std::string& Text) {
  // The 12-digit cap keeps stoll from overflowing before the limit check. Signs and spaces are not
  // digits, so a negative time never gets through.
  const bool digits = !Text.empty() && Text.size() <= 12 && Text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoll(Text) > kLatestEpoch)
    throw EBadEpoch(std::string(kEpochVariable) + " is '" + Text +
                    "', which is no time: it takes the seconds since 1970-01-01 00:00 UTC as a whole number "
                    "(for example 1700000000), or leave it unset");
  return std::stoll(Text);
}

std::optional<int64_t> SourceDateEpoch() {
  const char* value = std::getenv(kEpochVariable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return ParseEpoch(value);
}

uint64_t FileTimeOf(int64_t Epoch) {
  // Epoch 0 gives 11644473600 * 10000000 = 116444736000000000.
  return (static_cast<uint64_t>(Epoch) + kSecondsFrom1601To1970) * kFileTimeStepsPerSecond;
}

std::string BuildIdOf(int64_t Epoch) {
  using namespace std::chrono;
  const sys_seconds time{seconds(Epoch)};
  // Flooring to whole days splits the date from the time of day: 1700000000 gives
  // "20231114-221320".
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02u%02u-%02ld%02ld%02ld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(clock.hours().count()), static_cast<long>(clock.minutes().count()),
                static_cast<long>(clock.seconds().count()));
  return text;
}

}  // namespace reproducible
