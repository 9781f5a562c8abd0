// The wizard's Win32 window: common controls bound to the toolkit-neutral form. User input calls
// the form's handlers; after each, and whenever the form lets pending messages run, the controls
// take the form's state again.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "creator/main/form_qbcd.h"
// clang-format off
#include "platform/win32/windows_api.h"
#include <commctrl.h>
// clang-format on
#include "platform/win32/window_procedure.h"

namespace qbcd {

class TWizardWindow : public IWizardHost {
 public:
  TWizardWindow(HINSTANCE Instance, const std::string& ProgramFolder);
  ~TWizardWindow() override;
  TWizardWindow(const TWizardWindow&) = delete;
  TWizardWindow& operator=(const TWizardWindow&) = delete;

  HWND Handle() const { return window_; }
  const TformQBCD& Form() const { return *form_; }
  // Shows the window; the form's first show runs here.
  void Show(int ShowCommand);
  // Lets the dialog keys (Tab, accelerators) of the window act on Message; true when they did.
  bool TranslateDialogKeys(MSG& Message);

  // IWizardHost.
  void ProcessMessages() override;
  std::optional<std::string> ChooseFolder(const std::string& StartFolder) override;
  void ShowMessage(const std::string& Text) override;

 private:
  friend LRESULT CALLBACK platform::WindowProcedureOf<TWizardWindow>(HWND, UINT, WPARAM, LPARAM);
  void Attach(HWND /*Window*/) {}
  LRESULT OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  HWND AddControl(const char* ClassName, const std::string& Text, DWORD Style, DWORD ExStyle = 0, int Id = 0);
  void CreatePictures();
  void Layout();
  void LayoutPage(const RECT& Area);
  void OnCommand(int Id, int Code, HWND Control);
  LRESULT OnNotify(const NMHDR& Header);
  LRESULT OnListItemChanging(const NMLISTVIEW& Change);
  void OnListItemChanged(const NMLISTVIEW& Change);
  bool OnSetCursor(HWND Control);
  LRESULT OnControlColour(HDC Context, HWND Control);
  void DrawTab(const DRAWITEMSTRUCT& Item);
  void OnClose();
  void SyncFromForm() override;
  void CloseWindow() override;
  void SyncPages();
  void SyncActions();
  void SyncChecks();
  // Page 1's lists: the architectures and the boot files.
  void SyncChoices();
  void FillApplicationList();
  void FitColumns();
  void WriteMemo(TMemo::TWrite Write, const std::string& Line);
  LRESULT MemoLastLineStart() const;
  void ShowMemoLastLine();
  void CreateDriversRow();
  void CreateResultControls();
  void LayoutDriversRow(const RECT& Area);
  // Places the log, the progress bar and the result's controls; Top: under the intro panel.
  void LayoutCreatePage(const RECT& Area, int Top);
  void SyncProgress();
  // Page 3's choice of what the run makes, and why no USB stick image can be made where it cannot.
  void CreateOutputChoice();
  void SyncOutputChoice();
  // A click on a box of the choice: the form decides, the box follows it.
  void OnOutputChoiceClicked(HWND Box);
  void SyncResult();
  void OnOpenFolder(size_t Row);
  void OnCopyPath(size_t Row);
  // Boots each made file in QEMU, its progress and result in the log.
  void OnBootTest();
  void OnShowScreenshot();

  std::unique_ptr<TformQBCD> form_;
  HINSTANCE instance_;
  HWND window_ = nullptr;
  HWND pcMain_ = nullptr;
  // The controls each page shows; only the active page's are visible.
  std::array<std::vector<HWND>, 3> pageControls_;
  std::array<HWND, 3> introPanels_{};
  std::array<HWND, 3> introLabels_{};
  HWND groupAIK_ = nullptr, labelAIKPath_ = nullptr, editAIKPath_ = nullptr, bnBrowseAIKPath_ = nullptr;
  HWND labelArchitecture_ = nullptr, cbArchitecture_ = nullptr;
  HWND labelBootFiles_ = nullptr, cbBootFiles_ = nullptr;
  HWND labelAIKStatusHeader_ = nullptr, labelAIKStatus_ = nullptr;
  HWND lvApps_ = nullptr, labelLeftOutPlugins_ = nullptr, memoAction_ = nullptr;
  HWND labelDrivers_ = nullptr, editDrivers_ = nullptr, bnBrowseDrivers_ = nullptr, bnClearDrivers_ = nullptr;
  HWND progressRun_ = nullptr;
  HWND cbMakeISO_ = nullptr, cbMakeUSBImage_ = nullptr, labelUSBImageUnavailable_ = nullptr;
  // Shown once a run has made its files: one row for each, where it is and what can be done with it.
  struct TResultRow {
    HWND Path = nullptr, OpenFolder = nullptr, CopyPath = nullptr;
  };
  // As many as a run can make: the CD image and the USB stick image.
  std::array<TResultRow, 2> resultRows_{};
  HWND bnBootTest_ = nullptr, bnShowScreenshot_ = nullptr;
  // The boot test's last screenshot; "" before one was saved.
  std::string lastScreenshot_;
  size_t rowsShown_ = 0;
  bool bootTesting_ = false;
  HWND bnPrevious_ = nullptr, bnNext_ = nullptr, bnClose_ = nullptr;
  HFONT font_ = nullptr, boldFont_ = nullptr, memoFont_ = nullptr;
  HBRUSH windowBrush_ = nullptr;
  HIMAGELIST ilMain_ = nullptr, ilProducts_ = nullptr;
  // Set while the controls are being changed to match the form, so their notifications are not
  // taken as input.
  bool syncing_ = false;
  size_t memoLineCount_ = 0;
};

}  // namespace qbcd
