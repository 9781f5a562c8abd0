// The creator's wizard without a toolkit: the form's components as plain state, its handlers as
// methods, the application list and the CD creation run. A view (Qt widgets, the console) binds to
// this state and calls the handlers; the form asks its host only for what a toolkit must do.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "creator/build/build_run.h"
#include "creator/kit/automated_installation_kit.h"
#include "creator/main/wizard_state.h"
#include "creator/plugins/list_item.h"

namespace qbcd {

class TApplicationRepository;
class TApplicationPlugin;

// What the form needs from the toolkit it runs in.
class IWizardHost {
 public:
  virtual ~IWizardHost() = default;
  // Repaints and handles the user's pending input (Application.ProcessMessages).
  virtual void ProcessMessages() = 0;
  // A folder chooser opened at StartFolder (a Windows path); the chosen folder, or nothing on Cancel.
  virtual std::optional<std::string> ChooseFolder(const std::string& StartFolder) = 0;
  virtual void ShowMessage(const std::string& Text) = 0;
  // The view's controls take the form's state again, after each handler.
  virtual void SyncFromForm() {}
  // Closes the view's window: Close was asked for and no run is in progress.
  virtual void CloseWindow() {}
};

// Addresses the two clickable labels open.
extern const char* const MakerWebSiteAddress;
extern const char* const AIKDownloadAddress;

// How far a CD creation run has come, told by the lines it logs: a step's line moves to where that
// step begins, a tool's "NN%" line moves within the step under way. It never moves back, so a tool
// that restarts its count does not make the run look undone.
class TProgress {
 public:
  void Start();
  void TakeLine(const std::string& Line);
  // A run that succeeded is complete; one that failed stays where it stopped.
  void Finish(bool Succeeded);
  // 0..100.
  int Percent() const { return static_cast<int>(percent_); }
  // The line of the step under way, as logged; empty before the first.
  const std::string& Step() const { return step_; }

 private:
  double percent_ = 0;
  std::string step_;
  double stepBegin_ = 0, stepWeight_ = 0;
};

enum class TWizardPage : int { wpPrerequisites = 0, wpApplications = 1, wpCreateCD = 2 };

class TformQBCD {
 public:
  // ProgramFolder: the folder of the creator's own program file (Windows path, trailing backslash),
  // where plugins\ and the menu program lie. HelperFolder: where the helper programs it starts lie
  // (qbcd-usbimage; in libexec when installed), the ProgramFolder when empty.
  TformQBCD(IWizardHost& Host, std::string ProgramFolder, std::string HelperFolder = "");
  ~TformQBCD();
  TformQBCD(const TformQBCD&) = delete;
  TformQBCD& operator=(const TformQBCD&) = delete;

  // Components.
  std::array<TPageState, 3> Pages;
  TWizardPage ActivePage = TWizardPage::wpPrerequisites;
  TActionState aClose{"&Close", true};
  TActionState aNext{"&Next", false};
  TActionState aPrevious{"&Previous", false};
  TActionState aFinish{"&Finish", true};
  TActionState aBrowseAIKPath{"...", true};
  // The action bnNext is bound to: aNext, or aFinish once page 3 is reached.
  TActionState* bnNextAction = &aNext;
  std::string editAIKPath;
  // A folder of driver packages (.inf files with theirs) that goes to X:\Drivers; empty: none.
  std::string editDriversPath;
  // The architectures whose Windows PE the kit has, and the chosen one (the CD's).
  std::vector<std::string> cbArchitectureItems;
  std::string cbArchitecture;
  // The certificates the CD's UEFI boot files may be signed for: "2011", and "2023" where the kit
  // has the boot files for it for the chosen architecture; and the chosen one.
  std::vector<std::string> cbBootFilesItems;
  std::string cbBootFiles;
  std::string labelAIKStatus = "...";
  // Under page 2's list: the plugin files that were left out, one line each with the reason.
  std::string labelLeftOutPlugins;
  std::vector<TListItem> lvApps;
  TMemo memoAction;
  // Under the log after a successful run where the native form of a path is worth showing: where
  // the ISO file is on this system, in the native form's text (UTF-8 on the simulated machine).
  std::string labelISOPath;
  // The run's progress for a bar under the log and the window's title.
  TProgress Progress;
  // Page 3's choice of what the run makes, open before it starts: the CD image, the USB stick image
  // or both, never neither. The kit's outputs are the choice; the boxes mirror them.
  TCheckBoxState cbMakeISO{"CD image (ISO)", true, false};
  TCheckBoxState cbMakeUSBImage{"USB stick image", false, false};
  // Beside the USB stick image's box where none can be made here: why; empty where one can.
  std::string labelUSBImageUnavailable;
  // The files the last successful run made, in the order it wrote them: one result row each.
  std::vector<TMadeFile> MadeFiles;

