#include "creator/kit/automated_installation_kit.h"

#include <algorithm>
#include <map>
#include <vector>

#include "base/text_rules.h"
#include "creator/files/file_names.h"
#include "creator/files/folder_copy.h"
#include "creator/registry/hive_loading.h"
#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/winerror.h"

namespace qbcd {
namespace {

constexpr const char* kSystemKey = "_WinPE_SYSTEM";

struct ImageHive {
  std::string (TAutomatedInstallationKit::*File)() const;
  platform::HKEY Root;
  const char* KeyName;
};

const ImageHive kImageHives[4] = {
    {&TAutomatedInstallationKit::SystemHivePath, platform::kHkeyLocalMachine, kSystemKey},
    {&TAutomatedInstallationKit::SoftwareHivePath, platform::kHkeyLocalMachine, "_WinPE_SOFTWARE"},
    {&TAutomatedInstallationKit::DefaultHivePath, platform::kHkeyLocalMachine, "_WinPE_DEFAULT"},
    {&TAutomatedInstallationKit::UserHivePath, platform::kHkeyUsers, "_WinPE_User"},
};

TAIKTool ToolOf(TAIKAction action) {
  switch (action) {
    case TAIKAction::aaPrepare:
      return TAIKTool::atPEImg;
    case TAIKAction::aaCreateISO:
      return TAIKTool::atOscdImg;
    default:
      return TAIKTool::atImageX;
  }
}

bool IsSubfolder(const platform::FindData& entry) {
  return (entry.Attributes & platform::kFileAttributeDirectory) != 0 && entry.Name != "." && entry.Name != "..";
}

void CollectLetterCaseClashes(const std::string& Folder, bool Recursive, std::vector<std::string>& Lines) {
  std::vector<platform::FindData> entries;
  platform::Files().FindFiles(Folder + "*", entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t j = i + 1; j < entries.size(); ++j) {
      if (!text_rules::SameTextAscii(entries[i].Name, entries[j].Name)) continue;
      const auto& [first, second] = std::minmax(entries[i].Name, entries[j].Name);
      Lines.push_back("The kit holds both " + Folder + first + " and " + Folder + second +
                      ", whose names differ only in letter case, which Windows cannot tell apart. Remove one of "
                      "them.");
    }
    if (Recursive && IsSubfolder(entries[i])) CollectLetterCaseClashes(Folder + entries[i].Name + "\\", true, Lines);
  }
}

}  // namespace

TToolRun RunProcess(const std::string& WorkingDir, const std::string& CommandLine, uint32_t TimeoutMs,
                    const std::function<void(const std::string&)>& OnOutput) {
  TToolRun run;
  platform::ProcessOptions options;
  options.OnOutputLine = OnOutput;
  int32_t error = 0;
  auto process = platform::Processes().Start(CommandLine, WorkingDir, options, error);
  if (!process) return run;
  run.Started = true;
  if (process->Wait(TimeoutMs) == platform::kWaitTimeout) {
    run.TimedOut = true;
    process->Terminate(1);
    process->Wait(platform::kInfinite);
  }
  run.ExitCode = process->ExitCode();
  return run;
}

TAutomatedInstallationKit::TAutomatedInstallationKit() {
  WorkPath = "C:\\QuarnyBootCD\\";
  ImageName = "QuarnyBootCD";
  Outputs.push_back(IsoFileOutput());
  LocateKit();
}

// The first kind's folder, as it is installed or where it would be; a later kind's only where that
// kit is missing or incomplete and a kit of the later kind is installed: otherwise page 1 keeps
// telling about the first.
void TAutomatedInstallationKit::LocateKit() {
  const auto& kinds = KitKinds();
  AIKPath = kinds.front()->Locate();
  for (size_t i = 1; i < kinds.size() && !PrerequisitesFulfilled(); ++i) {
    const std::string folder = kinds[i]->Locate();
    if (!folder.empty()) AIKPath = folder;
  }
}

