/*
 * Supplies the POSIX clock: local wall-clock time with milliseconds, and a monotonic millisecond
 * tick count. ResetDefaultServices resets the Machine.
 */
#include <sys/time.h>

#include <chrono>
#include <ctime>

#include "machine/machine.h"
#include "platform/default_services.h"

namespace platform {
namespace {

class PosixClock final : public IClock {
 public:
  LocalTime Now() override {
    timeval now;
    gettimeofday(&now, nullptr);
    tm local;
    localtime_r(&now.tv_sec, &local);
    // tm_year counts from 1900 and tm_mon from 0. Milliseconds come from the microseconds, e.g.
    // 123456 µs gives 123.
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(now.tv_usec / 1000)};
  }

  uint64_t TickCount() override {
    using namespace std::chrono;
    // steady_clock ignores wall-clock changes; its epoch is unspecified, so only differences
    // between ticks mean anything.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
};

}  // namespace

std::unique_ptr<IClock> MakeDefaultClock() {
  return std::make_unique<PosixClock>();
}

void ResetDefaultServices() {
  Machine::Reset();
}

}  // namespace platform
