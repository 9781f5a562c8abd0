// QuarnyBootCD for Windows: the process-wide start-up comes first, then the common controls, the
// wizard's window and the message loop. The program ends when the window closes.
#include <exception>

#include "creator/main/startup.h"
#include "creator/main/win32/wizard_window.h"
#include "platform/processes.h"

namespace {

int RunMessageLoop(qbcd::TWizardWindow& window) {
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (window.TranslateDialogKeys(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int showCommand) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // The folder chooser's new dialog style needs a single-threaded apartment.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int result = 1;
  try {
    qbcd::InitializeCreator();
    qbcd::TWizardWindow window(instance, platform::OwnProgramFolder());
    window.Show(showCommand);
    result = RunMessageLoop(window);
  } catch (const std::exception& error) {
    MessageBoxA(nullptr, error.what(), qbcd::ApplicationTitle, MB_ICONERROR | MB_OK);
  }
  CoUninitialize();
  return result;
}
