/*
 * Shows the wizard form on a Win32 window: three pages in an owner-drawn tab control, each a set
 * of child controls shown or hidden together, with Previous, Next and Close below. The form
 * (form_) holds all state and logic. User events go into its handlers through form_->Handle, and
 * SyncFromForm copies its state back into the controls. syncing_ is set during that copy, so
 * notifications caused by the window's own updates are not taken as user input. Work such as the
 * boot test runs on this thread, and ProcessMessages keeps the window responsive in between steps.
 * Layout places every control from the client size and is rerun on each resize and whenever the
 * result rows appear or go.
 */
#include "creator/main/win32/wizard_window.h"

#include <algorithm>

#include "base/text_rules.h"
#include "creator/main/startup.h"
#include "creator/main/win32/boot_test_runner.h"
#include "platform/exception.h"
#include "platform/platform.h"
#include "resource.h"

namespace qbcd {
namespace {

// Registered in the constructor and used at once to create the window.
constexpr const char* kWindowClass = "TformQBCD";
// Client size on opening; the window's smallest tracking size is half of it.
constexpr int kClientWidth = 592, kClientHeight = 482;
constexpr int kMargin = 8, kGap = 6;
constexpr int kIntroHeight = 81, kDividerHeight = 2;
constexpr int kButtonWidth = 89, kButtonHeight = 25;
constexpr int kBrowseWidth = 27, kBrowseHeight = 21;
constexpr int kCaptionWidth = 90;
constexpr int kArchitectureWidth = 80;
constexpr int kArchitectureListHeight = 60;
constexpr int kTabPadding = 4, kTabImageSize = 16;
// Room under the application list for the plugin files that were left out.
constexpr int kLeftOutHeight = 48;
// The caption, then the item's sub-items: purpose, availability, the menu programs' machine type.
constexpr int kColumnCount = 4;
constexpr int kColumnWidths[kColumnCount] = {176, 216, 72, 56};
constexpr const char* kColumnCaptions[kColumnCount] = {"Application", "Purpose", "Status", "Machine"};
constexpr int kDriversCaptionWidth = 112;
constexpr int kProgressHeight = 16;
// Two lines of the path, which wraps where the window is too narrow for it.
constexpr int kISOPathHeight = 30;
constexpr int kBootTestWidth = 150;
constexpr int kMakeISOWidth = 110, kMakeUSBImageWidth = 110;
// Room for the reason the USB stick image cannot be made, two lines of it.
constexpr int kOutputChoiceHeight = 28;
// What the USB stick image maker runs, looked for on PATH.
constexpr const char* kUsbImageTools[] = {"mkfs.fat", "mcopy", "syslinux"};

// Ids count up from 100 (kIdMakeUSBImage is 117), so all of them must stay below kIdResultRows for
// OnCommand's default branch to see only result-row buttons.
enum ControlId : int {
  kIdTabs = 100,
  kIdEditAIKPath,
  kIdBrowseAIKPath,
  kIdArchitecture,
  kIdBootFiles,
  kIdAIKStatus,
  kIdIntro2,
  kIdApps,
  kIdMemo,
  kIdPrevious,
  kIdNext,
  kIdClose,
  kIdBrowseDrivers,
  kIdClearDrivers,
  kIdBootTest,
  kIdShowScreenshot,
  kIdMakeISO,
  kIdMakeUSBImage,
  // Result row i's buttons: open its folder at kIdResultRows + 2 i, copy its path at the next.
  kIdResultRows = 200
};

// A drop-down list of page 1 as the form has it; a list of one item offers no choice.
void SyncChoice(HWND list, const std::vector<std::string>& items, const std::string& chosen) {
  // The list is rebuilt each time; a chosen name not among the items gives index -1, no selection.
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  for (const std::string& name : items) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  const auto found = std::find(items.begin(), items.end(), chosen);
  SendMessageA(list, CB_SETCURSEL, found == items.end() ? -1 : found - items.begin(), 0);
  // A single item, or none, leaves the list disabled.
  EnableWindow(list, items.size() > 1);
}

std::string WindowText(HWND control) {
  // One more than the length for the terminator; the result is then cut back to the count actually
  // copied.
  std::string text(static_cast<size_t>(GetWindowTextLengthA(control)) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowTextA(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void SetTextIfChanged(HWND control, const std::string& text) {
  // Skipping equal text avoids needless repaints and, for edits, an EN_CHANGE that the form would
  // otherwise get.
  if (WindowText(control) != text) SetWindowTextA(control, text.c_str());
}

HFONT MakeFont(const char* face, int points, int weight, DWORD pitchAndFamily) {
  HDC screen = GetDC(nullptr);
  // A negative height asks for that character height: 8 points at 96 dpi is -MulDiv(8, 96, 72) =
  // -11 pixels.
  const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, pitchAndFamily, face);
}

HIMAGELIST MakeImageList(HINSTANCE instance, std::initializer_list<int> icons) {
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, static_cast<int>(icons.size()), 0);
  for (int icon : icons) {
    // The image list keeps its own copy of the icon, so the loaded handle is destroyed right after
    // it is added.
    auto handle = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(icon), IMAGE_ICON, 16, 16, 0));
    ImageList_AddIcon(list, handle);
    DestroyIcon(handle);
  }
  return list;
}

void Place(HWND control, int left, int top, int width, int height) {
  // Negative sizes, reached when the window is made very small, are clamped to zero.
  MoveWindow(control, left, top, width > 0 ? width : 0, height > 0 ? height : 0, TRUE);
}

bool StateImageChanged(const NMLISTVIEW& change) {
  // Only a change of the check box counts, and not the first state image an item gets when
  // inserted, whose old bits are 0.
  return (change.uChanged & LVIF_STATE) != 0 && ((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK) != 0 &&
         (change.uOldState & LVIS_STATEIMAGEMASK);
}

bool CheckedIn(UINT state) {
  // The state image index sits in bits 12 to 15; with list-view check boxes 1 is unchecked and 2
  // is checked.
  return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

// The text goes to the clipboard as ANSI text, as the window's controls hold it.
bool CopyToClipboard(HWND owner, const std::string& text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  bool copied = false;
  // Size plus one for the terminator; once SetClipboardData succeeds the clipboard owns the
  // memory, and only on failure is it freed here.
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
    lstrcpynA(static_cast<char*>(GlobalLock(memory)), text.c_str(), static_cast<int>(text.size()) + 1);
    GlobalUnlock(memory);
    copied = SetClipboardData(CF_TEXT, memory) != nullptr;
    if (!copied) GlobalFree(memory);
  }
  CloseClipboard();
  return copied;
}

// Names of the tools not found, in kUsbImageTools order; an empty list means all three are there.
std::vector<std::string> MissingUsbImageTools() {
  std::vector<std::string> missing;
  char found[MAX_PATH] = {};
  // "mkfs.fat" has an extension of its own already, so SearchPath would not add ".exe" to it.
  for (const char* tool : kUsbImageTools)
    if (SearchPathA(nullptr, (std::string(tool) + ".exe").c_str(), nullptr, MAX_PATH, found, nullptr) == 0)
      missing.push_back(tool);
  return missing;
}

int CALLBACK StartAtFolder(HWND dialog, UINT message, LPARAM /*parameter*/, LPARAM startFolder) {
  // TRUE tells the dialog that the parameter is a path string, the start folder ChooseFolder
  // passes in.
  if (message == BFFM_INITIALIZED) SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, startFolder);
  return 0;
}

}  // namespace