const TKitKindDescription& TAutomatedInstallationKit::Description() const {
  if (!recognisedKind_ || recognisedFolder_ != AIKPath) {
    recognisedKind_ = &RecogniseKitKind(KitFolder());
    recognisedFolder_ = AIKPath;
  }
  return *recognisedKind_;
}

std::string TAutomatedInstallationKit::ToolName(TAIKTool Tool) const {
  return Description().Tools[static_cast<size_t>(Tool)].Name;
}

bool TAutomatedInstallationKit::HasTool(TAIKTool Tool) const {
  return !Description().Tools[static_cast<size_t>(Tool)].Path.empty();
}

TAutomatedInstallationKit::~TAutomatedInstallationKit() {
  UnloadHives();
}

std::string TAutomatedInstallationKit::ExpandArchitecture(const std::string& Path) const {
  return WithArchitecture(Path, Architecture);
}

// A folder typed without its closing backslash still names the kit: the separator is put in.
std::string TAutomatedInstallationKit::KitFolder() const {
  if (AIKPath.empty() || AIKPath.back() == '\\' || AIKPath.back() == ':') return AIKPath;
  return AIKPath + "\\";
}

std::string TAutomatedInstallationKit::ImageFile(TAIKArchitecture Arch) const {
  return WithArchitecture(KitFolder() + Description().ImagePath, Arch);
}

std::vector<TAIKArchitecture> TAutomatedInstallationKit::AvailableArchitectures() const {
  std::vector<TAIKArchitecture> found;
  for (const TAIKArchitecture arch : {TAIKArchitecture::archX86, TAIKArchitecture::archAMD64}) {
    if (platform::Files().FileExists(ImageFile(arch))) found.push_back(arch);
  }
  return found;
}

void TAutomatedInstallationKit::ChooseArchitecture() {
  const auto found = AvailableArchitectures();
  if (found.empty() || std::find(found.begin(), found.end(), Architecture) != found.end()) return;
  Architecture = found.front();
}

bool TAutomatedInstallationKit::BootsUefi() const {
  return Architecture == TAIKArchitecture::archAMD64 && platform::Files().FileExists(WorkFolder() + "efisys.bin");
}

bool TAutomatedInstallationKit::Offers2023BootFiles() const {
  return Architecture == TAIKArchitecture::archAMD64 && platform::Files().FileExists(BootImage2023File());
}

std::string TAutomatedInstallationKit::BootImage2023File() const {
  return ExpandArchitecture(KitFolder() + Description().BootImage2023);
}

std::string TAutomatedInstallationKit::ToolCandidate(TAIKTool Tool, TAIKArchitecture Tools, bool Fallback) const {
  const TKitTool& tool = Description().Tools[static_cast<size_t>(Tool)];
  return WithArchitecture(KitFolder() + (Fallback ? tool.FallbackPath : tool.Path), Tools);
}

// On a 64-bit Windows each tool is taken from the kit's amd64 folders where it is there, else from
// the x86 ones, which a 32-bit Windows always uses: a 64-bit tool cannot start there, and a kit may
// carry only some of its 64-bit tools. The x86 fallback is the answer whether it exists or not.
std::string TAutomatedInstallationKit::ToolPath(TAIKTool Tool) const {
  if (!HasTool(Tool)) return "";
  if (platform::Shell().Is64BitWindows()) {
    for (const bool fallback : {false, true}) {
      const std::string candidate = ToolCandidate(Tool, TAIKArchitecture::archAMD64, fallback);
      if (platform::Files().FileExists(candidate)) return candidate;
    }
  }
  const std::string candidate = ToolCandidate(Tool, TAIKArchitecture::archX86, false);
  return platform::Files().FileExists(candidate) ? candidate : ToolCandidate(Tool, TAIKArchitecture::archX86, true);
}

bool TAutomatedInstallationKit::ToolExists(TAIKTool Tool) const {
  return HasTool(Tool) && platform::Files().FileExists(ToolPath(Tool));
}

bool TAutomatedInstallationKit::PrerequisitesFulfilled() const {
  for (const TAIKTool tool : {TAIKTool::atImageX, TAIKTool::atPEImg, TAIKTool::atOscdImg}) {
    if (HasTool(tool) && !ToolExists(tool)) return false;
  }
  return true;
}

