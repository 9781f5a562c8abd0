// GetTickCount64 for the 32-bit programs that must start on Windows XP, whose KERNEL32 lacks it: the
// static threads library and our clock call it, and one missing import stops a program before it
// starts. This file defines the import's pointer itself, so the linker takes it instead of
// KERNEL32's entry; it calls the real function where Windows has it.
#include <windows.h>

namespace {

using TickCountCall = ULONGLONG(WINAPI*)();

// The 32-bit count wraps every 49.7 days; a wrap is seen as a count smaller than the last one.
ULONGLONG WINAPI WidenedTickCount() {
  static volatile LONG lastLow = 0;
  static volatile LONG wraps = 0;
  const DWORD now = GetTickCount();
  const DWORD last = static_cast<DWORD>(InterlockedExchange(&lastLow, static_cast<LONG>(now)));
  if (now < last) InterlockedIncrement(&wraps);
  return (static_cast<ULONGLONG>(static_cast<DWORD>(wraps)) << 32) | now;
}

// Looked up at every call: a function-local static would take the threads library's lock, whose
// waits may come back here.
ULONGLONG WINAPI TickCount64() {
  const auto real = reinterpret_cast<TickCountCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount64")));
  return real != nullptr ? real() : WidenedTickCount();
}

}  // namespace

// The name the callers' import reference asks for (i686 decoration of a stdcall import).
extern "C" TickCountCall qbcd_GetTickCount64_import __asm__("__imp__GetTickCount64@0");
TickCountCall qbcd_GetTickCount64_import = TickCount64;
