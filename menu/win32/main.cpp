// Entry of the menu program: the common controls, the form, the message loop; the program ends
// when the form closes.
// clang-format off
#include <windows.h>  // first: the other Windows headers build on its types
#include <commctrl.h>
// clang-format on

#include <exception>

#include "menu/win32/form_applications.h"

namespace {

void ShowError(const char* text) {
  MessageBoxA(nullptr, text, menu::kApplicationTitle, MB_OK | MB_ICONERROR);
}

int RunMessageLoop() {
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  try {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    menu::TformApplicationsWindow form(instance);
    if (!form.Create()) {
      ShowError("The menu window could not be created.");
      return 1;
    }
    return RunMessageLoop();
  } catch (const std::exception& error) {
    ShowError(error.what());
    return 1;
  }
}