// The folders the build reads: those of the tools and of the boot files, and the boot folders with
// all they hold.
std::vector<std::string> TAutomatedInstallationKit::LetterCaseClashes() const {
  std::map<std::string, bool> recursiveByFolder;
  auto add = [&](const std::string& path, bool wholeFolder) {
    const std::string folder =
        wholeFolder ? IncludeTrailingBackslash(path) : path.substr(0, path.find_last_of('\\') + 1);
    recursiveByFolder[folder] |= wholeFolder;
  };
  for (const TAIKTool tool : {TAIKTool::atImageX, TAIKTool::atPEImg, TAIKTool::atOscdImg}) {
    if (HasTool(tool)) add(ToolPath(tool), false);
  }
  for (const std::string& entry : Description().BootFiles) {
    const std::string source = ExpandArchitecture(KitFolder() + SplitEntry(entry).first);
    add(source, false);
    if (platform::Files().DirectoryExists(source)) add(source, true);
  }
  std::vector<std::string> lines;
  for (const auto& [folder, recursive] : recursiveByFolder) CollectLetterCaseClashes(folder, recursive, lines);
  std::vector<std::string> unique;
  for (const std::string& line : lines) {
    if (std::find(unique.begin(), unique.end(), line) == unique.end()) unique.push_back(line);
  }
  return unique;
}

void TAutomatedInstallationKit::Log(const std::string& Msg) const {
  if (OnLog) OnLog(Msg);
}

std::string TAutomatedInstallationKit::WorkFolder() const {
  return IncludeTrailingBackslash(WorkPath);
}
std::string TAutomatedInstallationKit::ISOPath() const {
  return WorkFolder() + ImageName + ".iso";
}
std::string TAutomatedInstallationKit::AppsPath() const {
  return WorkFolder() + "Apps\\";
}
std::string TAutomatedInstallationKit::MountedAppsPath() const {
  return WorkFolder() + "Mount\\Apps\\";
}
std::string TAutomatedInstallationKit::SystemHivePath() const {
  return WorkFolder() + "Mount\\windows\\system32\\config\\system";
}
std::string TAutomatedInstallationKit::SoftwareHivePath() const {
  return WorkFolder() + "Mount\\windows\\system32\\config\\software";
}
std::string TAutomatedInstallationKit::DefaultHivePath() const {
  return WorkFolder() + "Mount\\windows\\system32\\config\\default";
}
std::string TAutomatedInstallationKit::UserHivePath() const {
  return WorkFolder() + "Mount\\Users\\Default\\ntuser.dat";
}

std::string TAutomatedInstallationKit::ImageSystemKey() {
  return std::string("\\") + kSystemKey + "\\";
}

std::string TAutomatedInstallationKit::WithWorkFolder(const std::string& Arguments) const {
  return text_rules::ReplaceAll(text_rules::ReplaceAll(Arguments, WorkToken, WorkFolder()), IsoToken, ISOPath());
}
std::string TAutomatedInstallationKit::MountArguments() const {
  return WithWorkFolder(Description().MountArguments);
}
std::string TAutomatedInstallationKit::PrepareArguments() const {
  return WithWorkFolder(Description().PrepareArguments);
}
std::string TAutomatedInstallationKit::UnmountArguments() const {
  return WithWorkFolder(Description().CommitArguments);
}
std::string TAutomatedInstallationKit::DiscardArguments() const {
  return WithWorkFolder(Description().DiscardArguments);
}
// The BIOS entry alone, or a BIOS and a UEFI entry in the ISO maker's multi-boot form.
std::string TAutomatedInstallationKit::CreateISOArguments() const {
  return WithWorkFolder(BootsUefi() ? Description().UefiIsoArguments : Description().BiosIsoArguments);
}

std::string TAutomatedInstallationKit::ArgumentsOf(TAIKAction Action) const {
  switch (Action) {
    case TAIKAction::aaMount:
      return MountArguments();
    case TAIKAction::aaPrepare:
      return PrepareArguments();
    case TAIKAction::aaUnmount:
      return UnmountArguments();
    case TAIKAction::aaCreateISO:
      return CreateISOArguments();
  }
  return "";
}

