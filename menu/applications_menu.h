// The menu program's behaviour without its window: the entries read from the menu file, which of
// them get a button on the bar and which wait behind "More...", what a click or a choice does, the
// Reboot confirmation, and the widths of the bar's buttons. The Win32 window draws what this decides.
//
// The bar's rule, from a roomy screen to a crowded one:
// - every button at its natural width, when all fit;
// - else every entry keeps a button: Reboot keeps its width and the widest of the others are
//   narrowed to one common width, their captions cut with an ellipsis and whole in the hint, as long
//   as that width stays at least kMinimumReadableWidth;
// - else the first entries that fit at a readable width keep their buttons, then "More..." opens a
//   pop-up menu of the rest, and Reboot stays whole at the right end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/menufile/menu_reader.h"

namespace menu {

using menufile::TMenuEntry;

inline constexpr char kApplicationTitle[] = "Applications";
inline constexpr char kRebootCaption[] = "Reboot";
inline constexpr char kRebootMessage[] = "Please close all open applications, your system will then reboot.";
inline constexpr char kMoreCaption[] = "More...";
// Reboot and "More..." are no entries of the menu file; their tags lie outside the entries' indexes.
inline constexpr int kRebootTag = -1;
inline constexpr int kMoreTag = -2;
// The narrowest a button of an entry gets before entries move to the pop-up of "More...". Of its
// width the 32-pixel picture and the tool bar's margins take about 50 pixels; the 70 left show some
// ten characters of the bar's 8-point Tahoma ("Tool & num..."), enough to tell programs apart.
// Narrower, 13 long captions sharing a 1024-pixel bar would show only "Ap...". A caption that needs
// less keeps its natural width.
inline constexpr int kMinimumReadableWidth = 120;

// Windows PE's preparation before the bar is shown, and the line that reports the bar on the first
// serial port, where a machine without a screen (the creator's boot test in qemu) reads it.
inline constexpr char kWpeinitPath[] = "X:\\Windows\\System32\\wpeinit.exe";
inline constexpr char kDrvloadPath[] = "X:\\Windows\\System32\\drvload.exe";
inline constexpr char kDriversFolder[] = "X:\\Drivers\\";
inline constexpr char kStartupLogPath[] = "X:\\QuarnyBootCD.log";
// Beside the program (X:\Apps\ on the CD): the creator writes the CD's build id there, one line.
inline constexpr char kBuildIdFileName[] = "build-id.txt";
inline constexpr char kReadyLinePrefix[] = "QuarnyBootCD menu ready: ";
// Each preparation step's line.
inline constexpr char kStepLinePrefix[] = "QuarnyBootCD menu: ";
// The longest the preparation waits for each tool; a tool that hangs must not keep the bar away.
inline constexpr int kWpeinitTimeoutSeconds = 300;
inline constexpr int kDrvloadTimeoutSeconds = 60;

// How a program started and waited for ended.
struct TProgramRun {
  enum class EEnd { NotStarted, Ended, TimedOut };
  EEnd End = EEnd::NotStarted;
  uint32_t ExitCode = 0;
};

// One button of the bar or item of the pop-up menu. Entries carry their index as tag and the
// program's full path as hint.
struct TMenuButton {
  std::string Caption;
  std::string Hint;
  int Tag = kRebootTag;

  bool operator==(const TMenuButton&) const = default;
};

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
  // Shows the items as a pop-up menu by the "More..." button, each with its program's icon, and
  // returns when the user chose one or dismissed the menu: the chosen item's tag, or nullopt.
  virtual std::optional<int> ChooseFromMenu(const std::vector<TMenuButton>& items) = 0;

  // Starts Path with the command line tail Arguments and waits up to TimeoutSeconds for its end.
  virtual TProgramRun RunAndWait(const std::string& path, const std::string& arguments, int timeoutSeconds) = 0;
  // The full paths of the files in Folder (ending in a backslash) and every folder below it, in any
  // order; empty when there is no such folder.
  virtual std::vector<std::string> FilesBelow(const std::string& folder) = 0;
  // Appends Text to the file, creating it; failures are not reported.
  virtual void AppendToFile(const std::string& path, const std::string& text) = 0;
  // Sends Text to the first serial port, at once and without waiting when there is no port;
  // failures are not reported.
  virtual void WriteSerial(const std::string& text) = 0;
  // Windows PE's HKLM\SYSTEM\CurrentControlSet\Control\PEFirmwareType (1 BIOS, 2 UEFI); nullopt
  // when the value is missing.
  virtual std::optional<uint32_t> PeFirmwareType() = 0;
  // True when the firmware answers for UEFI variables, as only UEFI does.
  virtual bool UefiVariablesAvailable() = 0;
};

