#include "creator/kit/automated_installation_kit.h"

#include "creator/paths/placeholders.h"
#include "creator/registry/hive_loading.h"
#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"
#include "platform/registry.h"

namespace qbcd {

const char* const AIKArchitectureNames[3] = {"x86", "amd64", "ia64"};
const char* const AIKToolPaths[3] = {"Tools\\<$ARCHITECTURE>\\imagex.exe", "Tools\\PETools\\peimg.exe",
                                     "Tools\\PETools\\oscdimg.exe"};
const char* const AIKToolFallbackPaths[3] = {"Tools\\<$ARCHITECTURE>\\imagex.exe", "Tools\\<$ARCHITECTURE>\\peimg.exe",
                                             "Tools\\<$ARCHITECTURE>\\oscdimg.exe"};
const char* const AIKToolNames[3] = {"imagex.exe", "peimg.exe", "oscdimg.exe"};
const char* const AIKBootFiles[8] = {
    "Tools\\PETools\\<$ARCHITECTURE>\\bootmgr=ISO\\bootmgr",
    "Tools\\PETools\\<$ARCHITECTURE>\\bootmgr.efi=ISO\\bootmgr.efi",
    "Tools\\PETools\\<$ARCHITECTURE>\\boot\\etfsboot.com=etfsboot.com",
    "Tools\\PETools\\<$ARCHITECTURE>\\boot\\efisys.bin=efisys.bin",
    "Tools\\PETools\\<$ARCHITECTURE>\\boot=ISO\\boot\\",
    "Tools\\PETools\\<$ARCHITECTURE>\\EFI=ISO\\EFI\\",
    "Tools\\PETools\\<$ARCHITECTURE>\\winpe.wim=winpe.wim",
    "Tools\\PETools\\<$ARCHITECTURE>\\winpe.wim=ISO\\sources\\boot.wim",
};

namespace {

constexpr const char* kComponentKey =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components\\"
    "12F762C57034A814BB25FBB99924AA1C\\";
constexpr const char* kComponentValue = "685F8E137FE4005448D4AB786574F41F";
constexpr uint16_t kCopyFlags = platform::kFofNoConfirmation | platform::kFofNoErrorUi;

struct ImageHive {
  std::string (TAutomatedInstallationKit::*File)() const;
  platform::HKEY Root;
  const char* KeyName;
};

const ImageHive kImageHives[4] = {
    {&TAutomatedInstallationKit::SystemHivePath, platform::kHkeyLocalMachine, "_WinPE_SYSTEM"},
    {&TAutomatedInstallationKit::SoftwareHivePath, platform::kHkeyLocalMachine, "_WinPE_SOFTWARE"},
    {&TAutomatedInstallationKit::DefaultHivePath, platform::kHkeyLocalMachine, "_WinPE_DEFAULT"},
    {&TAutomatedInstallationKit::UserHivePath, platform::kHkeyUsers, "_WinPE_User"},
};

std::string WithBackslash(const std::string& path) {
  return !path.empty() && path.back() == '\\' ? path : path + "\\";
}

std::string ReplaceAllExact(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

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
  AIKPath = SolvePath("<$PROGRAMFILES>\\Windows AIK\\");
  std::string component;
  if (RegReadString(platform::kHkeyLocalMachine, kComponentKey, kComponentValue, component, 32)) {
    const auto cut = component.find_last_of("\\:");
    AIKPath = cut == std::string::npos ? "" : component.substr(0, cut + 1);
  }
  AIKPath = ReplaceAllExact(AIKPath, " (x86)\\", "\\");
  WorkPath = "C:\\QuarnyBootCD\\";
  ImageName = "QuarnyBootCD";
}

TAutomatedInstallationKit::~TAutomatedInstallationKit() {
  UnloadHives();
}

std::string TAutomatedInstallationKit::ExpandArchitecture(const std::string& Path) const {
  return ReplaceAllExact(Path, "<$ARCHITECTURE>", AIKArchitectureNames[static_cast<int>(Architecture)]);
}

// A folder typed without its closing backslash still names the kit: the separator is put in.
std::string TAutomatedInstallationKit::KitFolder() const {
  if (AIKPath.empty() || AIKPath.back() == '\\' || AIKPath.back() == ':') return AIKPath;
  return AIKPath + "\\";
}

std::string TAutomatedInstallationKit::ToolPath(TAIKTool Tool) const {
  const int index = static_cast<int>(Tool);
  const std::string candidate = ExpandArchitecture(KitFolder() + AIKToolPaths[index]);
  if (platform::Files().FileExists(candidate)) return candidate;
  return ExpandArchitecture(KitFolder() + AIKToolFallbackPaths[index]);
}

bool TAutomatedInstallationKit::ToolExists(TAIKTool Tool) const {
  return platform::Files().FileExists(ToolPath(Tool));
}

bool TAutomatedInstallationKit::PrerequisitesFulfilled() const {
  return ToolExists(TAIKTool::atImageX) && ToolExists(TAIKTool::atPEImg) && ToolExists(TAIKTool::atOscdImg);
}

void TAutomatedInstallationKit::Log(const std::string& Msg) const {
  if (OnLog) OnLog(Msg);
}

std::string TAutomatedInstallationKit::WorkFolder() const {
  return WithBackslash(WorkPath);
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

std::string TAutomatedInstallationKit::MountArguments() const {
  return "/mountrw winpe.wim 1 " + WorkFolder() + "Mount";
}
std::string TAutomatedInstallationKit::PrepareArguments() const {
  return "/prep " + WorkFolder() + "Mount /f";
}
std::string TAutomatedInstallationKit::UnmountArguments() const {
  return "/unmount " + WorkFolder() + "Mount /commit";
}
std::string TAutomatedInstallationKit::CreateISOArguments() const {
  const std::string w = WorkFolder();
  return "-n -b" + w + "etfsboot.com " + w + "ISO " + w + ImageName + ".iso";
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
  toolFailed_ = false;
  UnloadHives();
  DeletePreviousFiles();
  const std::string w = WorkFolder();
  for (const char* folder : {"", "Apps", "ISO\\sources", "mount"}) platform::Files().ForceDirectories(w + folder);
  Log("Copying operating system files...");
  CopyBootFiles();
  Log("Mounting image file system...");
  RunTool(TAIKAction::aaMount);
  if (!platform::Files().FileExists(SystemHivePath())) {
    Log("Something went wrong, system hive file does not exist!");
    DiscardMount();
    return false;
  }
  Log("Loading registry hives...");
  LoadHives();
  Log("Writing registry setttings...");
  RegWriteDWORD(platform::kHkeyLocalMachine, "\\_WinPE_SYSTEM\\ControlSet001\\Services\\FBWF", "WinPECacheTreshold", 96,
                32);
  Prepared = true;
  return true;
}

// A mount tool that ran but left no usable image would otherwise keep the folder mounted for ever.
void TAutomatedInstallationKit::DiscardMount() {
  if (!platform::Files().DirectoryExists(WorkFolder() + "Mount")) return;
  const std::string exe = ToolPath(TAIKTool::atImageX);
  Log("Discarding the mounted image...");
  ReportToolRun(TAIKTool::atImageX,
                RunProcess(WorkFolder(), platform::QuoteArgument(exe) + " /unmount " + WorkFolder() + "Mount",
                           ToolTimeoutMs, OnLog));
}

void TAutomatedInstallationKit::DeletePreviousFiles() {
  for (const std::string& file : {ISOPath(), WorkFolder() + "winpe.wim"}) {
    if (platform::Files().FileExists(file))
      platform::Files().ShellFileOperation(platform::kFoDelete, file, "", platform::kFofNoConfirmation);
  }
}

void TAutomatedInstallationKit::CopyBootFiles() {
  for (const char* entry : AIKBootFiles) {
    const std::string text = entry;
    const auto equals = text.find('=');
    CopyBootFile(text.substr(0, equals), text.substr(equals + 1));
  }
}

void TAutomatedInstallationKit::CopyBootFile(const std::string& Source, const std::string& Destination) {
  const std::string from = ExpandArchitecture(WithBackslash(AIKPath) + Source);
  const bool isFile = platform::Files().FileExists(from);
  if (!isFile && !platform::Files().DirectoryExists(from)) return;
  const std::string to = WorkFolder() + Destination;
  if (isFile)
    ShellCopy(from, to);
  else
    CopyFolderMerging(from, to);
}

void TAutomatedInstallationKit::RunTool(TAIKAction Action) {
  const TAIKTool tool = ToolOf(Action);
  const std::string exe = ToolPath(tool);
  Log("Executing " + exe + "...");
  // The path is quoted: unquoted, "C:\Program Files\..." could start "C:\Program.exe".
  ReportToolRun(
      tool, RunProcess(WorkFolder(), platform::QuoteArgument(exe) + " " + ArgumentsOf(Action), ToolTimeoutMs, OnLog));
}

void TAutomatedInstallationKit::ReportToolRun(TAIKTool Tool, const TToolRun& Run) {
  const std::string name = AIKToolNames[static_cast<int>(Tool)];
  if (!Run.Started) {
    Log("Could not start " + name + ".");
  } else if (Run.TimedOut) {
    Log("Stopped " + name + ": it did not finish within " + std::to_string(ToolTimeoutMs) + " ms.");
  } else if (Run.ExitCode != 0) {
    Log(name + " failed with exit code " + std::to_string(Run.ExitCode) + ".");
  } else {
    return;
  }
  toolFailed_ = true;
}

void TAutomatedInstallationKit::LoadHives() {
  for (const auto& hive : kImageHives) LoadHive(hive.Root, hive.KeyName, (this->*hive.File)());
}

void TAutomatedInstallationKit::UnloadHives() {
  for (int i = 3; i >= 0; --i) UnloadHive(kImageHives[i].Root, kImageHives[i].KeyName, "");
}

bool TAutomatedInstallationKit::CompleteImage() {
  if (!Prepared) {
    Log("CD was not prepared sucessfully!");
    return false;
  }
  Log("Unloading registry hives...");
  UnloadHives();
  Log("Preparing CD image file system...");
  RunTool(TAIKAction::aaPrepare);
  Log("Unmounting image file system...");
  RunTool(TAIKAction::aaUnmount);
  UpdateBootImage();
  Log("Creating ISO image file...");
  RunTool(TAIKAction::aaCreateISO);
  Prepared = false;
  return true;
}

void TAutomatedInstallationKit::UpdateBootImage() {
  ShellCopy(WorkFolder() + "WinPE.wim", WorkFolder() + "ISO\\sources\\boot.wim");
}

void ShellCopy(const std::string& From, const std::string& Destination) {
  platform::Files().ShellFileOperation(platform::kFoCopy, From, Destination, kCopyFlags);
}

void CopyFolderMerging(const std::string& From, const std::string& Destination) {
  std::string to = Destination;
  while (to.size() > 3 && to.back() == '\\') to.pop_back();
  if (platform::Files().DirectoryExists(to))
    ShellCopy(WithBackslash(From) + "*", to);
  else
    ShellCopy(From, to);
}

}  // namespace qbcd
