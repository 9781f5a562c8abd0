// The clock on the Windows API, and the services' shared state (none on Windows).
#include "platform/default_services.h"
#include "platform/win32/windows_api.h"

namespace platform {
namespace {

class Win32Clock final : public IClock {
 public:
  LocalTime Now() override {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
  }

  uint64_t TickCount() override { return GetTickCount64(); }
};

}  // namespace

std::unique_ptr<IClock> MakeDefaultClock() {
  return std::make_unique<Win32Clock>();
}

// The Windows services read nothing that a test could change under them.
void ResetDefaultServices() {}

}  // namespace platform