  static const char* const label1Intro;
  static std::string label2Intro();
  static std::string label3Intro();

  // Runs a handler for the view: an error it raises is shown as the program's general error report
  // would, then the view follows the form, and it closes once Close was asked for and nothing runs.
  void Handle(const std::function<void()>& Handler);

  // Form events.
  void FormCreate();
  void FormShow();
  void FormDestroy();

  // Handlers.
  void aWizardCheckExecute();
  void aNextExecute();
  void aPreviousExecute();
  void aCloseExecute();
  void aFinishExecute();
  void aBrowseAIKPathExecute();
  // Page 2's choice of a folder of driver packages for the CD, and its removal.
  void aBrowseDriversExecute();
  void aClearDriversExecute();
  // Text is the new content of the path field, exactly as typed.
  void editAIKPathChange(const std::string& Text);
  // A choice of the CD's architecture among cbArchitectureItems; false, changing nothing, for another.
  bool cbArchitectureChange(const std::string& Name);
  // A choice among cbBootFilesItems; false, changing nothing, for another.
  bool cbBootFilesChange(const std::string& Name);
  // A click on a box of page 3's choice, which looks again whether a USB stick image can be made;
  // false, changing nothing, where the box is disabled or the change would leave nothing to make.
  bool cbMakeISOChange(bool Checked);
  bool cbMakeUSBImageChange(bool Checked);
  void labelAIKStatusClick();
  void label2IntroClick();
  // A tab click; answers whether the page may change (never).
  bool pcMainChanging() const { return false; }
  // A pending change of item Index's check mark; answers whether it is allowed.
  bool lvAppsChanging(size_t Index, bool NewChecked);
  void lvAppsClick();
  void lvAppsMouseUp();
  // Sets item Index's check mark through the list's rule, as a click on its box would; answers
  // whether the mark changed.
  bool SetItemChecked(size_t Index, bool Checked);
  // A check mark the user changed in the view, by mouse or keyboard: it goes through the list's
  // rule and the wizard check, as a mouse release does.
  void lvAppsCheckChanged(size_t Index, bool Checked);

  void AddLogLine(const std::string& Msg);
  void SaveLogFile();
  // Deletes this run's log file while nothing was written to it.
  void RemoveEmptyLogFile();
  void RefreshAvailability();
  // False, with a log line, when the staging folder could not be emptied or the menu program could
  // not be copied; an application that cannot be copied is left out.
  bool StageApplications();
  bool CopyAppsToImage();

  TAutomatedInstallationKit& Kit() { return *FKit; }
  TApplicationRepository& Repository() { return *FRepository; }
  const std::string& LogFileName() const { return FLogFileName; }
  const std::string& ProgramFolder() const { return FProgramFolder; }
  const std::string& HelperFolder() const { return FHelperFolder; }
  // The menu program of the CD's architecture that the run copies into the image.
  std::string MenuProgramPath() const;
  bool Running() const { return FRunning; }
  // Close was asked for; the view ends the program once no run is in progress.
  bool CloseRequested() const { return FCloseRequested; }
  bool RunSucceeded() const { return FRunSucceeded; }
  // True when Folder (a Windows path) or a folder below it holds a driver package's .inf file.
  static bool DriverPackagesIn(const std::string& Folder);
  // The chosen applications the last run left out of the CD, each "name: reason".
  const std::vector<std::string>& LeftOutApplications() const { return FLeftOutApplications; }
  TPageState& Page(TWizardPage Which) { return Pages[static_cast<size_t>(Which)]; }