bool TAutomatedInstallationKit::PrepareImage() {
  if (!PrerequisitesFulfilled()) {
    Log("Prerequisites not fulfilled, you may not do this!");
    return false;
  }
  failure_ = TFailure::fNone;
  if (!RefuseLetterCaseClashes() || !Refuse2023BootFilesOfX86()) return false;
  // The older kit's x86 CD is the one every build made at first; the others say what they are.
  if (&Description() != KitKinds().front() || Architecture != TAIKArchitecture::archX86)
    Log(std::string("Building a CD of the ") + ArchitectureName(Architecture) + " Windows PE.");
  UnloadHives();
  if (!DiscardLeftoverMount()) return false;
  DeletePreviousFiles();
  if (!CreateWorkFolders()) return false;
  Log("Copying operating system files...");
  if (!CopyBootFiles()) return false;
  Log("Mounting image file system...");
  const bool mounted = RunTool(TAIKAction::aaMount);
  if (!platform::Files().FileExists(SystemHivePath())) {
    Log("Something went wrong, system hive file does not exist!");
    DiscardMount();
    return false;
  }
  if (!mounted) return StopPreparation("The image could not be mounted, so nothing was built.");
  if (!TakeBootFiles2023()) return StopPreparation("The image was discarded, so nothing was built.");
  Log("Loading registry hives...");
  if (!LoadHives()) return StopPreparation("The image's registry hives could not be loaded, so nothing was built.");
  Log("Writing registry setttings...");
  if (!WriteCacheSetting()) return false;
  Prepared = true;
  return true;
}

bool TAutomatedInstallationKit::Fail(const std::string& Line) {
  Log(Line);
  NoteFailure(TFailure::fStepFailed);
  return false;
}

void TAutomatedInstallationKit::NoteFailure(TFailure Failure) {
  if (failure_ == TFailure::fNone) failure_ = Failure;
}

// After the image was mounted: nothing of this build may stay loaded or mounted.
bool TAutomatedInstallationKit::StopPreparation(const std::string& Line) {
  AbandonImage(Line);
  return false;
}

void TAutomatedInstallationKit::AbandonImage(const std::string& Line) {
  Fail(Line);
  Prepared = false;
  UnloadHives();
  DiscardMount();
}

bool TAutomatedInstallationKit::RefuseLetterCaseClashes() {
  const std::vector<std::string> clashes = LetterCaseClashes();
  for (const std::string& line : clashes) Log(line);
  return clashes.empty() || Fail("The kit's files are ambiguous, so nothing was built.");
}

bool TAutomatedInstallationKit::Refuse2023BootFilesOfX86() {
  if (BootFiles != TBootFiles::bf2023 || Architecture == TAIKArchitecture::archAMD64) return true;
  return Fail(std::string("The boot files signed for the 2023 certificate are UEFI boot files, and an ") +
              ArchitectureName(Architecture) +
              " CD boots through BIOS only: choose the 2011 boot files for it. Nothing was built.");
}

bool TAutomatedInstallationKit::CreateWorkFolders() {
  const std::string w = WorkFolder();
  for (const char* folder : {"", "Apps", "ISO\\sources", "mount"}) {
    if (!platform::Files().ForceDirectories(w + folder)) return Fail("Could not create the folder " + w + folder + ".");
  }
  return true;
}

bool TAutomatedInstallationKit::WriteCacheSetting() {
  if (RegWriteDWORD(platform::kHkeyLocalMachine, ImageSystemKey() + "ControlSet001\\Services\\FBWF",
                    "WinPECacheTreshold", 96, 32))
    return true;
  return StopPreparation("Could not write the write filter's cache setting into the image's system hive.");
}

// A mount tool that ran but left no usable image would otherwise keep the folder mounted for ever.
void TAutomatedInstallationKit::DiscardMount() {
  if (!platform::Files().DirectoryExists(WorkFolder() + "Mount")) return;
  Log("Discarding the mounted image...");
  ReportToolRun(TAIKTool::atImageX, RunKitTool(TAIKTool::atImageX, DiscardArguments()));
}