TWizardWindow::TWizardWindow(HINSTANCE Instance, const std::string& ProgramFolder)
    : form_(std::make_unique<TformQBCD>(*this, ProgramFolder)), instance_(Instance) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &platform::WindowProcedureOf<TWizardWindow>;
  windowClass.hInstance = Instance;
  windowClass.hIcon = LoadIconA(Instance, MAKEINTRESOURCEA(IDI_QUARNYBOOTCD));
  windowClass.hIconSm =
      static_cast<HICON>(LoadImageA(Instance, MAKEINTRESOURCEA(IDI_QUARNYBOOTCD), IMAGE_ICON, 16, 16, 0));
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExA(&windowClass);

  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CONTROLPARENT);
  // this is passed as the creation parameter for WindowProcedureOf; messages sent before
  // CreateWindowExA returns find window_ still null.
  window_ = CreateWindowExA(WS_EX_CONTROLPARENT, kWindowClass, ApplicationTitle, WS_OVERLAPPEDWINDOW, 0, 0,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, Instance, this);
  // Thrown before the message loop, it reaches WinMain's message box.
  if (window_ == nullptr) throw platform::Exception("The wizard's window could not be created.");
  CreateControls();
  Layout();
  // The log and the tool check are hooked up before FormCreate, so lines written during creation
  // reach the log.
  form_->memoAction.OnWrite = [this](TMemo::TWrite write, const std::string& line) { WriteMemo(write, line); };
  form_->MissingUsbImageTools = MissingUsbImageTools;
  form_->Handle([this] { form_->FormCreate(); });
  // The plugin files read at creation decide whether the list leaves room for those left out.
  Layout();
}

TWizardWindow::~TWizardWindow() {
  // Unhooked first, so lines FormDestroy writes no longer go to a log control about to be
  // destroyed.
  form_->memoAction.OnWrite = nullptr;
  form_->FormDestroy();
  // After a normal close the window is already gone; otherwise destroying it posts the quit
  // message.
  if (IsWindow(window_)) DestroyWindow(window_);
  for (HFONT font : {font_, boldFont_, memoFont_}) DeleteObject(font);
  DeleteObject(windowBrush_);
  ImageList_Destroy(ilMain_);
  ImageList_Destroy(ilProducts_);
}

void TWizardWindow::Show(int ShowCommand) {
  ShowWindow(window_, ShowCommand);
  UpdateWindow(window_);
  // The list shows what was read even when the first show fails (a log that cannot be written).
  form_->Handle([this] { form_->FormShow(); });
  FillApplicationList();
  SyncFromForm();
}

bool TWizardWindow::TranslateDialogKeys(MSG& Message) {
  // Handles Tab, Shift+Tab and the & accelerators among the WS_TABSTOP controls, which
  // WS_EX_CONTROLPARENT lets reach nested controls.
  return IsWindow(window_) && IsDialogMessageA(window_, &Message);
}

HWND TWizardWindow::AddControl(const char* ClassName, const std::string& Text, DWORD Style, DWORD ExStyle, int Id) {
  // Every control starts at zero size; Layout gives it its place. For a child window the HMENU
  // argument is its control id.
  HWND control = CreateWindowExA(ExStyle, ClassName, Text.c_str(), WS_CHILD | WS_VISIBLE | Style, 0, 0, 0, 0, window_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), instance_, nullptr);
  SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

void TWizardWindow::CreatePictures() {
  font_ = MakeFont("Tahoma", 8, FW_NORMAL, DEFAULT_PITCH | FF_SWISS);
  boldFont_ = MakeFont("Tahoma", 8, FW_BOLD, DEFAULT_PITCH | FF_SWISS);
  memoFont_ = MakeFont("Courier New", 8, FW_NORMAL, FIXED_PITCH | FF_MODERN);
  windowBrush_ = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  ilMain_ = MakeImageList(instance_, {IDI_PAGE_BLANK, IDI_PAGE_CHECK});
  ilProducts_ = MakeImageList(instance_, {IDI_PRODUCT_0, IDI_PRODUCT_1, IDI_PRODUCT_2});
}