  // Where the native form of a path is worth showing (the simulated machine), it gives that form;
  // the run adds it after the ISO's Windows path.
  std::function<std::string(const std::string&)> NativePathOf;
  // Where a kit can be had otherwise than by download (the simulated machine's own tool), the "no
  // kit" text ends with this.
  std::string KitInstallHint;
  // How installation media become the kit where the front end knows ("%s": the medium's folder).
  std::string MediaInstallHint;
  // Where the front end can tell which programs the USB stick image maker runs are missing on this
  // system, their names; unset where the maker finds its programs itself.
  std::function<std::vector<std::string>()> MissingUsbImageTools;
  // One line per plugin file that was left out, with the reason.
  const std::vector<std::string>& PluginErrors() const { return FPluginErrors; }

 private:
  void LoadPluginFiles();
  void FillApplicationList();
  void CheckApplicationsForCd();
  bool ProgramsStartOnTheCd(const TApplicationPlugin& Plugin) const;
  void CheckPrerequisites();
  // The architecture's list and the boot files' list after the kit or the architecture changed.
  void ListArchitectures();
  void ListBootFiles();
  // Creates the log file (or catches up on it) when it could not be written so far; false, with
  // the reason in FLogError, when it still cannot.
  bool LogFileWritable();
  void CheckApplications();
  std::string MissingToolsText() const;
  std::string MissingImageText() const;
  std::string InstallationMediaText() const;
  bool AnyItemChecked() const;
  // A run of the user's current choice, logging through the form.
  TBuildRun NewBuildRun();
  std::string CdMachineType() const;
  void RefreshMachineTypes();
  void ListLeftOutApplications();
  void ReportRunResult(bool Succeeded);
  // Page 3's boxes after the kit's outputs and the run's state: open only before a run.
  void RefreshOutputChoice();
  bool ChangeOutputChoice(TCheckBoxState& Box, const TCheckBoxState& Other, bool Checked);
  // The kit's outputs after the boxes' marks.
  void ApplyOutputChoice();
  bool KitMakes(const std::string& OutputName) const;
  std::string UsbImageUnavailableReason() const;
  void ListMadeFiles();
  void ReportMadeFiles();
  void AppendToLogFile(const std::string& Text);
  void CreateLogFile();
  void RewriteLastLogLine(const std::string& Line);
  void OpenAddress(const std::string& Address);
  std::string UniqueLogFileName(const std::string& Stem) const;

  IWizardHost& FHost;
  std::string FProgramFolder;
  std::string FHelperFolder;
  std::unique_ptr<TAutomatedInstallationKit> FKit;
  std::unique_ptr<TApplicationRepository> FRepository;
  bool FFirstShow = false;
  std::string FLogFileName;
  // The log file's name without ".txt"; a start that finds the name taken adds "-2", "-3"...
  std::string FLogFileStem;
  // How many memo lines the log file holds, its size and where its last line begins, and whether
  // this program start created it.
  size_t FLoggedLines = 0;
  uint64_t FLogFileSize = 0;
  uint64_t FLastLogLineStart = 0;
  bool FLogFileCreated = false;
  std::string FLogError;
  // Plugin files the reader rejected, with its message; logged at the first show.
  std::vector<std::string> FPluginErrors;
  bool FRunning = false;
  bool FCloseRequested = false;
  bool FRunSucceeded = false;
  std::vector<std::string> FLeftOutApplications;
  // The CD's machine type the list's check marks were last set for.
  std::string FListCheckedFor;
};

}  // namespace qbcd