// A run that was killed or failed may have left its image mounted, or a half-filled mount folder:
// that image is discarded, never committed, and the folder emptied, so that this build can mount.
bool TAutomatedInstallationKit::DiscardLeftoverMount() {
  const std::string mount = WorkFolder() + "Mount";
  if (FolderEmpty(mount)) return true;
  Log("The folder " + mount + " still holds an image of an earlier build; discarding it...");
  // A folder that holds no mounted image makes the tool fail; that is no failure of this build.
  RunKitTool(TAIKTool::atImageX, DiscardArguments());
  if (EmptyFolder(mount)) return true;
  return Fail("Could not empty the folder " + mount + ", so nothing was built.");
}

// The previous outputs, image copy and ISO tree: files of an earlier kit must not reach this CD.
void TAutomatedInstallationKit::DeletePreviousFiles() {
  std::vector<std::string> files;
  for (const auto& output : Outputs) files.push_back(output->Path(*this));
  // The UEFI boot files too: an earlier build may have put the 2023 ones in place.
  for (const std::string& file :
       {std::string("winpe.wim"), std::string("efisys.bin"), std::string(WorkBootManager2023)})
    files.push_back(WorkFolder() + file);
  for (const std::string& file : files) {
    if (platform::Files().FileExists(file)) ShellDelete(file);
  }
  EmptyFolder(WorkFolder() + "ISO");
}

bool TAutomatedInstallationKit::CopyBootFiles() {
  for (const std::string& entry : Description().BootFiles) {
    const auto [source, destination] = SplitEntry(entry);
    if (!CopyBootFile(source, destination)) return false;
  }
  return true;
}

bool TAutomatedInstallationKit::CopyBootFile(const std::string& Source, const std::string& Destination) {
  const std::string from = ExpandArchitecture(IncludeTrailingBackslash(AIKPath) + Source);
  const bool isFile = platform::Files().FileExists(from);
  if (!isFile && !platform::Files().DirectoryExists(from)) return true;
  const std::string to = WorkFolder() + Destination;
  const int32_t error = isFile ? ShellCopy(from, to) : CopyFolderMerging(from, to);
  return error == 0 || Fail(CopyFailedLine(from, to, error));
}

// Taken from the mounted image, whose content is what gets committed: the kit's own copies may be of
// another release than its image.
bool TAutomatedInstallationKit::TakeBootFiles2023() {
  if (BootFiles != TBootFiles::bf2023) return true;
  Log("Taking the boot files signed for the 2023 certificate from the image...");
  const std::string mount = WorkFolder() + "Mount\\";
  for (const char* file : {ImageEfiBootImage2023, ImageBootManager2023}) {
    if (platform::Files().FileExists(mount + file)) continue;
    Log("The image " + ImageFile(Architecture) + " carries no boot files signed for the 2023 certificate (it has no " +
        file + "): build the CD with the 2011 boot files, or take the kit from a Windows PE of 2024 or later.");
    return false;
  }
  return CopyImageFile(mount + ImageEfiBootImage2023, "efisys.bin") &&
         CopyImageFile(mount + ImageBootManager2023, WorkBootManager2023);
}

bool TAutomatedInstallationKit::CopyImageFile(const std::string& From, const std::string& Destination) {
  const std::string to = WorkFolder() + Destination;
  const int32_t error = ShellCopy(From, to);
  return error == 0 || Fail(CopyFailedLine(From, to, error));
}

bool TAutomatedInstallationKit::RunTool(TAIKAction Action) {
  const TAIKTool tool = ToolOf(Action);
  if (!HasTool(tool)) {
    Log("This kit has no tool that prepares the image as peimg /prep does; that step is skipped.");
    return true;
  }
  Log("Executing " + ToolPath(tool) + "...");
  return ReportToolRun(tool, RunKitTool(tool, ArgumentsOf(Action)));
}

