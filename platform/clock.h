// Clock service of the platform: the local time.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

class IClock {
 public:
  virtual ~IClock() = default;
  virtual LocalTime Now() = 0;
  // Milliseconds from an arbitrary start, never going back (GetTickCount).
  virtual uint64_t TickCount() = 0;
};

}  // namespace platform
