// Stavemill: a plain-text editor for notes, logs and configuration files on a machine that does not
// start. It opens the file named on its command line, or one chosen with Open, and saves with Save.
// clang-format off
#include <windows.h>  // first: the other Windows headers build on its types
#include <commdlg.h>
// clang-format on

#include <string>
#include <utility>

#include "samples/win32/sample_window.h"

namespace {

constexpr int kTextId = 10;
constexpr int kOpenId = 11;
constexpr int kSaveId = 12;
constexpr int kSaveAsId = 13;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 26;
// The window class title and the caption that UseFileName builds both use this name.
constexpr const char* kTitle = "Stavemill";

// A path with spaces arrives in quotes, which are stripped here; a bare path passes through
// unchanged.
std::string Unquoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// The whole file through the Windows file calls (the C++ streams would triple the program's size).
bool ReadWholeFile(const std::string& fileName, std::string& content) {
  HANDLE file = CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // Files of 1 GiB or more are refused, so the size fits both the string and ReadFile's DWORD
  // count.
  bool read = GetFileSizeEx(file, &size) && size.QuadPart < (1 << 30);
  if (read) {
    content.resize(static_cast<size_t>(size.QuadPart));
    DWORD done = 0;
    // The file is read in one ReadFile call; a short read counts as failure, as does any error.
    read = ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &done, nullptr) && done == content.size();
  }
  CloseHandle(file);
  return read;
}

bool WriteWholeFile(const std::string& fileName, const std::string& content) {
  // CREATE_ALWAYS replaces an existing file's contents, and share mode 0 keeps others out while
  // the file is written.
  HANDLE file = CreateFileA(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const bool written =
      WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &done, nullptr) && done == content.size();
  // CloseHandle stands on the left so the handle is closed whatever the write gave; if either step
  // fails, the answer is false.
  return CloseHandle(file) && written;
}

// The file dialog of the given kind; empty when the user cancels.
std::string ChooseFile(HWND owner, bool forSaving) {
  char path[MAX_PATH] = {};
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  // The filter is a list of pairs, a display name and then its patterns, each ended by a zero; the
  // literal's own terminator adds the final zero that ends the list.
  dialog.lpstrFilter = "Text files (*.txt;*.log;*.ini;*.cfg)\0*.txt;*.log;*.ini;*.cfg\0All files (*.*)\0*.*\0";
  // path starts empty, so the dialog proposes no name; on success it holds the chosen full path.
  dialog.lpstrFile = path;
  dialog.nMaxFile = MAX_PATH;
  // This extension is appended when the user types a name without one.
  dialog.lpstrDefExt = "txt";
  if (forSaving) {
    // OFN_OVERWRITEPROMPT asks before an existing file is replaced.
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    return GetSaveFileNameA(&dialog) ? path : "";
  }
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  return GetOpenFileNameA(&dialog) ? path : "";
}

class StavemillWindow final : public samples::SampleWindow {
 public:
  StavemillWindow(HINSTANCE instance, std::string fileName)
      : SampleWindow(instance, "StavemillWindow", kTitle), fileName_(std::move(fileName)) {}

 private:
  void CreateControls() override {
    text_ = AddControl("EDIT", "",
                       WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL |
                           ES_AUTOHSCROLL | ES_WANTRETURN,
                       kTextId);
    open_ = AddControl("BUTTON", "&Open...", WS_TABSTOP, kOpenId);
    save_ = AddControl("BUTTON", "&Save", WS_TABSTOP, kSaveId);
    saveAs_ = AddControl("BUTTON", "Save &as...", WS_TABSTOP, kSaveAsId);
    // A file named on the command line is loaded while the controls are made; WM_CREATE runs
    // inside Run, before the window is shown.
    if (!fileName_.empty()) Open(fileName_);
  }

  void Command(int id) override {
    if (id == kOpenId) Open(ChooseFile(Window(), false));
    // Save writes to the current file without asking, and only an untitled text opens the dialog.
    if (id == kSaveId) Save(fileName_.empty() ? ChooseFile(Window(), true) : fileName_);
    if (id == kSaveAsId) Save(ChooseFile(Window(), true));
  }

  void Arrange(int width, int height) override {
    const int buttonsTop = height - kMargin - kButtonHeight;
    // The buttons sit at x 8, 106 and 204 in a row 34 pixels above the bottom, and the text fills
    // the rest, height - 50 pixels.
    samples::Place(text_, kMargin, kMargin, width - 2 * kMargin, buttonsTop - 2 * kMargin);
    HWND buttons[] = {open_, save_, saveAs_};
    int left = kMargin;
    for (HWND button : buttons) {
      samples::Place(button, left, buttonsTop, kButtonWidth, kButtonHeight);
      left += kButtonWidth + kMargin;
    }
  }

  void Open(const std::string& fileName) {
    // An empty name, such as the one a cancelled dialog gives, does nothing.
    if (fileName.empty()) return;
    std::string content;
    // On failure the shown text and the current file name stay as they were.
    if (!ReadWholeFile(fileName, content)) return ShowError("Cannot open " + fileName + ".");
    SetWindowTextA(text_, content.c_str());
    UseFileName(fileName);
  }

  void Save(const std::string& fileName) {
    if (fileName.empty()) return;
    // The control's text is written byte for byte, with the line ends that the edit holds.
    if (!WriteWholeFile(fileName, samples::WindowText(text_))) return ShowError("Cannot save " + fileName + ".");
    UseFileName(fileName);
  }

  void UseFileName(const std::string& fileName) {
    fileName_ = fileName;
    // The caption becomes the full path followed by " - Stavemill".
    SetWindowTextA(Window(), (fileName_ + " - " + kTitle).c_str());
  }

  // Empty until a file is opened or saved, and while empty, Save asks for a name.
  std::string fileName_;
  HWND text_ = nullptr;
  HWND open_ = nullptr;
  HWND save_ = nullptr;
  HWND saveAs_ = nullptr;
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
  // An empty command line leaves fileName_ empty, so the window opens blank.
  StavemillWindow window(instance, Unquoted(commandLine));
  return window.Run(640, 480, show);
}
