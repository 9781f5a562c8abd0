/*
 * The Win32 side of the applications menu: a borderless window along the bottom of the work area
 * that holds one tool bar, plus the IMenuHost services the menu logic calls for files, programs,
 * the registry, the firmware and the serial port. Create registers the class and makes the window,
 * and its WM_CREATE runs FormCreate. That builds the font, lets the logic load the menu, fills one
 * image list, measures every possible button on a hidden scratch bar, asks ArrangeBar for widths,
 * and only then fills the visible bar. Clicks come back as command ids derived from the buttons'
 * tags and are handed to the logic. Tips, pop-up icons and the bar's edge are served from
 * buttons_, hints_ and il_, where hints_[i] belongs to buttons_[i].
 */
#include "menu/win32/form_applications.h"

#include <commctrl.h>
#include <shellapi.h>

#include "base/text_rules.h"
#include "menu/win32/resource.h"

namespace menu {
namespace {

constexpr char kFormClass[] = "TformApplications";
// The window is exactly one button tall, so the bar is a single row.
constexpr int kClientHeight = 38;
constexpr int kButtonHeight = 38;
constexpr int kDefaultButtonWidth = 78;
constexpr int kImageSize = 32;
// Between an icon of the pop-up menu and its text.
constexpr int kMenuIconGap = 4;
constexpr int kToolbarId = 1;
// Command ids of the buttons: "More...", Reboot, then one per entry from the first application's id on.
constexpr int kMoreCommand = 99;
constexpr int kRebootCommand = 100;
constexpr int kFirstApplicationCommand = 101;

// The length returned is what was copied, so a failure gives an empty string and a longer path is
// cut at MAX_PATH.
std::string ModuleFileName(HINSTANCE instance) {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
  return std::string(path, length);
}

// The work area leaves out any task bar, so the menu sits just above it; the whole screen is the
// fallback.
RECT WorkArea() {
  RECT area{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) {
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  return area;
}

HFONT CreateTahoma8() {
  HDC screen = GetDC(nullptr);
  // A negative height asks for the character height. At 96 dpi, MulDiv(8, 96, 72) rounds 10.67 to
  // 11, giving -11.
  int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma");
}

// Reboot maps to 100 and "More..." to 99; an entry with tag 3 maps to 104.
int CommandOf(const TMenuButton& button) {
  switch (button.Tag) {
    case kRebootTag:
      return kRebootCommand;
    case kMoreTag:
      return kMoreCommand;
    default:
      return kFirstApplicationCommand + button.Tag;
  }
}

// A file without icons of its own gives the icon of the program associated with it.
HICON AssociatedIcon(HINSTANCE instance, const std::string& path) {
  // ExtractAssociatedIconA wants a writable MAX_PATH buffer, so the path is copied in, cut to
  // MAX_PATH - 1 characters; index 0 asks for the first icon.
  char buffer[MAX_PATH] = {};
  lstrcpynA(buffer, path.c_str(), MAX_PATH);
  WORD index = 0;
  return ExtractAssociatedIconA(instance, buffer, &index);
}

// TB_GETITEMRECT goes by position, so the widths come in the order the buttons were added; count
// must not exceed the bar's buttons.
std::vector<int> ItemWidths(HWND toolbar, size_t count) {
  std::vector<int> widths;
  widths.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    RECT item{};
    SendMessageA(toolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&item));
    widths.push_back(item.right - item.left);
  }
  return widths;
}

// A menu takes "&" for the mark of a mnemonic; doubled, it shows as written, as on the buttons.
std::string MenuText(const std::string& caption) {
  // For example, "Tool & more" becomes "Tool && more".
  std::string text;
  for (char c : caption) {
    text += c;
    if (c == '&') text += '&';
  }
  return text;
}

}  // namespace

// The logic gets this window as its host and the folder of the running program's file.
TformApplicationsWindow::TformApplicationsWindow(HINSTANCE instance)
    : instance_(instance), logic_(*this, text_rules::ExtractFilePath(ModuleFileName(instance))) {}

