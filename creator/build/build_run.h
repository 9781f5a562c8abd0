// One CD creation run around the kit's pipeline: it locks the working folder, stages the menu
// program, the chosen applications and the menu file, has the kit prepare the image, puts the staged
// tree, the driver packages and the start command into it, has the kit commit it and write the
// outputs, and judges the result, removing the outputs of a run that failed. The wizard's form
// hands it the user's choice and its log, and keeps its handlers and the pages.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qbcd {

class TAutomatedInstallationKit;
class TApplicationPlugin;

// What the user chose for the CD.
struct TBuildChoice {
  // The checked applications, in the list's order.
  std::vector<const TApplicationPlugin*> Applications;
  // Every plugin's menu entries, checked or not: the menu lists whatever staged program matches one.
  std::vector<std::vector<std::string>> MenuEntries;
  // The menu program of the CD's architecture.
  std::string MenuProgram;
  // A folder of driver packages for X:\Drivers; empty: none.
  std::string DriversFolder;
  // What the menu program reports when it is ready, so that a boot test knows which CD it saw.
  std::string BuildId;
};

// Where the run's lines go: a step's line shown at once (the form's AddLogLine), or a line added to
// the log as it stands (staging, the result).
struct TBuildLog {
  std::function<void(const std::string&)> Step;
  std::function<void(const std::string&)> Note;
};

struct TBuildResult {
  bool Succeeded = false;
  // The chosen applications the run left out of the CD, each "name: reason".
  std::vector<std::string> LeftOut;
};

class TBuildRun {
 public:
  TBuildRun(TAutomatedInstallationKit& Kit, TBuildChoice Choice, TBuildLog Log);

  // The whole run with the working folder locked; the outputs of a failed run are removed.
  TBuildResult Run();
  // False, with a log line, when the staging folder could not be emptied or the menu program could
  // not be copied; an application that cannot be copied is left out.
  bool StageApplications();
  // The staged tree into the mounted image; false, with a log line, when the copy failed.
  bool CopyAppsToImage();
  const std::vector<std::string>& LeftOut() const { return leftOut_; }

 private:
  bool RunLocked();
  bool MenuProgramPresent();
  bool DeletePreviousOutputs();
  bool EmptyStagingFolder();
  void StageApplication(const TApplicationPlugin& Plugin, const std::string& AppsPath);
  void LeaveOut(const TApplicationPlugin& Plugin, const std::string& Reason);
  const char* UnsuitableFolderReason(const std::string& Folder) const;
  void WriteMenu(const std::string& AppsPath);
  bool CustomizeImage();
  bool CopyDriversToImage();
  bool WriteStartCommand();
  bool OutputsWritten() const;
  void RemoveOutputs();

  TAutomatedInstallationKit& kit_;
  TBuildChoice choice_;
  TBuildLog log_;
  std::vector<std::string> leftOut_;
};

// The machine types of an application's menu programs ("x86", "amd64", "x86/amd64"), "" when it has
// no folder or none of them is a PE program.
std::string MenuProgramsMachineTypes(const TApplicationPlugin& Plugin);

}  // namespace qbcd
