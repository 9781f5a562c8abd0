/*
 * Converts at the Windows boundary: text is widened in two MultiByteToWideChar passes, one
 * measuring and one filling, and platform key integers map to and from Windows handles.
 */
#include "platform/win32/text.h"

namespace platform {

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), units);
  return wide;
}

::HKEY ToWindowsKey(HKEY key) {
  const bool predefined = key >= kHkeyClassesRoot && key <= kHkeyDynData;
  // Predefined roots widen through int32_t, so their sign reaches the upper half of a 64-bit
  // handle.
  if (predefined) return reinterpret_cast<::HKEY>(static_cast<intptr_t>(static_cast<int32_t>(key)));
  return reinterpret_cast<::HKEY>(key);
}

HKEY FromWindowsKey(::HKEY key) {
  return reinterpret_cast<HKEY>(key);
}

}  // namespace platform
