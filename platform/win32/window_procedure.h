// The window procedure of a window that is a C++ object, shared by every Win32 window of ours (the
// wizard, the menu program, the sample applications): the object given to CreateWindowEx as its
// parameter is kept in the window's user data at WM_NCCREATE and told its handle through
// Attach(HWND); from then on every message goes to its OnWindowMessage(HWND, UINT, WPARAM, LPARAM).
// Messages before WM_NCCREATE go to DefWindowProc.
#pragma once

#include <windows.h>

namespace platform {

template <typename Window>
LRESULT CALLBACK WindowProcedureOf(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    static_cast<Window*>(created->lpCreateParams)->Attach(handle);
  }
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrA(handle, GWLP_USERDATA));
  return self != nullptr ? self->OnWindowMessage(handle, message, wParam, lParam)
                         : DefWindowProcA(handle, message, wParam, lParam);
}

}  // namespace platform