void TWizardWindow::CreateControls() {
  CreatePictures();
  SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  const std::string intros[3] = {TformQBCD::label1Intro, TformQBCD::label2Intro(), TformQBCD::label3Intro()};
  for (size_t page = 0; page < 3; ++page) {
    // The panel with its edge is the frame behind the intro text; the label sits inside it with a
    // margin.
    introPanels_[page] = AddControl(WC_STATICA, "", 0, WS_EX_CLIENTEDGE);
    introLabels_[page] =
        AddControl(WC_STATICA, intros[page], SS_CENTER | (page == 1 ? SS_NOTIFY : 0), 0, page == 1 ? kIdIntro2 : 0);
    pageControls_[page] = {introPanels_[page], introLabels_[page]};
  }
  groupAIK_ = AddControl(WC_BUTTONA, "Windows AIK Properties", BS_GROUPBOX);
  labelAIKPath_ = AddControl(WC_STATICA, "Path to &folder:", 0);
  editAIKPath_ = AddControl(WC_EDITA, "", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kIdEditAIKPath);
  bnBrowseAIKPath_ = AddControl(WC_BUTTONA, form_->aBrowseAIKPath.Caption, WS_TABSTOP, 0, kIdBrowseAIKPath);
  // The CD's architecture, among those whose Windows PE the kit has.
  labelArchitecture_ = AddControl(WC_STATICA, "&Architecture:", 0);
  cbArchitecture_ = AddControl(WC_COMBOBOXA, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, kIdArchitecture);
  // The certificate the CD's UEFI boot files are signed for, where the kit has more than the 2011 ones.
  labelBootFiles_ = AddControl(WC_STATICA, "&Boot files:", 0);
  cbBootFiles_ = AddControl(WC_COMBOBOXA, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, kIdBootFiles);
  labelAIKStatusHeader_ = AddControl(WC_STATICA, "Status:", 0);
  // Reports clicks, which go to labelAIKStatusClick, and gets the hand cursor in OnSetCursor.
  labelAIKStatus_ = AddControl(WC_STATICA, form_->labelAIKStatus, SS_NOTIFY, 0, kIdAIKStatus);
  SendMessageA(labelAIKStatus_, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
  pageControls_[0].insert(pageControls_[0].end(),
                          {groupAIK_, labelAIKPath_, editAIKPath_, bnBrowseAIKPath_, labelArchitecture_,
                           cbArchitecture_, labelBootFiles_, cbBootFiles_, labelAIKStatusHeader_, labelAIKStatus_});

  // Single selection; the check boxes come from the extended style set next, and each row shows
  // its product icon from ilProducts_.
  lvApps_ = AddControl(WC_LISTVIEWA, "", WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE,
                       kIdApps);
  ListView_SetExtendedListViewStyle(lvApps_, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  ListView_SetImageList(lvApps_, ilProducts_, LVSIL_SMALL);
  for (int column = 0; column < kColumnCount; ++column) {
    LVCOLUMNA header{};
    header.mask = LVCF_TEXT | LVCF_WIDTH;
    header.cx = kColumnWidths[column];
    header.pszText = const_cast<char*>(kColumnCaptions[column]);
    SendMessageA(lvApps_, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&header));
  }
  pageControls_[1].push_back(lvApps_);
  labelLeftOutPlugins_ = AddControl(WC_STATICA, "", 0);
  pageControls_[1].push_back(labelLeftOutPlugins_);
  CreateDriversRow();

  memoAction_ =
      AddControl(WC_EDITA, "", WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL,
                 WS_EX_CLIENTEDGE, kIdMemo);
  SendMessageA(memoAction_, WM_SETFONT, reinterpret_cast<WPARAM>(memoFont_), FALSE);
  // 0 lifts the edit's default text limit, so a long log is not cut off.
  SendMessageA(memoAction_, EM_SETLIMITTEXT, 0, 0);
  pageControls_[2].push_back(memoAction_);
  CreateOutputChoice();
  CreateResultControls();

  bnPrevious_ = AddControl(WC_BUTTONA, form_->aPrevious.Caption, WS_TABSTOP, 0, kIdPrevious);
  bnNext_ = AddControl(WC_BUTTONA, form_->aNext.Caption, WS_TABSTOP, 0, kIdNext);
  bnClose_ = AddControl(WC_BUTTONA, form_->aClose.Caption, WS_TABSTOP, 0, kIdClose);

  // The page control lies below the pages' controls and does not paint over them.
  pcMain_ = AddControl(WC_TABCONTROLA, "", WS_CLIPSIBLINGS | TCS_OWNERDRAWFIXED, 0, kIdTabs);
  TabCtrl_SetImageList(pcMain_, ilMain_);
  for (int page = 0; page < 3; ++page) {
    TCITEMA tab{};
    tab.mask = TCIF_TEXT | TCIF_IMAGE;
    // The tab control copies the caption, so the pointer need only live for the call.
    tab.pszText = const_cast<char*>(form_->Pages[static_cast<size_t>(page)].Caption.c_str());
    SendMessageA(pcMain_, TCM_INSERTITEMA, page, reinterpret_cast<LPARAM>(&tab));
  }
  // Moved to the bottom of the z-order, the tab control is painted before, and so under, the
  // pages' controls made earlier.
  SetWindowPos(pcMain_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Driver packages the CD loads when it starts: a folder chosen, shown, and cleared again.
void TWizardWindow::CreateDriversRow() {
  labelDrivers_ = AddControl(WC_STATICA, "Drivers for the CD:", 0);
  editDrivers_ = AddControl(WC_EDITA, "", WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY, WS_EX_CLIENTEDGE);
  bnBrowseDrivers_ = AddControl(WC_BUTTONA, "...", WS_TABSTOP, 0, kIdBrowseDrivers);
  bnClearDrivers_ = AddControl(WC_BUTTONA, "Clear", WS_TABSTOP, 0, kIdClearDrivers);
  pageControls_[1].insert(pageControls_[1].end(), {labelDrivers_, editDrivers_, bnBrowseDrivers_, bnClearDrivers_});
}

// The boxes do not tick themselves: the form may refuse a change.
void TWizardWindow::CreateOutputChoice() {
  cbMakeISO_ = AddControl(WC_BUTTONA, form_->cbMakeISO.Caption, WS_TABSTOP | BS_CHECKBOX, 0, kIdMakeISO);
  cbMakeUSBImage_ = AddControl(WC_BUTTONA, form_->cbMakeUSBImage.Caption, WS_TABSTOP | BS_CHECKBOX, 0, kIdMakeUSBImage);
  labelUSBImageUnavailable_ = AddControl(WC_STATICA, "", 0);
  pageControls_[2].insert(pageControls_[2].end(), {cbMakeISO_, cbMakeUSBImage_, labelUSBImageUnavailable_});
}

void TWizardWindow::CreateResultControls() {
  progressRun_ = AddControl(PROGRESS_CLASSA, "", 0);
  SendMessageA(progressRun_, PBM_SETRANGE32, 0, 100);
  pageControls_[2].push_back(progressRun_);
  for (size_t row = 0; row < resultRows_.size(); ++row) {
    const int id = kIdResultRows + 2 * static_cast<int>(row);
    // A read-only edit wraps a long path anywhere, and its text can be selected.
    resultRows_[row].Path = AddControl(WC_EDITA, "", WS_TABSTOP | ES_MULTILINE | ES_READONLY);
    resultRows_[row].OpenFolder = AddControl(WC_BUTTONA, "Open folder", WS_TABSTOP, 0, id);
    resultRows_[row].CopyPath = AddControl(WC_BUTTONA, "Copy path", WS_TABSTOP, 0, id + 1);
  }
  bnBootTest_ = AddControl(WC_BUTTONA, "Test in a virtual machine", WS_TABSTOP, 0, kIdBootTest);
  bnShowScreenshot_ = AddControl(WC_BUTTONA, "Show screenshot", WS_TABSTOP, 0, kIdShowScreenshot);
}

void TWizardWindow::Layout() {
  RECT client;
  GetClientRect(window_, &client);
  const int buttonTop = client.bottom - kMargin - kButtonHeight;
  int left = client.right - kMargin - kButtonWidth;
  // Placed right to left: Close at the right edge, then Next, then Previous, each a gap apart.
  for (HWND button : {bnClose_, bnNext_, bnPrevious_}) {
    Place(button, left, buttonTop, kButtonWidth, kButtonHeight);
    left -= kButtonWidth + kGap;
  }
  RECT area{kMargin, kMargin, client.right - kMargin, buttonTop - kMargin};
  Place(pcMain_, area.left, area.top, area.right - area.left, area.bottom - area.top);
  // The tab control's own macro casts in the old style.
  SendMessageA(pcMain_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  InflateRect(&area, -kMargin, -kMargin);
  LayoutPage(area);
}

void TWizardWindow::LayoutPage(const RECT& Area) {
  const int width = Area.right - Area.left;
  // All three pages are laid out on each call, hidden ones too, since they share the same area.
  for (size_t page = 0; page < 3; ++page) {
    Place(introPanels_[page], Area.left, Area.top, width, kIntroHeight);
    Place(introLabels_[page], Area.left + kMargin, Area.top + kMargin, width - 2 * kMargin, kIntroHeight - 2 * kMargin);
  }
  const int top = Area.top + kIntroHeight + kDividerHeight + kMargin;
  const int height = Area.bottom - top;
  // The left-out label takes room only when the form has text for it; Layout runs again after
  // FormCreate for this.
  const int leftOutHeight = form_->labelLeftOutPlugins.empty() ? 0 : kLeftOutHeight;
  const int driversHeight = kBrowseHeight + kGap;
  // With left-out text the list loses 48 + 27 pixels at its foot, without it only the 27 of the
  // drivers row.
  Place(lvApps_, Area.left, top, width, height - leftOutHeight - driversHeight);
  Place(labelLeftOutPlugins_, Area.left, Area.bottom - driversHeight - leftOutHeight + kGap, width,
        leftOutHeight - kGap);
  LayoutDriversRow(Area);
  LayoutCreatePage(Area, top);

  Place(groupAIK_, Area.left, top, width, height);
  const int inner = Area.left + 2 * kMargin, fieldLeft = inner + kCaptionWidth;
  const int right = Area.right - 2 * kMargin;
  const int pathTop = top + 3 * kMargin;
  // Captions are moved down 3 pixels to line their text up with the edit beside them.
  Place(labelAIKPath_, inner, pathTop + 3, kCaptionWidth, kBrowseHeight - 3);
  Place(editAIKPath_, fieldLeft, pathTop, right - kBrowseWidth - kGap - fieldLeft, kBrowseHeight);
  Place(bnBrowseAIKPath_, right - kBrowseWidth, pathTop, kBrowseWidth, kBrowseHeight);
  const int architectureTop = pathTop + kBrowseHeight + 2 * kMargin;
  Place(labelArchitecture_, inner, architectureTop + 3, kCaptionWidth, kBrowseHeight - 3);
  // A drop-down list's height includes its open list.
  Place(cbArchitecture_, fieldLeft, architectureTop, kArchitectureWidth, kBrowseHeight + kArchitectureListHeight);
  const int bootFilesTop = architectureTop + kBrowseHeight + 2 * kMargin;
  Place(labelBootFiles_, inner, bootFilesTop + 3, kCaptionWidth, kBrowseHeight - 3);
  Place(cbBootFiles_, fieldLeft, bootFilesTop, kArchitectureWidth, kBrowseHeight + kArchitectureListHeight);
  const int statusTop = bootFilesTop + kBrowseHeight + 2 * kMargin;
  Place(labelAIKStatusHeader_, inner, statusTop, kCaptionWidth, kBrowseHeight);
  // The status label fills the rest of the group box down to two margins above its foot.
  Place(labelAIKStatus_, fieldLeft, statusTop, right - fieldLeft, top + height - 2 * kMargin - statusTop);
}

void TWizardWindow::LayoutDriversRow(const RECT& Area) {
  // The drivers row sits on the page's bottom edge: caption, read-only path, browse button, then
  // Clear at the right.
  const int top = Area.bottom - kBrowseHeight;
  const int clearLeft = Area.right - kButtonWidth;
  const int browseLeft = clearLeft - kGap - kBrowseWidth;
  const int editLeft = Area.left + kDriversCaptionWidth;
  Place(labelDrivers_, Area.left, top + 3, kDriversCaptionWidth, kBrowseHeight - 3);
  Place(editDrivers_, editLeft, top, browseLeft - kGap - editLeft, kBrowseHeight);
  Place(bnBrowseDrivers_, browseLeft, top, kBrowseWidth, kBrowseHeight);
  Place(bnClearDrivers_, clearLeft, top, kButtonWidth, kBrowseHeight);
}

// The result's rows take room under the log only once there is a result.
void TWizardWindow::LayoutCreatePage(const RECT& Area, int Top) {
  const int width = Area.right - Area.left;
  Place(cbMakeISO_, Area.left, Top, kMakeISOWidth, kBrowseHeight);
  Place(cbMakeUSBImage_, Area.left + kMakeISOWidth + kGap, Top, kMakeUSBImageWidth, kBrowseHeight);
  const int reasonLeft = Area.left + kMakeISOWidth + kMakeUSBImageWidth + 2 * kGap;
  Place(labelUSBImageUnavailable_, reasonLeft, Top + 3, Area.right - reasonLeft, kOutputChoiceHeight);
  const int memoTop = Top + kOutputChoiceHeight + kGap;
  const int bootTestTop = Area.bottom - kButtonHeight;
  // With 2 rows shown, rowsTop = bottom − 25 − 2 × 36 = bottom − 97, and the progress bar sits 6 +
  // 16 pixels above that.
  const int rowsTop = bootTestTop - static_cast<int>(rowsShown_) * (kISOPathHeight + kGap);
  // With no rows the progress bar moves down to the page's bottom edge and the log grows to match.
  const int progressTop = (rowsShown_ > 0 ? rowsTop - kGap : Area.bottom) - kProgressHeight;
  Place(memoAction_, Area.left, memoTop, width, progressTop - kGap - memoTop);
  Place(progressRun_, Area.left, progressTop, width, kProgressHeight);
  const int copyLeft = Area.right - kButtonWidth, openLeft = copyLeft - kGap - kButtonWidth;
  for (size_t index = 0; index < resultRows_.size(); ++index) {
    const int rowTop = rowsTop + static_cast<int>(index) * (kISOPathHeight + kGap);
    Place(resultRows_[index].Path, Area.left, rowTop, openLeft - kGap - Area.left, kISOPathHeight);
    Place(resultRows_[index].OpenFolder, openLeft, rowTop, kButtonWidth, kButtonHeight);
    Place(resultRows_[index].CopyPath, copyLeft, rowTop, kButtonWidth, kButtonHeight);
  }
  Place(bnBootTest_, Area.left, bootTestTop, kBootTestWidth, kButtonHeight);
  Place(bnShowScreenshot_, Area.left + kBootTestWidth + kGap, bootTestTop, kBootTestWidth, kButtonHeight);
}

// The window's handle comes from CreateWindowEx; until it has returned, the controls do not exist and
// the default handling serves.
LRESULT TWizardWindow::OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window_ != window) return DefWindowProcA(window, message, wParam, lParam);
  return OnMessage(message, wParam, lParam);
}

LRESULT TWizardWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      Layout();
      return 0;
    case WM_GETMINMAXINFO:
      // This is the whole window's minimum, frame included: 296 by 241 pixels.
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {kClientWidth / 2, kClientHeight / 2};
      return 0;
    case WM_COMMAND:
      // A command from a menu or accelerator has no control handle and is ignored by OnCommand.
      OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_SETCURSOR:
      // TRUE stops the default handling, which would put the arrow back.
      if (OnSetCursor(reinterpret_cast<HWND>(wParam))) return TRUE;
      break;
    case WM_DRAWITEM:
      // Only the tab control is owner-drawn; anything else goes to the default handling.
      if (reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem != pcMain_) break;
      DrawTab(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return OnControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      // Ends WinMain's message loop with 0.
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window_, message, wParam, lParam);
}

void TWizardWindow::OnCommand(int Id, int Code, HWND Control) {
  // Commands without a control are not ours to handle.
  if (Control == nullptr) return;
  switch (Id) {
    case kIdEditAIKPath:
      // syncing_ screens out the EN_CHANGE that SetTextIfChanged itself raises.
      if (Code == EN_CHANGE && !syncing_) form_->Handle([this] { form_->editAIKPathChange(WindowText(editAIKPath_)); });
      break;
    case kIdArchitecture:
      if (Code == CBN_SELCHANGE && !syncing_)
        form_->Handle([this] { form_->cbArchitectureChange(WindowText(cbArchitecture_)); });
      break;
    case kIdBootFiles:
      if (Code == CBN_SELCHANGE && !syncing_)
        form_->Handle([this] { form_->cbBootFilesChange(WindowText(cbBootFiles_)); });
      break;
    case kIdBrowseAIKPath:
      if (form_->aBrowseAIKPath.Enabled) form_->Handle([this] { form_->aBrowseAIKPathExecute(); });
      break;
    case kIdAIKStatus:
      if (Code == STN_CLICKED) form_->Handle([this] { form_->labelAIKStatusClick(); });
      break;
    case kIdIntro2:
      if (Code == STN_CLICKED) form_->Handle([this] { form_->label2IntroClick(); });
      break;
    case kIdPrevious:
      if (form_->aPrevious.Enabled) form_->Handle([this] { form_->aPreviousExecute(); });
      break;
    case kIdNext:
      // The same button serves Next or Finish, whichever bnNextAction points at; it runs only when
      // that action is enabled.
      if (form_->bnNextAction == &form_->aFinish && form_->aFinish.Enabled)
        form_->Handle([this] { form_->aFinishExecute(); });
      else if (form_->bnNextAction == &form_->aNext && form_->aNext.Enabled)
        form_->Handle([this] { form_->aNextExecute(); });
      break;
    case kIdClose:
      if (form_->aClose.Enabled) form_->Handle([this] { form_->aCloseExecute(); });
      break;
    case kIdBrowseDrivers:
      form_->Handle([this] { form_->aBrowseDriversExecute(); });
      break;
    case kIdClearDrivers:
      form_->Handle([this] { form_->aClearDriversExecute(); });
      break;
    case kIdBootTest:
      OnBootTest();
      break;
    case kIdShowScreenshot:
      OnShowScreenshot();
      break;
    case kIdMakeISO:
    case kIdMakeUSBImage:
      // BS_CHECKBOX boxes do not tick themselves, so only BN_CLICKED matters and the form decides
      // the new state.
      if (Code == BN_CLICKED) OnOutputChoiceClicked(Control);
      break;
    default:
      // Row buttons come in pairs: 200 opens row 0's folder, 201 copies its path, 203 copies row
      // 1's path.
      if (Id < kIdResultRows) break;
      if ((Id - kIdResultRows) % 2 == 0)
        OnOpenFolder(static_cast<size_t>(Id - kIdResultRows) / 2);
      else
        OnCopyPath(static_cast<size_t>(Id - kIdResultRows) / 2);
      break;
  }
}

LRESULT TWizardWindow::OnNotify(const NMHDR& Header) {
  // Returning TRUE from TCN_SELCHANGING keeps the current tab; the form allows the change when
  // pcMainChanging is true.
  if (Header.hwndFrom == pcMain_ && Header.code == TCN_SELCHANGING) return form_->pcMainChanging() ? FALSE : TRUE;
  if (Header.hwndFrom != lvApps_) return 0;
  switch (Header.code) {
    case LVN_ITEMCHANGING:
      return OnListItemChanging(reinterpret_cast<const NMLISTVIEW&>(Header));
    case LVN_ITEMCHANGED:
      OnListItemChanged(reinterpret_cast<const NMLISTVIEW&>(Header));
      return 0;
    case NM_CLICK:
      // The form's click handler runs before its mouse-up handler, in one Handle call.
      form_->Handle([this] {
        form_->lvAppsClick();
        form_->lvAppsMouseUp();
      });
      return 0;
    default:
      return 0;
  }
}

// A check box the form's rule refuses does not change.
LRESULT TWizardWindow::OnListItemChanging(const NMLISTVIEW& Change) {
  if (syncing_ || !StateImageChanged(Change) || Change.iItem < 0) return FALSE;
  // Returning TRUE from LVN_ITEMCHANGING cancels the change, so the check box keeps its state.
  return form_->lvAppsChanging(static_cast<size_t>(Change.iItem), CheckedIn(Change.uNewState)) ? FALSE : TRUE;
}

void TWizardWindow::OnListItemChanged(const NMLISTVIEW& Change) {
  if (syncing_ || !StateImageChanged(Change) || Change.iItem < 0) return;
  const auto index = static_cast<size_t>(Change.iItem);
  const bool checked = CheckedIn(Change.uNewState);
  // Index and state are captured by value, since the notification's data is gone once Handle runs
  // the handler.
  form_->Handle([this, index, checked] { form_->lvAppsCheckChanged(index, checked); });
}

bool TWizardWindow::OnSetCursor(HWND Control) {
  // Only the two clickable labels show the hand; FALSE lets the default cursor apply elsewhere.
  if (Control != labelAIKStatus_ && Control != introLabels_[1]) return false;
  SetCursor(LoadCursorA(nullptr, IDC_HAND));
  return true;
}

// The intro panels and the log show on the window colour, as edits do.
LRESULT TWizardWindow::OnControlColour(HDC Context, HWND Control) {
  const bool onWindowColour = Control == memoAction_ ||
                              std::find(introPanels_.begin(), introPanels_.end(), Control) != introPanels_.end() ||
                              std::find(introLabels_.begin(), introLabels_.end(), Control) != introLabels_.end();
  // Every other static control gets the default colours.
  if (!onWindowColour)
    return DefWindowProcA(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(Context),
                          reinterpret_cast<LPARAM>(Control));
  SetBkColor(Context, GetSysColor(COLOR_WINDOW));
  SetTextColor(Context, GetSysColor(COLOR_WINDOWTEXT));
  return reinterpret_cast<LRESULT>(windowBrush_);
}

// The tab control has no disabled tabs of its own: a page not reached yet is drawn in the grey of
// disabled text, as the toolkit views show it.
void TWizardWindow::DrawTab(const DRAWITEMSTRUCT& Item) {
  // An id beyond the form's pages is not drawn.
  if (Item.itemID >= form_->Pages.size()) return;
  const TPageState& state = form_->Pages[Item.itemID];
  RECT area = Item.rcItem;
  FillRect(Item.hDC, &area, GetSysColorBrush(COLOR_BTNFACE));
  // ImageIndex 1 shows the check icon; any other value shows the blank page.
  ImageList_Draw(ilMain_, state.ImageIndex == 1 ? 1 : 0, Item.hDC, area.left + kTabPadding,
                 (area.top + area.bottom - kTabImageSize) / 2, ILD_TRANSPARENT);
  // The caption starts after the icon and its padding on both sides.
  area.left += 2 * kTabPadding + kTabImageSize;
  SetBkMode(Item.hDC, TRANSPARENT);
  SetTextColor(Item.hDC, GetSysColor(state.Enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  DrawTextA(Item.hDC, state.Caption.c_str(), -1, &area, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void TWizardWindow::OnClose() {
  // The run goes on on this thread; the window closes once it has returned.
  if (form_->Running()) {
    form_->aCloseExecute();
    return;
  }
  DestroyWindow(window_);
}

void TWizardWindow::CloseWindow() {
  // Posted rather than handled at once, so the close is handled after the current handler returns
  // and still goes through OnClose.
  PostMessageA(window_, WM_CLOSE, 0, 0);
}

void TWizardWindow::SyncFromForm() {
  // ProcessMessages can call this after the window is gone; nothing is touched then.
  if (!IsWindow(window_)) return;
  // Set for the whole update, so the notifications that the control changes raise are ignored by
  // the handlers.
  syncing_ = true;
  SyncPages();
  SyncActions();
  SyncChecks();
  SetTextIfChanged(editAIKPath_, form_->editAIKPath);
  SyncChoices();
  SetTextIfChanged(labelAIKStatus_, form_->labelAIKStatus);
  SetTextIfChanged(labelLeftOutPlugins_, form_->labelLeftOutPlugins);
  SetTextIfChanged(editDrivers_, form_->editDriversPath);
  SyncProgress();
  SyncOutputChoice();
  SyncResult();
  syncing_ = false;
}

// The title tells the run's progress while the window is behind others or minimised.
void TWizardWindow::SyncProgress() {
  const int percent = form_->Progress.Percent();
  SendMessageA(progressRun_, PBM_SETPOS, percent, 0);
  // While a run is going on, the title reads, for example, "42% - " followed by the application
  // title.
  SetTextIfChanged(window_, form_->Running() ? std::to_string(percent) + "% - " + ApplicationTitle : ApplicationTitle);
}

void TWizardWindow::SyncOutputChoice() {
  for (const auto& [box, state] :
       {std::pair{cbMakeISO_, &form_->cbMakeISO}, {cbMakeUSBImage_, &form_->cbMakeUSBImage}}) {
    SendMessageA(box, BM_SETCHECK, state->Checked ? BST_CHECKED : BST_UNCHECKED, 0);
    EnableWindow(box, state->Enabled);
  }
  SetTextIfChanged(labelUSBImageUnavailable_, form_->labelUSBImageUnavailable);
}

void TWizardWindow::OnOutputChoiceClicked(HWND Box) {
  // The state the click asks for is the opposite of the box's current one: a ticked box asks for
  // false.
  const bool checked = SendMessageA(Box, BM_GETCHECK, 0, 0) != BST_CHECKED;
  if (Box == cbMakeISO_)
    form_->Handle([this, checked] { form_->cbMakeISOChange(checked); });
  else
    form_->Handle([this, checked] { form_->cbMakeUSBImageChange(checked); });
}

void TWizardWindow::SyncResult() {
  const bool onPage3 = form_->ActivePage == TWizardPage::wpCreateCD;
  // Result rows show only on the third page after a successful run, one for each made file.
  const size_t shown = onPage3 && form_->RunSucceeded() ? form_->MadeFiles.size() : 0;
  // Layout is redone only when the number of rows changes, not on every sync.
  if (shown != rowsShown_) {
    rowsShown_ = shown;
    Layout();
    ShowMemoLastLine();
    // The window does not clip its controls, so its erasing of the room the log gave up can come after
    // the progress bar, moved into that room, painted itself: all is drawn again, the window first.
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  for (size_t index = 0; index < resultRows_.size(); ++index) {
    const TResultRow& row = resultRows_[index];
    // Rows past the made files are emptied and hidden below.
    SetTextIfChanged(row.Path, index < shown ? form_->MadeFiles[index].Path : "");
    for (HWND control : {row.Path, row.OpenFolder, row.CopyPath})
      ShowWindow(control, index < shown ? SW_SHOWNA : SW_HIDE);
  }
  ShowWindow(bnBootTest_, shown > 0 ? SW_SHOWNA : SW_HIDE);
  // Disabled during a boot test, so a second click while messages are pumped cannot start another
  // one.
  EnableWindow(bnBootTest_, !bootTesting_);
  // The screenshot button needs both the result rows and a screenshot from the last test.
  ShowWindow(bnShowScreenshot_, shown > 0 && !lastScreenshot_.empty() ? SW_SHOWNA : SW_HIDE);
}

void TWizardWindow::OnOpenFolder(size_t Row) {
  if (Row >= form_->MadeFiles.size()) return;
  const std::string folder = text_rules::ExtractFilePath(form_->MadeFiles[Row].Path);
  // ShellExecute returns a value of 32 or less on failure.
  if (platform::Shell().ShellExecute("explore", folder, "", "") <= 32)
    ShowMessage("The folder " + folder + " could not be opened in Explorer.");
}

void TWizardWindow::OnCopyPath(size_t Row) {
  if (Row >= form_->MadeFiles.size()) return;
  if (!CopyToClipboard(window_, form_->MadeFiles[Row].Path))
    ShowMessage("The path could not be copied: another program holds the clipboard. Try again in a moment.");
}

void TWizardWindow::OnBootTest() {
  // Guards against re-entry, since KeepGoing pumps messages and a second click can arrive during a
  // test.
  if (bootTesting_ || !form_->RunSucceeded()) return;
  bootTesting_ = true;
  // A new test starts with no screenshot, so the button hides until one is saved.
  lastScreenshot_.clear();
  SyncFromForm();
  form_->Handle([this] {
    for (const TMadeFile& file : form_->MadeFiles) {
      TBootTestRequest request;
      request.ImagePath = file.Path;
      // Any made file other than the ISO is booted as a USB stick image.
      request.UsbDisk = file.Path != form_->Kit().ISOPath();
      request.Uefi = form_->Kit().BootsUefi();
      request.WorkFolder = form_->Kit().WorkPath;
      request.Log = [this](const std::string& line) { form_->AddLogLine(line); };
      // Each saved screenshot replaces the last, so the button shows the one saved last.
      request.Screenshot = [this](const std::string& path) { lastScreenshot_ = path; };
      request.KeepGoing = [this] {
        ProcessMessages();
        // Pumps messages, which refreshes the controls too, then goes on only while the window
        // exists and no close was asked for.
        return IsWindow(window_) && !form_->CloseRequested();
      };
      RunWindowsBootTest(request);
      // Stops before the remaining images once the window is gone or closing.
      if (!IsWindow(window_) || form_->CloseRequested()) return;
    }
  });
  bootTesting_ = false;
  // Re-enables the test button; after the window is gone SyncFromForm returns at once.
  SyncFromForm();
}

// The boot test's last screen, in the image viewer Windows opens bitmaps with.
void TWizardWindow::OnShowScreenshot() {
  if (lastScreenshot_.empty()) return;
  if (platform::Shell().ShellExecute("open", lastScreenshot_, "", "") <= 32)
    ShowMessage("The screenshot " + lastScreenshot_ + " could not be opened.");
}

void TWizardWindow::SyncChoices() {
  SyncChoice(cbArchitecture_, form_->cbArchitectureItems, form_->cbArchitecture);
  SyncChoice(cbBootFiles_, form_->cbBootFilesItems, form_->cbBootFiles);
}

void TWizardWindow::SyncPages() {
  for (size_t page = 0; page < 3; ++page) {
    const TPageState& state = form_->Pages[page];
    TCITEMA tab{};
    tab.mask = TCIF_TEXT | TCIF_IMAGE;
    tab.pszText = const_cast<char*>(state.Caption.c_str());
    tab.iImage = state.ImageIndex == 1 ? 1 : 0;
    SendMessageA(pcMain_, TCM_SETITEMA, page, reinterpret_cast<LPARAM>(&tab));
    // Only the active page's controls are shown; SW_SHOWNA shows them without taking focus.
    const bool active = page == static_cast<size_t>(form_->ActivePage);
    for (HWND control : pageControls_[page]) ShowWindow(control, active ? SW_SHOWNA : SW_HIDE);
  }
  // Setting the selection from code sends no TCN_SELCHANGING, so the form is not asked again.
  TabCtrl_SetCurSel(pcMain_, static_cast<int>(form_->ActivePage));
  // Redraws the owner-drawn tabs, whose grey or normal look may have changed.
  InvalidateRect(pcMain_, nullptr, FALSE);
}

void TWizardWindow::SyncActions() {
  EnableWindow(bnPrevious_, form_->aPrevious.Enabled);
  SetTextIfChanged(bnNext_, form_->bnNextAction->Caption);
  EnableWindow(bnNext_, form_->bnNextAction->Enabled);
  EnableWindow(bnClose_, form_->aClose.Enabled);
  EnableWindow(bnBrowseAIKPath_, form_->aBrowseAIKPath.Enabled);
}

void TWizardWindow::SyncChecks() {
  const int count = ListView_GetItemCount(lvApps_);
  // Only rows present in both the control and the form are compared, and only differing boxes are
  // set.
  for (int i = 0; i < count && i < static_cast<int>(form_->lvApps.size()); ++i) {
    const bool checked = form_->lvApps[static_cast<size_t>(i)].Checked;
    if ((ListView_GetCheckState(lvApps_, i) != 0) != checked) ListView_SetCheckState(lvApps_, i, checked);
  }
}

void TWizardWindow::FillApplicationList() {
  // Inserting rows and setting their check boxes raises LVN notifications; syncing_ keeps them
  // from the form.
  syncing_ = true;
  ListView_DeleteAllItems(lvApps_);
  int row = 0;
  for (const TListItem& item : form_->lvApps) {
    LVITEMA entry{};
    entry.mask = LVIF_TEXT | LVIF_IMAGE;
    entry.iItem = row;
    entry.pszText = const_cast<char*>(item.Caption.c_str());
    entry.iImage = item.ImageIndex;
    SendMessageA(lvApps_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&entry));
    // Sub-items fill columns 1 to 3; extra sub-items are ignored, and fewer leave columns empty.
    for (size_t column = 0; column + 1 < static_cast<size_t>(kColumnCount) && column < item.SubItems.size(); ++column) {
      LVITEMA cell{};
      cell.iSubItem = static_cast<int>(column) + 1;
      cell.pszText = const_cast<char*>(item.SubItems[column].c_str());
      SendMessageA(lvApps_, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&cell));
    }
    // Each check box is set from the form right after insertion.
    ListView_SetCheckState(lvApps_, row, item.Checked);
    ++row;
  }
  FitColumns();
  syncing_ = false;
}

// A purpose longer than its column widens it, and the list scrolls sideways to show it whole; the
// Machine column fits its header and, being the last, takes the room that is left.
void TWizardWindow::FitColumns() {
  constexpr int kPurposeColumn = 1, kMachineColumn = kColumnCount - 1;
  ListView_SetColumnWidth(lvApps_, kPurposeColumn, LVSCW_AUTOSIZE);
  // A column auto-sized narrower than its default 216 pixels goes back to the default.
  if (ListView_GetColumnWidth(lvApps_, kPurposeColumn) < kColumnWidths[kPurposeColumn])
    ListView_SetColumnWidth(lvApps_, kPurposeColumn, kColumnWidths[kPurposeColumn]);
  ListView_SetColumnWidth(lvApps_, kMachineColumn, LVSCW_AUTOSIZE_USEHEADER);
}

void TWizardWindow::WriteMemo(TMemo::TWrite Write, const std::string& Line) {
  const int length = GetWindowTextLengthA(memoAction_);
  // wReplaceLast on an empty log appends instead, as the first line.
  if (Write == TMemo::TWrite::wReplaceLast && memoLineCount_ > 0) {
    SendMessageA(memoAction_, EM_SETSEL, MemoLastLineStart(), length);
    SendMessageA(memoAction_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Line.c_str()));
  } else {
    // Lines are separated by CRLF, which the edit needs for line breaks; the first line has none
    // before it.
    const std::string text = (memoLineCount_ > 0 ? "\r\n" : "") + Line;
    SendMessageA(memoAction_, EM_SETSEL, length, length);
    SendMessageA(memoAction_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    ++memoLineCount_;
  }
  ShowMemoLastLine();
}

LRESULT TWizardWindow::MemoLastLineStart() const {
  // The last line's number, which EM_LINEINDEX turns into the offset of its first character.
  const auto lastLine = SendMessageA(memoAction_, EM_GETLINECOUNT, 0, 0) - 1;
  return SendMessageA(memoAction_, EM_LINEINDEX, lastLine, 0);
}

// The caret goes to the start of the last line, and the log scrolls to it: a line wider than the log
// would otherwise leave every later line scrolled sideways, and a log made shorter by the result's rows
// would keep its last lines, those that tell the result, out of view.
void TWizardWindow::ShowMemoLastLine() {
  const LRESULT start = MemoLastLineStart();
  SendMessageA(memoAction_, EM_SETSEL, start, start);
  SendMessageA(memoAction_, EM_SCROLLCARET, 0, 0);
}

void TWizardWindow::ProcessMessages() {
  // The controls are brought up to date and the log painted before the queue is emptied.
  SyncFromForm();
  UpdateWindow(memoAction_);
  MSG message{};
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // WM_QUIT is posted again so that WinMain's GetMessage loop also sees it and ends once the
      // work returns.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    // Keyboard navigation works while the pump runs, as in WinMain's loop.
    if (TranslateDialogKeys(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

std::optional<std::string> TWizardWindow::ChooseFolder(const std::string& StartFolder) {
  BROWSEINFOA request{};
  request.hwndOwner = window_;
  request.lpszTitle = "Windows AIK folder";
  // The new dialog style needs the single-threaded apartment that WinMain sets up.
  request.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
  request.lpfn = &StartAtFolder;
  // The start folder's text must outlive the dialog; it does, since SHBrowseForFolderA returns
  // only once the dialog closes.
  request.lParam = reinterpret_cast<LPARAM>(StartFolder.c_str());
  LPITEMIDLIST chosen = SHBrowseForFolderA(&request);
  if (chosen == nullptr) return std::nullopt;
  char path[MAX_PATH + 1] = {};
  const bool found = SHGetPathFromIDListA(chosen, path);
  // The item list from the dialog is freed whether or not it yielded a path.
  CoTaskMemFree(chosen);
  // A chosen item with no file system path, or cancelling, gives nullopt.
  if (!found) return std::nullopt;
  return std::string(path);
}

void TWizardWindow::ShowMessage(const std::string& Text) {
  // Owned by the window, so the message box stays modal to the wizard.
  MessageBoxA(window_, Text.c_str(), ApplicationTitle, MB_ICONERROR | MB_OK);
}

}  // namespace qbcd
