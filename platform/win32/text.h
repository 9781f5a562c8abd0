// Text at the Windows boundary: 8-bit text in the ANSI code page is widened only for the calls
// that take wide strings, and handles cross the interfaces as plain integers.
#pragma once

#include <string>

#include "platform/registry.h"
#include "platform/win32/windows_api.h"

namespace platform {

// The ANSI code page's text as UTF-16; bytes the code page does not know become U+FFFD.
std::wstring Widen(const std::string& text);
// A root or open key as the registry calls take it; predefined roots keep their sign-extended form.
::HKEY ToWindowsKey(HKEY key);
HKEY FromWindowsKey(::HKEY key);

}  // namespace platform
