// The menu program's window: a borderless strip along the bottom of the work area holding a tool
// bar with one button per menu entry and Reboot at the right end. It draws what TformApplications
// decides and is the host that starts programs, shows the message and closes the form.
#pragma once

// clang-format off
#include <windows.h>  // first: the other Windows headers build on its types
#include <commctrl.h>
// clang-format on

#include <string>
#include <vector>

#include "menu/applications_menu.h"

namespace menu {

class TformApplicationsWindow : public IMenuHost {
 public:
  explicit TformApplicationsWindow(HINSTANCE instance);
  ~TformApplicationsWindow() override;
  TformApplicationsWindow(const TformApplicationsWindow&) = delete;
  TformApplicationsWindow& operator=(const TformApplicationsWindow&) = delete;

  // Creates and shows the window; false when Windows refused to create it.
  bool Create();

  std::optional<std::string> ReadFile(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  void OpenProgram(const std::string& path) override;
  void ShowMessage(const std::string& text, const std::string& caption) override;
  void CloseMainForm() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleNotify(NMHDR* header);

  void FormCreate();
  void CreateToolbar();
  void CreateButtons();
  int ImageOf(const std::string& path);
  void FitButtons();
  void Click(int command);
  void CopyHint(int command, char* text, int capacity) const;
  void CopyHint(int command, wchar_t* text, int capacity) const;

  HINSTANCE instance_;
  HWND form_ = nullptr;
  HWND toolbar_ = nullptr;
  HFONT font_ = nullptr;
  HIMAGELIST il_ = nullptr;
  TformApplications logic_;
  std::vector<TMenuButton> buttons_;
  std::vector<std::string> hints_;
};

}  // namespace menu