// The path is quoted: unquoted, "C:\Program Files\..." could start "C:\Program.exe". A tool's
// progress reaches the log as it comes; its other lines are kept, the last few, for a failure to say why.
TToolRun TAutomatedInstallationKit::RunKitTool(TAIKTool Tool, const std::string& Arguments) {
  constexpr size_t kKeptLines = 20;
  toolSaid_.clear();
  return RunProcess(WorkFolder(), platform::QuoteArgument(ToolPath(Tool)) + " " + Arguments, ToolTimeoutMs,
                    [this](const std::string& line) {
                      if (line.find('%') != std::string::npos) return Log(line);
                      toolSaid_.push_back(line);
                      if (toolSaid_.size() > kKeptLines) toolSaid_.pop_front();
                    });
}

bool TAutomatedInstallationKit::ReportToolRun(TAIKTool Tool, const TToolRun& Run) {
  const std::string name = ToolName(Tool);
  const bool succeeded = Run.Started && !Run.TimedOut && Run.ExitCode == 0;
  if (!succeeded) {
    for (const std::string& line : toolSaid_) Log(line);
  }
  if (!Run.Started) {
    Log("Could not start " + name + ".");
  } else if (Run.TimedOut) {
    Log("Stopped " + name + ": it did not finish within " + std::to_string(ToolTimeoutMs) + " ms.");
  } else if (Run.ExitCode != 0) {
    Log(name + " failed with exit code " + std::to_string(Run.ExitCode) + ".");
  } else {
    return true;
  }
  NoteFailure(TFailure::fToolFailed);
  return false;
}

bool TAutomatedInstallationKit::LoadHives() {
  bool loaded = true;
  for (const auto& hive : kImageHives) {
    const std::string file = (this->*hive.File)();
    const int32_t error = LoadHive(hive.Root, hive.KeyName, file);
    if (error == 0) continue;
    loaded = false;
    Log("Could not load the registry hive " + file + " (error " + std::to_string(error) + ")." +
        (error == platform::kErrorPrivilegeNotHeld ? " The creator must run as administrator." : ""));
  }
  return loaded;
}

// Unloading writes a hive back into its file; a hive that is still there was not written.
bool TAutomatedInstallationKit::HivesUnloaded() {
  bool unloaded = true;
  for (const auto& hive : kImageHives) {
    if (!RegKeyExists(hive.Root, std::string("\\") + hive.KeyName, 0)) continue;
    unloaded = false;
    Log("Could not write the registry hive " + (this->*hive.File)() + " back into the image.");
  }
  return unloaded;
}

void TAutomatedInstallationKit::UnloadHives() {
  for (int i = 3; i >= 0; --i) UnloadHive(kImageHives[i].Root, kImageHives[i].KeyName, "");
}

bool TAutomatedInstallationKit::CompleteImage() {
  if (!Prepared) {
    Log("CD was not prepared sucessfully!");
    return false;
  }
  Prepared = false;
  Log("Unloading registry hives...");
  UnloadHives();
  if (!HivesUnloaded()) {
    StopPreparation("The image keeps its earlier registry, so it was discarded and no ISO file was made.");
    return false;
  }
  Log("Preparing CD image file system...");
  if (!RunTool(TAIKAction::aaPrepare)) {
    AbandonImage("The image could not be prepared, so it was discarded and no ISO file was made.");
    return false;
  }
  Log("Unmounting image file system...");
  if (!RunTool(TAIKAction::aaUnmount)) {
    AbandonImage("The image could not be committed, so it was discarded and no ISO file was made.");
    return false;
  }
  if (!UpdateBootImage()) return false;
  for (const auto& output : Outputs) output->Write(*this);
  return true;
}

// The committed image goes into the ISO tree under a second name, not as a second copy of its bytes.
// Nothing writes into either name afterwards: the next build deletes both before it copies the kit's
// image anew.
bool TAutomatedInstallationKit::UpdateBootImage() {
  const std::string from = WorkFolder() + "WinPE.wim";
  const std::string to = WorkFolder() + "ISO\\sources\\boot.wim";
  const int32_t error = platform::Files().LinkOrCopyFile(from, to);
  return error == 0 || Fail(CopyFailedLine(from, to, error));
}

}  // namespace qbcd
