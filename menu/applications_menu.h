// The menu program's behaviour without its window: the entries read from the menu file, the
// buttons of the bar in order, what a click does, the Reboot confirmation, and the widths that keep
// every button on a bar too narrow for all of them. The Win32 window draws what this decides.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shared/menufile/menu_reader.h"

namespace menu {

using menufile::TMenuEntry;

inline constexpr char kApplicationTitle[] = "Applications";
inline constexpr char kRebootCaption[] = "Reboot";
inline constexpr char kRebootMessage[] = "Please close all open applications, your system will then reboot.";
// Reboot is no entry of the menu file; its tag lies outside the entries' indexes.
inline constexpr int kRebootTag = -1;

// What the window toolkit does for the menu.
class IMenuHost {
 public:
  virtual ~IMenuHost() = default;
  // Whole-file read; nullopt when the file cannot be read or is no regular file.
  virtual std::optional<std::string> ReadFile(const std::string& path) = 0;
  virtual bool FileExists(const std::string& path) = 0;
  // Opens the program through the shell; failures are not reported.
  virtual void OpenProgram(const std::string& path) = 0;
  // A modal message box with an OK button; returns when the user closed it.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // Closes the main form, which ends the program.
  virtual void CloseMainForm() = 0;
};

// One button of the bar. Application buttons carry the index of their entry as tag and the
// program's full path as hint.
struct TMenuButton {
  std::string Caption;
  std::string Hint;
  int Tag = kRebootTag;

  bool operator==(const TMenuButton&) const = default;
};

class TformApplications {
 public:
  // ProgramFolder: the folder of the program's own file, with trailing backslash.
  TformApplications(IMenuHost& host, std::string programFolder);

  // LoadMenu; the view then creates the buttons from Buttons().
  void FormCreate();
  void FormDestroy();
  void LoadMenu();

  const std::vector<TMenuEntry>& Entries() const { return FEntries; }
  // Left to right: one button per entry in file order, then Reboot at the right end.
  std::vector<TMenuButton> Buttons() const;

  // Starts the entry's program; a tag that names no entry starts nothing.
  void ApplicationButtonClick(int tag);
  // Asks the user to close the other programs, then closes the form.
  void ToolButton1Click();

 private:
  IMenuHost& host_;
  std::string programFolder_;
  std::vector<TMenuEntry> FEntries;
};

// The folder part of a Windows file path, up to and including its last "\" or ":".
std::string ExtractFilePath(const std::string& path);

// Widths that keep every button on a bar BarWidth pixels wide. When the natural widths fit they are
// kept; otherwise the last button (Reboot) keeps its own and the widest of the others are narrowed
// to one common width, so that no button falls off the bar's end.
std::vector<int> FitButtonWidths(const std::vector<int>& naturalWidths, int barWidth);

// The hint of a button whose caption no longer fits: the full caption, then the program's path.
std::string NarrowedHint(const TMenuButton& button);

}  // namespace menu