TformApplicationsWindow::~TformApplicationsWindow() {
  // serial_ can be nullptr when the port was never tried, or INVALID_HANDLE_VALUE when opening it
  // failed; neither is closed.
  if (il_ != nullptr) ImageList_Destroy(il_);
  if (font_ != nullptr) DeleteObject(font_);
  if (serial_ != nullptr && serial_ != INVALID_HANDLE_VALUE) CloseHandle(serial_);
}

bool TformApplicationsWindow::Create() {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &platform::WindowProcedureOf<TformApplicationsWindow>;
  windowClass.hInstance = instance_;
  windowClass.hIcon = LoadIconA(instance_, MAKEINTRESOURCEA(IDI_APPLICATIONS));
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kFormClass;
  if (RegisterClassExA(&windowClass) == 0) return false;

  // A WS_POPUP window has no frame or caption, so its client area spans the work area's full
  // width; FormCreate uses that width as the bar width.
  RECT area = WorkArea();
  // WM_CREATE, and with it the whole bar layout, is handled inside this call, before the window is
  // shown.
  form_ = CreateWindowExA(0, kFormClass, kApplicationTitle, WS_POPUP | WS_CLIPCHILDREN, area.left,
                          area.bottom - kClientHeight, area.right - area.left, kClientHeight, nullptr, nullptr,
                          instance_, this);
  if (form_ == nullptr) return false;
  ShowWindow(form_, SW_SHOW);
  // The window is painted before FormShow, so the ready line reports a bar that is already on the
  // screen.
  UpdateWindow(form_);
  logic_.FormShow();
  return true;
}

void TformApplicationsWindow::Attach(HWND window) {
  form_ = window;
}

