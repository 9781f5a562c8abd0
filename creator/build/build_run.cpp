#include "creator/build/build_run.h"

#include "base/text_rules.h"
#include "creator/files/file_finder.h"
#include "creator/files/file_names.h"
#include "creator/files/folder_copy.h"
#include "creator/files/program_machine.h"
#include "creator/kit/automated_installation_kit.h"
#include "creator/kit/reproducible.h"
#include "creator/plugins/application_plugin.h"
#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/winerror.h"
#include "shared/menufile/menu_writer.h"

namespace qbcd {
namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kBuildIdFile = "build-id.txt";
constexpr const char* kStartCommandValue = "CmdLine";
constexpr const char* kStartCommand = "X:\\Apps\\Applications.exe";

// True when Path is Folder or lies below it; both full paths without a trailing backslash.
bool SameOrInside(const std::string& Path, const std::string& Folder) {
  if (Path.size() < Folder.size() || !text_rules::SameTextAscii(Path.substr(0, Folder.size()), Folder)) return false;
  return Path.size() == Folder.size() || Path[Folder.size()] == '\\';
}

}  // namespace

std::string MenuProgramsMachineTypes(const TApplicationPlugin& Plugin) {
  std::vector<std::string> programs;
  for (const std::string& entry : Plugin.MenuEntries)
    programs.push_back(Plugin.AppPath() + entry.substr(0, entry.find('=')));
  return ProgramsMachineTypes(programs);
}

TBuildRun::TBuildRun(TAutomatedInstallationKit& Kit, TBuildChoice Choice, TBuildLog Log)
    : kit_(Kit), choice_(std::move(Choice)), log_(std::move(Log)) {}

// One build per working folder: two would share the staging folder, the mount and the outputs. An
// output of another build running in the same folder is not ours to remove.
TBuildResult TBuildRun::Run() {
  // A reproducible build takes its id from the time it is given, not from the moment it runs; a time
  // that is no number stops it before anything is written.
  try {
    if (const auto epoch = reproducible::SourceDateEpoch()) choice_.BuildId = reproducible::BuildIdOf(*epoch);
  } catch (const reproducible::EBadEpoch& error) {
    log_.Step(std::string(error.what()) + "; nothing was built.");
    return {false, leftOut_};
  }
  int32_t error = 0;
  const auto lock = platform::Files().LockFolder(kit_.WorkPath, error);
  if (!lock) {
    log_.Step(error == platform::kErrorSharingViolation
                  ? "Another build is running in the working folder " + kit_.WorkPath +
                        "; start this one again when it has finished."
                  : "The working folder " + kit_.WorkPath + " cannot be used (error " + std::to_string(error) + ").");
    return {false, leftOut_};
  }
  const bool succeeded = RunLocked();
  // A failed run leaves no output behind that could pass for a result.
  if (!succeeded) RemoveOutputs();
  return {succeeded, leftOut_};
}

bool TBuildRun::RunLocked() {
  if (!MenuProgramPresent() || !DeletePreviousOutputs()) return false;
  const bool staged = StageApplications();
  const bool prepared = staged && kit_.PrepareImage();
  // A failed step ends the build there: its image is discarded, never committed.
  if (prepared && !CustomizeImage()) {
    kit_.AbandonImage("The image was discarded, so no ISO file was made.");
    return false;
  }
  kit_.CompleteImage();
  // The outputs were deleted above, so those that exist now were written by this run.
  return prepared && !kit_.BuildFailed() && OutputsWritten();
}

// Without the menu program the CD's start command would name nothing.
bool TBuildRun::MenuProgramPresent() {
  if (platform::Files().FileExists(choice_.MenuProgram)) return true;
  log_.Step("The menu program " + choice_.MenuProgram +
            " was not found; a CD without it would not start its menu, so nothing was built.");
  return false;
}

bool TBuildRun::DeletePreviousOutputs() {
  for (const auto& output : kit_.Outputs) {
    const std::string path = output->Path(kit_);
    if (platform::Files().FileExists(path)) ShellDelete(path);
    if (!platform::Files().FileExists(path)) continue;
    log_.Step("The previous " + output->Name() + " " + path + " could not be deleted, so nothing was built.");
    return false;
  }
  return true;
}

bool TBuildRun::OutputsWritten() const {
  for (const auto& output : kit_.Outputs) {
    if (!platform::Files().FileExists(output->Path(kit_))) return false;
  }
  return true;
}

void TBuildRun::RemoveOutputs() {
  for (const auto& output : kit_.Outputs) {
    const std::string path = output->Path(kit_);
    if (!platform::Files().FileExists(path)) continue;
    ShellDelete(path);
    log_.Step("Removed the " + output->Name() + " " + path + " of this failed build.");
  }
}

bool TBuildRun::CustomizeImage() {
  log_.Step("Copying apps to mounted folder...");
  return CopyAppsToImage() && CopyDriversToImage() && WriteStartCommand();
}

// The menu program loads every driver package under X:\Drivers when the CD starts.
bool TBuildRun::CopyDriversToImage() {
  if (choice_.DriversFolder.empty()) return true;
  log_.Step("Copying drivers to mounted folder...");
  const std::string from = text_rules::ExcludeTrailingBackslash(choice_.DriversFolder);
  const std::string to = IncludeTrailingBackslash(kit_.WorkPath) + "Mount\\Drivers";
  const int32_t error = CopyFolderMerging(from, to);
  return error == 0 || kit_.Fail(CopyFailedLine(from, to, error));
}

