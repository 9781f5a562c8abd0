// The menu program's window: a borderless strip along the bottom of the work area holding a tool
// bar with a button per menu entry that fits, "More..." with a pop-up menu of the others, and Reboot
// at the right end. It draws what TformApplications decides and is the host that starts programs,
// shows the message and the pop-up menu, and closes the form.
#pragma once

// clang-format off
#include <windows.h>  // first: the other Windows headers build on its types
#include <commctrl.h>
// clang-format on

#include <string>
#include <vector>

#include "menu/applications_menu.h"
#include "platform/win32/window_procedure.h"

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
  std::optional<int> ChooseFromMenu(const std::vector<TMenuButton>& items) override;
  TProgramRun RunAndWait(const std::string& path, const std::string& arguments, int timeoutSeconds) override;
  std::vector<std::string> FilesBelow(const std::string& folder) override;
  void AppendToFile(const std::string& path, const std::string& text) override;
  void WriteSerial(const std::string& text) override;
  std::optional<uint32_t> PeFirmwareType() override;
  bool UefiVariablesAvailable() override;

 private:
  friend LRESULT CALLBACK platform::WindowProcedureOf<TformApplicationsWindow>(HWND, UINT, WPARAM, LPARAM);
  void Attach(HWND window);
  LRESULT OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleNotify(NMHDR* header);

  void FormCreate();
  void CreateImages();
  HICON LoadPicture(int id) const;
  int AddImage(HICON icon);
  int ImageOf(const TMenuButton& button) const;
  HWND NewToolbar(DWORD visibility);
  void AddButtons(HWND toolbar, const std::vector<TMenuButton>& buttons) const;
  std::vector<int> MeasureButtons(const std::vector<TMenuButton>& buttons);
  void CreateButtons(const std::vector<int>& widths);
  RECT ScreenRectOf(int command) const;
  void AppendMenuItem(HMENU menu, const TMenuButton& item) const;
  // The pop-up's items leave their picture to the window (HBMMENU_CALLBACK): the entry's icon.
  bool MeasureMenuIcon(MEASUREITEMSTRUCT& item) const;
  bool DrawMenuIcon(const DRAWITEMSTRUCT& item) const;
  void Click(int command);
  void CopyHint(int command, char* text, int capacity) const;
  void CopyHint(int command, wchar_t* text, int capacity) const;

  HINSTANCE instance_;
  HWND form_ = nullptr;
  HWND toolbar_ = nullptr;
  HFONT font_ = nullptr;
  HIMAGELIST il_ = nullptr;
  // Indexes in il_, or I_IMAGENONE: the pictures of Reboot and "More...", each entry's icon by entry
  // index.
  int rebootImage_ = I_IMAGENONE;
  int moreImage_ = I_IMAGENONE;
  std::vector<int> entryImages_;
  TformApplications logic_;
  std::vector<TMenuButton> buttons_;
  std::vector<std::string> hints_;
  // COM1 once opened; INVALID_HANDLE_VALUE when there is none, nullptr before the first line.
  HANDLE serial_ = nullptr;
};

}  // namespace menu