// The natural widths of the buttons the bar can hold, as the tool bar draws them.
struct TNaturalWidths {
  std::vector<int> Entries;  // one per menu entry, in file order
  int More = 0;
  int Reboot = 0;
};

// Which entries have buttons and how wide each button of the bar is.
struct TBarLayout {
  // The first this many entries have buttons; any further ones are in the pop-up of "More...".
  size_t EntriesOnBar = 0;
  // Left to right: the entries' buttons, "More..." when entries are left over, Reboot.
  std::vector<int> Widths;

  bool operator==(const TBarLayout&) const = default;
};

// The bar's rule (see the top of this file) on a bar BarWidth pixels wide.
TBarLayout LayOutBar(const TNaturalWidths& natural, int barWidth);

class TformApplications {
 public:
  // ProgramFolder: the folder of the program's own file, with trailing backslash.
  TformApplications(IMenuHost& host, std::string programFolder);

  // PrepareSystem, then LoadMenu; the view then measures EveryButton(), arranges the bar and
  // creates Buttons().
  void FormCreate();
  // Windows PE's preparation: wpeinit when it is there (waited for), then drvload for every .inf
  // file under X:\Drivers\. Each step is a line in X:\QuarnyBootCD.log and on the serial port;
  // a missing tool is skipped with a line, and nothing stops the menu from coming up.
  void PrepareSystem();
  // Called once the bar is on the screen: the ready line, on the serial port and in the log.
  void FormShow();
  // "QuarnyBootCD menu ready: <N> entries, <BIOS|UEFI>, <build id>".
  std::string ReadyLine();
  void FormDestroy();
  // Reads the menu file; every entry has a button until ArrangeBar decides otherwise.
  void LoadMenu();

  const std::vector<TMenuEntry>& Entries() const { return FEntries; }
  // Every button the bar can hold, for the view to measure: one per entry in file order, "More...",
  // Reboot.
  std::vector<TMenuButton> EveryButton() const;
  // Lays the bar out from the natural widths of EveryButton(), one each, and returns the widths of
  // Buttons().
  std::vector<int> ArrangeBar(const std::vector<int>& naturalWidths, int barWidth);
  // Left to right: the buttons of the entries on the bar in file order, "More..." when entries are
  // left over, then Reboot at the right end.
  std::vector<TMenuButton> Buttons() const;
  // The entries left over for the pop-up of "More...", in file order, as their buttons would be.
  std::vector<TMenuButton> MoreItems() const;

  // Starts the entry's program; a tag that names no entry starts nothing.
  void ApplicationButtonClick(int tag);
  // Lets the user choose among MoreItems() and starts the choice as its button would.
  void MoreButtonClick();
  // Asks the user to close the other programs, then closes the form.
  void ToolButton1Click();

 private:
  TMenuButton EntryButton(size_t index) const;
  void Report(const std::string& line);
  void Step(const std::string& text);
  void RunTool(const std::string& name, const std::string& path, const std::string& arguments, int timeoutSeconds);
  std::string FirmwareName();
  std::string BuildId();

  IMenuHost& FHost;
  std::string FProgramFolder;
  std::vector<TMenuEntry> FEntries;
  size_t FEntriesOnBar = 0;
};

// Widths that keep every button on a bar BarWidth pixels wide. When the natural widths fit they are
// kept; otherwise the last button (Reboot) keeps its own and the widest of the others are narrowed
// to one common width, so that no button falls off the bar's end.
std::vector<int> FitButtonWidths(const std::vector<int>& naturalWidths, int barWidth);

// The hint of a button whose caption no longer fits: the full caption, then the program's path.
std::string NarrowedHint(const TMenuButton& button);

}  // namespace menu