// Without the start command the CD would boot to a bare prompt instead of the menu.
bool TBuildRun::WriteStartCommand() {
  log_.Step("Writing custom registry configuration...");
  return RegWriteString(platform::kHkeyLocalMachine, kit_.ImageSystemKey() + "Setup", kStartCommandValue, kStartCommand,
                        32) ||
         kit_.Fail("Could not write the start command into the image's system hive; the CD would not start its menu.");
}

bool TBuildRun::StageApplications() {
  const std::string appsPath = kit_.AppsPath();
  leftOut_.clear();
  if (!EmptyStagingFolder()) return false;
  platform::Files().ForceDirectories(appsPath);
  const std::string& menuProgram = choice_.MenuProgram;
  if (const int32_t error = ShellCopy(menuProgram, appsPath))
    return kit_.Fail(CopyFailedLine(menuProgram, appsPath, error));
  if (!platform::Files().WriteFile(appsPath + kBuildIdFile, choice_.BuildId + kCrLf))
    return kit_.Fail("Could not write " + appsPath + kBuildIdFile + ".");
  for (const TApplicationPlugin* plugin : choice_.Applications) StageApplication(*plugin, appsPath);
  WriteMenu(appsPath);
  log_.Note("Application menu created.");
  return true;
}

// The application's whole folder lands in the staging folder under its own name. One that cannot be
// copied is left out and the CD made without it, as it would be without its folder.
void TBuildRun::StageApplication(const TApplicationPlugin& Plugin, const std::string& AppsPath) {
  log_.Note("Copying " + Plugin.GetDisplayName() + "...");
  if (Plugin.AppPath().empty()) return LeaveOut(Plugin, "it has no folder.");
  const std::string types = MenuProgramsMachineTypes(Plugin);
  const std::string cd = ArchitectureName(kit_.Architecture);
  if (!types.empty() && types != cd)
    log_.Note(Plugin.GetDisplayName() + "'s programs are built for " + types + "; they may not start on this " + cd +
              " CD.");
  // "Z:\tmp\.." names a drive root as surely as "Z:\" does: the guards judge the folder it resolves to.
  const std::string folder = text_rules::ExcludeTrailingBackslash(platform::Files().FullPath(Plugin.AppPath()));
  if (const char* reason = UnsuitableFolderReason(folder))
    return LeaveOut(Plugin, "its folder " + Plugin.AppPath() + reason);
  if (!platform::Files().DirectoryExists(folder))
    return LeaveOut(Plugin, "its folder " + Plugin.AppPath() + " does not exist.");
  const std::string destination = AppsPath + text_rules::ExtractFileName(folder);
  const bool merging = platform::Files().DirectoryExists(destination);
  const int32_t error = CopyFolderMerging(folder, destination);
  if (error == 0) return;
  // Half an application must not reach the CD. A folder merged into another application's folder of
  // the same name cannot be told apart from it and stays.
  if (!merging) ShellDelete(destination);
  LeaveOut(Plugin, "copying " + folder + " to " + destination + " failed (error " + std::to_string(error) + ").");
}

void TBuildRun::LeaveOut(const TApplicationPlugin& Plugin, const std::string& Reason) {
  leftOut_.push_back(Plugin.GetDisplayName() + ": " + Reason);
  log_.Note("Left out " + leftOut_.back());
}

// Why a detected folder must not be copied, or nullptr: a drive root would pour the whole drive,
// the working folder or one around it would pour the build into itself.
const char* TBuildRun::UnsuitableFolderReason(const std::string& Folder) const {
  if (Folder.empty() || text_rules::ExtractFileName(Folder).empty())
    return " is a whole drive, not an application folder.";
  const std::string work = text_rules::ExcludeTrailingBackslash(platform::Files().FullPath(kit_.WorkPath));
  if (SameOrInside(Folder, work) || SameOrInside(work, Folder))
    return " is the working folder, lies inside it or contains it.";
  return nullptr;
}

// Applications left over from an earlier run must not reach this CD.
bool TBuildRun::EmptyStagingFolder() {
  const std::string staging = text_rules::ExcludeTrailingBackslash(kit_.AppsPath());
  if (!platform::Files().DirectoryExists(staging)) return true;
  ShellDelete(staging);
  if (!platform::Files().DirectoryExists(staging)) return true;
  return kit_.Fail("Could not empty the staging folder " + staging + ", so nothing was built.");
}

void TBuildRun::WriteMenu(const std::string& AppsPath) {
  std::vector<std::string> executables;
  FindFiles(AppsPath + "*.exe", executables, true, false, false, true, true);
  menufile::WriteMenuFile(AppsPath, executables, choice_.MenuEntries);
}

bool TBuildRun::CopyAppsToImage() {
  const int32_t error = CopyFolderMerging(kit_.AppsPath(), kit_.MountedAppsPath());
  return error == 0 || kit_.Fail(CopyFailedLine(kit_.AppsPath(), kit_.MountedAppsPath(), error));
}

}  // namespace qbcd