LRESULT TformApplicationsWindow::OnWindowMessage(HWND /*window*/, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      FormCreate();
      return 0;
    case WM_SIZE:
      // WM_SIZE can come before the tool bar exists, so the move waits for it.
      if (toolbar_ != nullptr) MoveWindow(toolbar_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_COMMAND:
      // Only the bar's own buttons arrive here; the pop-up menu returns its choice through
      // TrackPopupMenuEx instead.
      if (reinterpret_cast<HWND>(lParam) == toolbar_ && toolbar_ != nullptr) Click(LOWORD(wParam));
      return 0;
    case WM_NOTIFY:
      return HandleNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_MEASUREITEM:
      // Menu items with a picture callback are measured and drawn here. Anything else owner-drawn
      // goes on to DefWindowProcA.
      if (MeasureMenuIcon(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
      break;
    case WM_DRAWITEM:
      if (DrawMenuIcon(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
      break;
    // CloseMainForm's DestroyWindow ends up here, and the posted quit ends the message loop.
    case WM_DESTROY:
      logic_.FormDestroy();
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(form_, message, wParam, lParam);
}

void TformApplicationsWindow::FormCreate() {
  // The font must exist before any tool bar, since NewToolbar gives each bar font_.
  font_ = CreateTahoma8();
  SendMessageA(form_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // The logic loads the entries first, because CreateImages walks Entries() and the icons count in
  // the measured widths.
  logic_.FormCreate();
  CreateImages();
  RECT client{};
  GetClientRect(form_, &client);
  // EveryButton, MeasureButtons and ArrangeBar all use the same order: entries in file order, then
  // "More...", then Reboot.
  std::vector<int> widths = logic_.ArrangeBar(MeasureButtons(logic_.EveryButton()), client.right);
  toolbar_ = NewToolbar(WS_VISIBLE);
  CreateButtons(widths);
}

// The bar and the pop-up menu share one image list: the pictures of Reboot and "More..." and each
// entry's icon.
void TformApplicationsWindow::CreateImages() {
  // The list holds Reboot's picture first, then "More...", then one icon per entry in file order.
  // It starts with room for 2 and grows by 4.
  il_ = ImageList_Create(kImageSize, kImageSize, ILC_COLOR32 | ILC_MASK, 2, 4);
  rebootImage_ = AddImage(LoadPicture(IDI_REBOOT));
  moreImage_ = AddImage(LoadPicture(IDI_MORE));
  for (const TMenuEntry& entry : logic_.Entries())
    entryImages_.push_back(AddImage(AssociatedIcon(instance_, entry.Path)));
}

// A missing resource yields nullptr, which AddImage turns into I_IMAGENONE.
HICON TformApplicationsWindow::LoadPicture(int id) const {
  return static_cast<HICON>(
      LoadImageA(instance_, MAKEINTRESOURCEA(id), IMAGE_ICON, kImageSize, kImageSize, LR_DEFAULTCOLOR));
}

// Takes the icon over: its copy in the image list stays, the icon itself is destroyed.
int TformApplicationsWindow::AddImage(HICON icon) {
  if (icon == nullptr) return I_IMAGENONE;
  int image = ImageList_AddIcon(il_, icon);
  DestroyIcon(icon);
  // A failed add also gives I_IMAGENONE, so that button shows no picture.
  return image < 0 ? I_IMAGENONE : image;
}

int TformApplicationsWindow::ImageOf(const TMenuButton& button) const {
  switch (button.Tag) {
    case kRebootTag:
      return rebootImage_;
    case kMoreTag:
      return moreImage_;
    default:
      // Tag i reads entryImages_[i], which CreateImages filled in entry order, so each entry gets
      // its own icon.
      return entryImages_[static_cast<size_t>(button.Tag)];
  }
}

HWND TformApplicationsWindow::NewToolbar(DWORD visibility) {
  RECT client{};
  GetClientRect(form_, &client);
  // CCS_NORESIZE and CCS_NOPARENTALIGN keep the bar at the given rectangle instead of docking it.
  // TBSTYLE_LIST puts each caption to the right of its picture.
  DWORD style = WS_CHILD | visibility | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TRANSPARENT | TBSTYLE_TOOLTIPS |
                CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN;
  HWND toolbar = CreateWindowExA(0, TOOLBARCLASSNAMEA, nullptr, style, 0, 0, client.right, client.bottom, form_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kToolbarId)), instance_, nullptr);
  SendMessageA(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(toolbar, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  SendMessageA(toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(il_));
  SendMessageA(toolbar, TB_SETMAXTEXTROWS, 1, 0);
  SendMessageA(toolbar, TB_SETBUTTONSIZE, 0, MAKELPARAM(kDefaultButtonWidth, kButtonHeight));
  // Captions are shown as written ("&" is no mnemonic) and cut with an ellipsis on narrowed buttons.
  SendMessageA(toolbar, TB_SETDRAWTEXTFLAGS, DT_NOPREFIX | DT_END_ELLIPSIS, DT_NOPREFIX | DT_END_ELLIPSIS);
  return toolbar;
}

void TformApplicationsWindow::AddButtons(HWND toolbar, const std::vector<TMenuButton>& buttons) const {
  std::vector<TBBUTTON> tbButtons;
  tbButtons.reserve(buttons.size());
  for (const TMenuButton& button : buttons) {
    TBBUTTON tb{};
    tb.iBitmap = ImageOf(button);
    tb.idCommand = CommandOf(button);
    tb.fsState = TBSTATE_ENABLED;
    // BTNS_AUTOSIZE lets each button take its caption's width, which is the natural width
    // ItemWidths reads back.
    tb.fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE | BTNS_SHOWTEXT;
    // The button's tag travels with it as its data.
    tb.dwData = static_cast<DWORD_PTR>(button.Tag);
    tb.iString = reinterpret_cast<INT_PTR>(button.Caption.c_str());
    tbButtons.push_back(tb);
  }
  SendMessageA(toolbar, TB_ADDBUTTONSA, tbButtons.size(), reinterpret_cast<LPARAM>(tbButtons.data()));
}

// The natural widths, as a hidden tool bar of the same look gives them, so that the bar itself
// only ever holds the buttons it shows.
std::vector<int> TformApplicationsWindow::MeasureButtons(const std::vector<TMenuButton>& buttons) {
  // Visibility 0 keeps the scratch bar hidden; it is given the same styles and font so its widths
  // match the real bar.
  HWND scratch = NewToolbar(0);
  AddButtons(scratch, buttons);
  std::vector<int> widths = ItemWidths(scratch, buttons.size());
  DestroyWindow(scratch);
  return widths;
}

// Buttons the layout narrows lose their automatic size; their hint then carries the whole caption.
void TformApplicationsWindow::CreateButtons(const std::vector<int>& widths) {
  // Buttons() matches ArrangeBar's widths one for one and in the same order, so widths[i] is the
  // width meant for buttons_[i].
  buttons_ = logic_.Buttons();
  AddButtons(toolbar_, buttons_);
  std::vector<int> natural = ItemWidths(toolbar_, buttons_.size());
  hints_.clear();
  for (size_t i = 0; i < buttons_.size(); ++i) {
    hints_.push_back(buttons_[i].Hint);
    // A button at its natural width keeps autosizing and its plain hint. For example, natural 180
    // against a laid-out 120 drops BTNS_AUTOSIZE, fixes cx at 120, and the hint gains the full
    // caption.
    if (widths[i] == natural[i]) continue;
    TBBUTTONINFOA info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_SIZE | TBIF_STYLE;
    info.fsStyle = BTNS_BUTTON | BTNS_SHOWTEXT;
    info.cx = static_cast<WORD>(widths[i]);
    // Without TBIF_BYINDEX the button is found by its command id, not its position.
    SendMessageA(toolbar_, TB_SETBUTTONINFOA, CommandOf(buttons_[i]), reinterpret_cast<LPARAM>(&info));
    hints_[i] = NarrowedHint(buttons_[i]);
  }
}

RECT TformApplicationsWindow::ScreenRectOf(int command) const {
  RECT rect{};
  // TB_GETRECT also goes by command id; the two corners are then mapped to screen coordinates.
  SendMessageA(toolbar_, TB_GETRECT, command, reinterpret_cast<LPARAM>(&rect));
  MapWindowPoints(toolbar_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void TformApplicationsWindow::AppendMenuItem(HMENU menu, const TMenuButton& item) const {
  std::string text = MenuText(item.Caption);
  MENUITEMINFOA info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_ID | MIIM_STRING;
  info.wID = static_cast<UINT>(CommandOf(item));
  info.dwTypeData = text.data();
  // The window draws the icon when the menu asks for the item's picture (WM_DRAWITEM).
  if (int image = ImageOf(item); image != I_IMAGENONE) {
    info.fMask |= MIIM_BITMAP | MIIM_DATA;
    info.hbmpItem = HBMMENU_CALLBACK;
    // The item data carries the image index that DrawMenuIcon draws.
    info.dwItemData = static_cast<ULONG_PTR>(image);
  }
  // Using the current item count as a position appends the item, so the menu keeps MoreItems()'s
  // file order.
  InsertMenuItemA(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
}

bool TformApplicationsWindow::MeasureMenuIcon(MEASUREITEMSTRUCT& item) const {
  if (item.CtlType != ODT_MENU) return false;
  // The gap added to the width puts the text 4 pixels past the icon.
  item.itemWidth = kImageSize + kMenuIconGap;
  item.itemHeight = kImageSize;
  return true;
}

bool TformApplicationsWindow::DrawMenuIcon(const DRAWITEMSTRUCT& item) const {
  if (item.CtlType != ODT_MENU) return false;
  // The icon is centred vertically: an item 40 pixels tall gives (40 - 32) / 2 = 4 pixels above
  // it.
  int top = item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - kImageSize) / 2;
  ImageList_Draw(il_, static_cast<int>(item.itemData), item.hDC, item.rcItem.left, top, ILD_TRANSPARENT);
  return true;
}

void TformApplicationsWindow::Click(int command) {
  if (command == kRebootCommand) {
    logic_.ToolButton1Click();
  } else if (command == kMoreCommand) {
    logic_.MoreButtonClick();
  } else {
    // Any other id is taken as an entry; the logic starts nothing for a tag that names no entry.
    logic_.ApplicationButtonClick(command - kFirstApplicationCommand);
  }
}

LRESULT TformApplicationsWindow::HandleNotify(NMHDR* header) {
  if (header->hwndFrom != toolbar_) return 0;
  switch (header->code) {
    // The bar may ask in ANSI or in wide characters, so both forms are answered from the same
    // hints_.
    case TBN_GETINFOTIPA: {
      auto* tip = reinterpret_cast<NMTBGETINFOTIPA*>(header);
      CopyHint(tip->iItem, tip->pszText, tip->cchTextMax);
      return 0;
    }
    case TBN_GETINFOTIPW: {
      auto* tip = reinterpret_cast<NMTBGETINFOTIPW*>(header);
      CopyHint(tip->iItem, tip->pszText, tip->cchTextMax);
      return 0;
    }
    case NM_CUSTOMDRAW: {
      auto* draw = reinterpret_cast<NMTBCUSTOMDRAW*>(header);
      // Asking for the post-paint notice lets the edge be drawn over the buttons after they are
      // painted.
      if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYPOSTPAINT;
      if (draw->nmcd.dwDrawStage == CDDS_POSTPAINT) {
        // The bar's only edge: a line along its top.
        RECT client{};
        GetClientRect(toolbar_, &client);
        DrawEdge(draw->nmcd.hdc, &client, EDGE_ETCHED, BF_TOP);
      }
      return CDRF_DODEFAULT;
    }
    default:
      return 0;
  }
}

// For a tool bar's info tip, iItem is the button's command id, and lstrcpynA cuts the hint to
// capacity - 1 characters.
void TformApplicationsWindow::CopyHint(int command, char* text, int capacity) const {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (CommandOf(buttons_[i]) == command && capacity > 0) lstrcpynA(text, hints_[i].c_str(), capacity);
  }
}

void TformApplicationsWindow::CopyHint(int command, wchar_t* text, int capacity) const {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (CommandOf(buttons_[i]) == command && capacity > 0) {
      // The hint is converted from the ANSI code page. The last character is set to a terminator
      // in any case, in case the text filled the buffer.
      int written = MultiByteToWideChar(CP_ACP, 0, hints_[i].c_str(), -1, text, capacity);
      if (written == 0) text[0] = L'\0';
      text[capacity - 1] = L'\0';
    }
  }
}

std::optional<std::string> TformApplicationsWindow::ReadFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  // A pipe or a device under the name (Wine opens a FIFO as a pipe) could keep the read waiting
  // forever: the menu takes it for a missing file.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return std::nullopt;
  }
  std::string bytes;
  char chunk[4096];
  DWORD read = 0;
  while (::ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

bool TformApplicationsWindow::FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  // A folder counts as no file.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void TformApplicationsWindow::OpenProgram(const std::string& path) {
  ShellExecuteA(nullptr, "open", path.c_str(), "", "", SW_SHOW);
}

void TformApplicationsWindow::ShowMessage(const std::string& text, const std::string& caption) {
  MessageBoxA(form_, text.c_str(), caption.c_str(), MB_OK);
}

void TformApplicationsWindow::CloseMainForm() {
  DestroyWindow(form_);
}

TProgramRun TformApplicationsWindow::RunAndWait(const std::string& path, const std::string& arguments,
                                                int timeoutSeconds) {
  // The quotes keep a path with spaces as one word. For example, drvload with X:\Drivers\a.inf
  // becomes "X:\Windows\System32\drvload.exe" X:\Drivers\a.inf.
  std::string commandLine = "\"" + path + "\"" + (arguments.empty() ? "" : " " + arguments);
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    // A program that could not be started yields the default NotStarted result.
    return {};
  }
  CloseHandle(process.hThread);
  TProgramRun run;
  // A 300-second timeout waits 300000 ms. Any result other than the process's end, a failed wait
  // included, counts as TimedOut, and the process is left running.
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeoutSeconds) * 1000) == WAIT_OBJECT_0) {
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    run = {TProgramRun::EEnd::Ended, exitCode};
  } else {
    run.End = TProgramRun::EEnd::TimedOut;
  }
  CloseHandle(process.hProcess);
  return run;
}

std::vector<std::string> TformApplicationsWindow::FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  // Folders wait on a stack and are searched depth first. Each one ends in a backslash, so adding
  // "*" lists its contents.
  std::vector<std::string> pending{folder};
  while (!pending.empty()) {
    std::string current = pending.back();
    pending.pop_back();
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((current + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        pending.push_back(current + name + "\\");
      } else {
        files.push_back(current + name);
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  return files;
}

void TformApplicationsWindow::AppendToFile(const std::string& path, const std::string& text) {
  // With FILE_APPEND_DATA every write lands at the file's end, and OPEN_ALWAYS creates the file on
  // first use.
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// Opened once and kept: the lines follow one another as on any serial port, a file standing for
// it included. A port nobody reads (no cable, flow control holding) must not hold the menu: writes
// give up after a second.
void TformApplicationsWindow::WriteSerial(const std::string& text) {
  // nullptr means the port was not tried yet. After a failed open, INVALID_HANDLE_VALUE stays, so
  // the open is tried only once.
  if (serial_ == nullptr) {
    serial_ = CreateFileA("COM1", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    COMMTIMEOUTS timeouts{};
    timeouts.WriteTotalTimeoutConstant = 1000;
    if (serial_ != INVALID_HANDLE_VALUE) SetCommTimeouts(serial_, &timeouts);
  }
  if (serial_ == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(serial_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::optional<uint32_t> TformApplicationsWindow::PeFirmwareType() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  DWORD type = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  LONG status = RegQueryValueExA(key, "PEFirmwareType", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // Only a REG_DWORD counts; the logic reads 1 as BIOS and 2 as UEFI.
  if (status != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return value;
}

// A BIOS machine answers every question for a firmware variable with ERROR_INVALID_FUNCTION; UEFI
// answers for this made-up one that it is not there.
bool TformApplicationsWindow::UefiVariablesAvailable() {
  char buffer[1] = {};
  // Any error other than ERROR_INVALID_FUNCTION, for example a variable that is not found, counts
  // as UEFI.
  if (GetFirmwareEnvironmentVariableA("", "{00000000-0000-0000-0000-000000000000}", buffer, sizeof(buffer)) != 0) {
    return true;
  }
  return GetLastError() != ERROR_INVALID_FUNCTION;
}

// Above "More...", as the bar lies along the bottom of the screen, and clear of the button where the
// screen leaves room; a menu taller than the screen scrolls.
std::optional<int> TformApplicationsWindow::ChooseFromMenu(const std::vector<TMenuButton>& items) {
  HMENU popup = CreatePopupMenu();
  if (popup == nullptr) return std::nullopt;
  for (const TMenuButton& item : items) AppendMenuItem(popup, item);
  TPMPARAMS params{sizeof(params), ScreenRectOf(kMoreCommand)};
  // TPM_BOTTOMALIGN at the button's top puts the menu's bottom edge there. TPM_VERTICAL with
  // rcExclude keeps the menu off the button when the screen allows.
  UINT flags = TPM_RETURNCMD | TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_VERTICAL;
  int command = TrackPopupMenuEx(popup, flags, params.rcExclude.left, params.rcExclude.top, form_, &params);
  DestroyMenu(popup);
  // TrackPopupMenuEx returns 0 when the menu is dismissed. That, and any id below the first
  // entry's, means no choice.
  if (command < kFirstApplicationCommand) return std::nullopt;
  return command - kFirstApplicationCommand;
}

}  // namespace menu
