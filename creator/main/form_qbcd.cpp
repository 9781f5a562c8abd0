#include "creator/main/form_qbcd.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "base/text_rules.h"
#include "creator/files/file_finder.h"
#include "creator/files/file_names.h"
#include "creator/files/program_machine.h"
#include "creator/paths/path_tables.h"
#include "creator/plugins/application_repository.h"
#include "creator/registry/registry_helpers.h"
#include "platform/exception.h"
#include "platform/platform.h"
#include "platform/winerror.h"
#include "shared/menufile/menu_writer.h"

namespace qbcd {

const char* const MakerWebSiteAddress = "https://quarnybootcd.example.org/applications/";
const char* const AIKDownloadAddress = "https://www.microsoft.com/en-us/download/details.aspx?id=5753";

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kMenuProgramName = "Applications.exe";
constexpr const char* kBuildIdFile = "build-id.txt";
constexpr const char* kStartCommandKey = "\\_WinPE_SYSTEM\\Setup";
constexpr const char* kStartCommandValue = "CmdLine";
constexpr const char* kStartCommand = "X:\\Apps\\Applications.exe";
constexpr const char* kProgressMark = "%";
// The list's columns after the caption: purpose, availability, then the menu programs' machine type.
constexpr size_t kMachineTypeColumn = 2;

constexpr const char* kKitFoundText =
    "The Windows Automated Installation Kit was found and the installation can continue.";
constexpr const char* kKitIncompleteText = "The AIK installation does not seem to be complete.";
// The current deployment kit's own texts; the older kit keeps the texts above.
constexpr const char* kDeploymentKitFoundText =
    "The Windows Assessment and Deployment Kit with its Windows PE add-on was found and the installation can "
    "continue.";
constexpr const char* kDeploymentKitIncompleteText =
    "The Windows Assessment and Deployment Kit does not seem to be complete: it needs its Deployment Tools and the "
    "Windows PE add-on.";
constexpr const char* kToolMissingText = "The required tool %s was not found.";
constexpr const char* kImageMissingText = "The kit has no Windows PE: neither %s nor %s was found.";
constexpr const char* kInstallationMediaText =
    "This folder holds Windows installation media (sources\\boot.wim and bootmgr), not a deployment kit.";
constexpr const char* kNoKitText =
    "There is no AIK installation in the specified folder. Click this text to download the AIK through your "
    "standard browser. ";
constexpr const char* kKitSizeWarning = "Attention: The AIK is about 1 GB in size, the download may take a while!";
constexpr const char* kLogUnwritableText =
    "The log file %s cannot be written, so no CD can be made: %s. Make the folder writable, then click this text "
    "to try again.";
constexpr const char* kAfterDownloadText =
    "After the download has finished, you need to burn the downloaded image to a DVD, then install it from that "
    "DVD.";
constexpr const char* kClickAgainText = "(You can click on this text again if you missed the download link)";
constexpr const char* kPressFinishText = "Press the Finish button to start creating the CD.";

constexpr uint16_t kDeleteFlags = platform::kFofNoConfirmation;

std::string WithoutTrailingBackslash(std::string path) {
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// True when Path is Folder or lies below it; both full paths without a trailing backslash.
bool SameOrInside(const std::string& Path, const std::string& Folder) {
  if (Path.size() < Folder.size() || !text_rules::SameTextAscii(Path.substr(0, Folder.size()), Folder)) return false;
  return Path.size() == Folder.size() || Path[Folder.size()] == '\\';
}

std::string LogTimeStamp() {
  const platform::LocalTime now = platform::Clock().Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.Year, now.Month, now.Day, now.Hour, now.Minute,
                now.Second);
  return stamp;
}

}  // namespace

void TMemo::Append(const std::string& Line) {
  lines_.push_back(Line);
  Notify(TWrite::wAppend, Line);
}

void TMemo::ReplaceLast(const std::string& Line) {
  lines_.back() = Line;
  Notify(TWrite::wReplaceLast, Line);
}

void TMemo::Notify(TWrite Write, const std::string& Line) {
  if (OnWrite) OnWrite(Write, Line);
}

const char* const TformQBCD::label1Intro =
    "To create a bootable CD, you need the Windows Automated Installation Kit from Microsoft, which contains the "
    "Operating System files needed on a bootable CD as well as the tools to create a CD. You need to be running XP or "
    "Vista to use this AIK (the finished CD can run on any machine though), and you need a DVD burner to burn the "
    "finished image to a real CD.";

std::string TformQBCD::label2Intro() {
  return std::string(
             "Here you may select a list of applications to install onto the bootable CD you will create. Install any "
             "of the listed tools, and you'll be able to select them from inclusion. Check ") +
         MakerWebSiteAddress + " (click this text to open it in your preferred browser) to download those you want.";
}

std::string TformQBCD::label3Intro() {
  return "Fine, it seems everything is there and ready, all you have to do now is press the \"Finish\" button and be "
         "patient for a few minutes while your CD image is created. When it is ready, it will tell you where the ISO "
         "file of the new CD can be found, just feed that to your CD burning application (or test the image using "
         "VMWare, for example).";
}

TformQBCD::TformQBCD(IWizardHost& Host, std::string ProgramFolder)
    : Pages{{{"Step 1: Prerequisites", true, 0},
             {"Step 2: Choose your applications", false, 0},
             {"Step 3: Create CD", false, 0}}},
      FHost(Host),
      FProgramFolder(IncludeTrailingBackslash(ProgramFolder)) {}

TformQBCD::~TformQBCD() {
  FormDestroy();
}

void TformQBCD::Handle(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const std::exception& error) {
    FHost.ShowMessage(error.what());
  }
  FHost.SyncFromForm();
  if (FCloseRequested && !FRunning) FHost.CloseWindow();
}

void TformQBCD::FormCreate() {
  FKit = std::make_unique<TAutomatedInstallationKit>();
  FKit->OnLog = [this](const std::string& Msg) { AddLogLine(Msg); };
  FRepository = std::make_unique<TApplicationRepository>();
  LoadPluginFiles();
  FLogFileStem = IncludeTrailingBackslash(FKit->WorkPath) + "log-" + LogTimeStamp();
  FLogFileName = UniqueLogFileName(FLogFileStem);
  FFirstShow = true;
}

// Each file is read once, on its own, so one the reader rejects is left out and the others still
// load; the repository only ever holds definitions that read cleanly, keeping row i = definition i.
void TformQBCD::LoadPluginFiles() {
  std::vector<std::string> files;
  FindFiles(FProgramFolder + "plugins\\*.xml", files, true, false, true, false, false);
  for (const std::string& file : files) {
    auto plugin = std::make_unique<TApplicationPlugin>();
    try {
      plugin->LoadFromFile(file);
    } catch (const platform::Exception& error) {
      FPluginErrors.push_back("The plugin file " + file + " was left out: " + error.what());
      continue;
    }
    // A row without a name could be neither told apart nor chosen on the command line.
    if (plugin->ApplicationNameID.empty()) {
      FPluginErrors.push_back("The plugin file " + file + " was left out: it has no <name> element.");
      continue;
    }
    FRepository->Add(std::move(plugin));
  }
  for (const std::string& error : FPluginErrors)
    labelLeftOutPlugins += (labelLeftOutPlugins.empty() ? "" : kCrLf) + error;
}

// Two starts within one second would share a name; a later start must not replace an earlier log.
std::string TformQBCD::UniqueLogFileName(const std::string& Stem) const {
  std::string name = Stem + ".txt";
  for (int suffix = 2; platform::Files().FileExists(name); ++suffix)
    name = Stem + "-" + std::to_string(suffix) + ".txt";
  return name;
}

void TformQBCD::FormShow() {
  if (!FFirstShow) return;
  editAIKPathChange(FKit->AIKPath);
  FFirstShow = false;
  for (const std::string& error : FPluginErrors) memoAction.Append(error);
  RefreshAvailability();
  FillApplicationList();
  ActivePage = TWizardPage::wpPrerequisites;
  // The wizard check writes the log file first; a log that cannot be written keeps page 1 closed
  // and is reported, the pages staying as they are so that the user can retry.
  aWizardCheckExecute();
  if (!FLogFileCreated) throw platform::EFCreateError(FLogError);
}

bool TformQBCD::LogFileWritable() {
  // Before the first show (qbcd --list) nothing is logged.
  if (FLogFileCreated || FFirstShow) return true;
  try {
    SaveLogFile();
  } catch (const platform::Exception& error) {
    FLogError = error.what();
  }
  return FLogFileCreated;
}

void TformQBCD::FormDestroy() {
  lvApps.clear();
  FRepository.reset();
  FKit.reset();
}

void TformQBCD::FillApplicationList() {
  for (int i = 0; i < FRepository->Count(); ++i) {
    TListItem item;
    item.Index = i;
    FRepository->FillListItem(item);
    lvApps.push_back(item);
  }
  RefreshMachineTypes();
  CheckApplicationsForCd();
}

// Available applications start checked when their programs can start on the CD: a 64-bit Windows
// PE has no 32-bit subsystem, and a 32-bit one cannot run 64-bit programs. Those of the other
// architecture can still be checked; the log then warns.
void TformQBCD::CheckApplicationsForCd() {
  for (TListItem& item : lvApps) {
    TApplicationPlugin& plugin = FRepository->Items(item.Index);
    item.Checked = plugin.Available() && ProgramsStartOnTheCd(plugin);
  }
  FListCheckedFor = CdMachineType();
}

bool TformQBCD::ProgramsStartOnTheCd(const TApplicationPlugin& Plugin) const {
  const std::string types = Plugin.AppPath().empty() ? "" : MenuProgramsMachineTypes(Plugin);
  return types.empty() || Contains(types, CdMachineType());
}

// The machine type of each available application's menu programs, in the list's last column.
void TformQBCD::RefreshMachineTypes() {
  for (TListItem& item : lvApps) {
    const TApplicationPlugin& plugin = FRepository->Items(item.Index);
    const std::string types = plugin.AppPath().empty() ? "" : MenuProgramsMachineTypes(plugin);
    item.SubItems.resize(kMachineTypeColumn + 1);
    item.SubItems[kMachineTypeColumn] = types;
  }
}

std::string TformQBCD::MenuProgramsMachineTypes(const TApplicationPlugin& Plugin) {
  std::vector<std::string> programs;
  for (const std::string& entry : Plugin.MenuEntries)
    programs.push_back(Plugin.AppPath() + entry.substr(0, entry.find('=')));
  return ProgramsMachineTypes(programs);
}

void TformQBCD::RefreshAvailability() {
  for (int i = 0; i < FRepository->Count(); ++i) FRepository->Items(i).Available();
}

void TformQBCD::aWizardCheckExecute() {
  aNext.Enabled = false;
  aPrevious.Enabled = false;
  if (ActivePage == TWizardPage::wpPrerequisites) CheckPrerequisites();
  if (ActivePage == TWizardPage::wpApplications) CheckApplications();
}

void TformQBCD::CheckPrerequisites() {
  if (!LogFileWritable()) {
    labelAIKStatus = platform::Format(kLogUnwritableText, {FLogFileName, FLogError});
    Page(TWizardPage::wpPrerequisites).ImageIndex = 0;
    return;
  }
  // Tools without a Windows PE make no CD: such a kit is as incomplete as one without its tools.
  const bool complete = FKit->PrerequisitesFulfilled() && !FKit->AvailableArchitectures().empty();
  const std::vector<std::string> clashes = complete ? FKit->LetterCaseClashes() : std::vector<std::string>{};
  const bool deploymentKit = FKit->Kind() == TKitKind::kkDeploymentKit;
  if (complete && clashes.empty()) {
    aNext.Enabled = true;
    labelAIKStatus = deploymentKit ? kDeploymentKitFoundText : kKitFoundText;
  } else if (complete) {
    labelAIKStatus.clear();
    for (const std::string& line : clashes) labelAIKStatus += (labelAIKStatus.empty() ? "" : kCrLf) + line;
  } else if (platform::Files().DirectoryExists(FKit->AIKPath)) {
    const std::string media = InstallationMediaText();
    labelAIKStatus = std::string(deploymentKit ? kDeploymentKitIncompleteText : kKitIncompleteText) + kCrLf +
                     MissingToolsText() + (media.empty() ? MissingImageText() : media);
  } else {
    labelAIKStatus = std::string(kNoKitText) + kCrLf + kCrLf + kKitSizeWarning;
    if (!KitInstallHint.empty()) labelAIKStatus += std::string(kCrLf) + kCrLf + KitInstallHint;
  }
  Page(TWizardPage::wpPrerequisites).ImageIndex = aNext.Enabled ? 1 : 0;
}

std::string TformQBCD::MissingToolsText() const {
  std::string text;
  for (auto tool : {TAIKTool::atImageX, TAIKTool::atPEImg, TAIKTool::atOscdImg}) {
    if (!FKit->HasTool(tool) || FKit->ToolExists(tool)) continue;
    text += platform::Format(kToolMissingText, {FKit->ToolName(tool)}) + kCrLf;
  }
  return text;
}

std::string TformQBCD::MissingImageText() const {
  if (!FKit->AvailableArchitectures().empty()) return "";
  std::string text = platform::Format(kImageMissingText, {FKit->ImageFile(TAIKArchitecture::archX86),
                                                          FKit->ImageFile(TAIKArchitecture::archAMD64)}) +
                     kCrLf;
  if (!KitInstallHint.empty()) text += KitInstallHint + kCrLf;
  return text;
}

// Users who downloaded Windows rather than the kit choose its folder here; say what it is instead.
std::string TformQBCD::InstallationMediaText() const {
  const std::string folder = IncludeTrailingBackslash(FKit->AIKPath);
  auto& files = platform::Files();
  if (!files.FileExists(folder + "sources\\boot.wim") || !files.FileExists(folder + "bootmgr")) return "";
  std::string text = std::string(kInstallationMediaText) + kCrLf;
  if (!MediaInstallHint.empty())
    text += platform::Format(MediaInstallHint, {NativePathOf ? NativePathOf(folder) : folder}) + kCrLf;
  return text;
}

void TformQBCD::CheckApplications() {
  aPrevious.Enabled = true;
  aNext.Enabled = AnyItemChecked();
  Page(TWizardPage::wpApplications).ImageIndex = aNext.Enabled ? 1 : 0;
}

bool TformQBCD::AnyItemChecked() const {
  for (const TListItem& item : lvApps)
    if (item.Checked) return true;
  return false;
}

void TformQBCD::aNextExecute() {
  if (ActivePage == TWizardPage::wpPrerequisites) {
    RefreshAvailability();
    // A CD of another architecture than the list was checked for starts from its own choice.
    if (FListCheckedFor != CdMachineType()) CheckApplicationsForCd();
    Page(TWizardPage::wpApplications).Enabled = true;
    ActivePage = TWizardPage::wpApplications;
  } else if (ActivePage == TWizardPage::wpApplications) {
    Page(TWizardPage::wpCreateCD).Enabled = true;
    ActivePage = TWizardPage::wpCreateCD;
    memoAction.Append(kPressFinishText);
    SaveLogFile();
    aPrevious.Enabled = false;
    bnNextAction = &aFinish;
    aFinish.Enabled = true;
  }
  aWizardCheckExecute();
}

void TformQBCD::aPreviousExecute() {
  if (ActivePage == TWizardPage::wpApplications) {
    ActivePage = TWizardPage::wpPrerequisites;
  } else if (ActivePage == TWizardPage::wpCreateCD) {
    ActivePage = TWizardPage::wpApplications;
    bnNextAction = &aNext;
  }
  aWizardCheckExecute();
}

// The run goes on on this thread while Close is pressed; the view ends the program once it returns.
void TformQBCD::aCloseExecute() {
  FCloseRequested = true;
}

void TformQBCD::editAIKPathChange(const std::string& Text) {
  editAIKPath = Text;
  FKit->AIKPath = Text;
  FKit->ChooseArchitecture();
  cbArchitectureItems.clear();
  for (const TAIKArchitecture arch : FKit->AvailableArchitectures())
    cbArchitectureItems.push_back(AIKArchitectureNames[static_cast<int>(arch)]);
  cbArchitecture = AIKArchitectureNames[static_cast<int>(FKit->Architecture)];
  aWizardCheckExecute();
}

bool TformQBCD::cbArchitectureChange(const std::string& Name) {
  const auto listed = std::find(cbArchitectureItems.begin(), cbArchitectureItems.end(), Name);
  if (listed == cbArchitectureItems.end()) return false;
  FKit->Architecture = *ArchitectureNamed(Name);
  cbArchitecture = Name;
  aWizardCheckExecute();
  return true;
}

// 64-bit Windows PE has no 32-bit subsystem: an amd64 CD gets the x86_64 build of the menu program.
std::string TformQBCD::MenuProgramPath() const {
  const bool amd64 = FKit->Architecture == TAIKArchitecture::archAMD64;
  return FProgramFolder + (amd64 ? "amd64\\" : "") + kMenuProgramName;
}

std::string TformQBCD::CdMachineType() const {
  return AIKArchitectureNames[static_cast<int>(FKit->Architecture)];
}

void TformQBCD::aBrowseAIKPathExecute() {
  const std::optional<std::string> chosen = FHost.ChooseFolder(editAIKPath);
  if (chosen) editAIKPathChange(IncludeTrailingBackslash(*chosen));
}

// A folder without any driver package would put nothing on the CD but look as if it did.
void TformQBCD::aBrowseDriversExecute() {
  const std::optional<std::string> chosen = FHost.ChooseFolder(editDriversPath);
  if (!chosen) return;
  if (!DriverPackagesIn(*chosen)) {
    FHost.ShowMessage("The folder " + *chosen + " holds no driver package (no .inf file).");
    return;
  }
  editDriversPath = IncludeTrailingBackslash(*chosen);
}

void TformQBCD::aClearDriversExecute() {
  editDriversPath.clear();
}

void TformQBCD::OpenAddress(const std::string& Address) {
  platform::Shell().ShellExecute("open", Address, "", "");
}

void TformQBCD::labelAIKStatusClick() {
  if (!FLogFileCreated) {
    aWizardCheckExecute();
    return;
  }
  OpenAddress(AIKDownloadAddress);
  labelAIKStatus = std::string(kAfterDownloadText) + kCrLf + kClickAgainText;
}

void TformQBCD::label2IntroClick() {
  OpenAddress(MakerWebSiteAddress);
}

bool TformQBCD::lvAppsChanging(size_t Index, bool NewChecked) {
  return !NewChecked || FRepository->Items(static_cast<int>(Index)).Available();
}

bool TformQBCD::SetItemChecked(size_t Index, bool Checked) {
  TListItem& item = lvApps.at(Index);
  if (item.Checked == Checked || !lvAppsChanging(Index, Checked)) return false;
  item.Checked = Checked;
  return true;
}

void TformQBCD::lvAppsClick() {
  aWizardCheckExecute();
}

void TformQBCD::lvAppsCheckChanged(size_t Index, bool Checked) {
  SetItemChecked(Index, Checked);
  lvAppsMouseUp();
}

void TformQBCD::lvAppsMouseUp() {
  for (size_t i = 0; i < lvApps.size(); ++i) {
    if (lvApps[i].Checked && !FRepository->Items(static_cast<int>(i)).Available()) lvApps[i].Checked = false;
  }
  aWizardCheckExecute();
}

void TformQBCD::AddLogLine(const std::string& Msg) {
  const auto& lines = memoAction.Lines();
  if (lines.size() > 1 && Contains(lines.back(), kProgressMark) && Contains(Msg, kProgressMark)) {
    const bool lastLineLogged = FLoggedLines == lines.size();
    memoAction.ReplaceLast(Msg);
    if (lastLineLogged) RewriteLastLogLine(Msg);
  } else {
    memoAction.Append(Msg);
  }
  SaveLogFile();
  FHost.ProcessMessages();
}

// Appends the memo's lines that the file has not got yet; the first call creates the file. The file
// is never rewritten whole, so that a killed run leaves every line it logged.
void TformQBCD::SaveLogFile() {
  std::string text;
  const auto& lines = memoAction.Lines();
  for (size_t i = FLoggedLines; i < lines.size(); ++i) text += lines[i] + kCrLf;
  if (!text.empty() || !FLogFileCreated) AppendToLogFile(text);
  if (FLoggedLines < lines.size()) FLastLogLineStart = FLogFileSize - (lines.back().size() + 2);
  FLoggedLines = lines.size();
}

// A progress line that replaces the one before it replaces it in the file too: the file is cut where
// that line began, in the same write that adds the new one.
void TformQBCD::RewriteLastLogLine(const std::string& Line) {
  const std::string text = Line + kCrLf;
  if (!platform::Files().WriteFileAt(FLogFileName, FLastLogLineStart, text))
    throw platform::EFCreateError(platform::Format("Cannot create file \"%s\"", {FLogFileName}));
  FLogFileSize = FLastLogLineStart + text.size();
}

void TformQBCD::RemoveEmptyLogFile() {
  if (!FLogFileCreated || FLoggedLines > 0) return;
  if (platform::Files().DeleteFile(FLogFileName)) FLogFileCreated = false;
}

void TformQBCD::AppendToLogFile(const std::string& Text) {
  if (!FLogFileCreated) CreateLogFile();
  if (!platform::Files().AppendFile(FLogFileName, Text))
    throw platform::EFCreateError(platform::Format("Cannot create file \"%s\"", {FLogFileName}));
  FLogFileSize += Text.size();
}

// Created only where no file is: another start in the same second may have taken the name since
// it was chosen, and its lines must not mix with ours.
void TformQBCD::CreateLogFile() {
  auto& files = platform::Files();
  files.ForceDirectories(text_rules::ExtractFilePath(FLogFileName));
  int32_t error = 0;
  for (int suffix = 2; !files.CreateNewFile(FLogFileName, error); ++suffix) {
    if (error != platform::kErrorFileExists)
      throw platform::EFCreateError(platform::Format("Cannot create file \"%s\"", {FLogFileName}));
    FLogFileName = FLogFileStem + "-" + std::to_string(suffix) + ".txt";
  }
  FLogFileCreated = true;
  FLogFileSize = 0;
}

void TformQBCD::aFinishExecute() {
  aPrevious.Enabled = false;
  aFinish.Enabled = false;
  FRunning = true;
  // An error inside a step ends the run there; the form must not stay in the running state.
  struct RunningFlag {
    bool& Flag;
    ~RunningFlag() { Flag = false; }
  } running{FRunning};
  AddLogLine("Started creating CD...");
  // One build per working folder: two would share the staging folder, the mount and the ISO.
  int32_t error = 0;
  const auto lock = platform::Files().LockFolder(FKit->WorkPath, error);
  if (!lock) {
    AddLogLine(error == platform::kErrorSharingViolation
                   ? "Another build is running in the working folder " + FKit->WorkPath +
                         "; start this one again when it has finished."
                   : "The working folder " + FKit->WorkPath + " cannot be used (error " + std::to_string(error) + ").");
    ReportRunResult(false, false);
    return;
  }
  ReportRunResult(RunCreation(), true);
}

bool TformQBCD::RunCreation() {
  FFailed = false;
  if (!MenuProgramPresent()) return false;
  DeletePreviousISO();
  if (platform::Files().FileExists(FKit->ISOPath())) {
    AddLogLine("The previous ISO file " + FKit->ISOPath() + " could not be deleted, so nothing was built.");
    return false;
  }
  const bool staged = StageApplications();
  const bool prepared = staged && FKit->PrepareImage();
  // A failed step ends the build there: its image is discarded, never committed.
  if (prepared && !CustomizeImage()) {
    FKit->AbandonImage("The image was discarded, so no ISO file was made.");
    return false;
  }
  FKit->CompleteImage();
  // The ISO was deleted above, so one that exists now was written by this run.
  return prepared && !FFailed && !FKit->BuildFailed() && platform::Files().FileExists(FKit->ISOPath());
}

bool TformQBCD::CustomizeImage() {
  AddLogLine("Copying apps to mounted folder...");
  return CopyAppsToImage() && CopyDriversToImage() && WriteStartCommand();
}

// The menu program loads every driver package under X:\Drivers when the CD starts.
bool TformQBCD::CopyDriversToImage() {
  if (editDriversPath.empty()) return true;
  AddLogLine("Copying drivers to mounted folder...");
  const std::string from = WithoutTrailingBackslash(editDriversPath);
  const std::string to = IncludeTrailingBackslash(FKit->WorkPath) + "Mount\\Drivers";
  const int32_t error = CopyFolderMerging(from, to);
  return error == 0 || Fail(CopyFailedLine(from, to, error));
}

bool TformQBCD::DriverPackagesIn(const std::string& Folder) {
  std::vector<std::string> packages;
  FindFiles(IncludeTrailingBackslash(Folder) + "*.inf", packages, true, false, false, true, true);
  return !packages.empty();
}

// Without the start command the CD would boot to a bare prompt instead of the menu.
bool TformQBCD::WriteStartCommand() {
  AddLogLine("Writing custom registry configuration...");
  return RegWriteString(platform::kHkeyLocalMachine, kStartCommandKey, kStartCommandValue, kStartCommand, 32) ||
         Fail("Could not write the start command into the image's system hive; the CD would not start its menu.");
}

bool TformQBCD::Fail(const std::string& Line) {
  AddLogLine(Line);
  FFailed = true;
  return false;
}

// Without the menu program the CD's start command would name nothing.
bool TformQBCD::MenuProgramPresent() {
  const std::string menuProgram = MenuProgramPath();
  if (platform::Files().FileExists(menuProgram)) return true;
  AddLogLine("The menu program " + menuProgram +
             " was not found; a CD without it would not start its menu, so nothing was built.");
  return false;
}

void TformQBCD::DeletePreviousISO() {
  if (platform::Files().FileExists(FKit->ISOPath()))
    platform::Files().ShellFileOperation(platform::kFoDelete, FKit->ISOPath(), "", kDeleteFlags);
}

// A failed run leaves no ISO behind that could pass for a result; an ISO of another build running in
// the same folder (OwnsFolder false) is not ours to remove.
void TformQBCD::ReportRunResult(bool Succeeded, bool OwnsFolder) {
  if (!Succeeded && OwnsFolder && platform::Files().FileExists(FKit->ISOPath())) {
    platform::Files().ShellFileOperation(platform::kFoDelete, FKit->ISOPath(), "", kDeleteFlags);
    AddLogLine("Removed the ISO file " + FKit->ISOPath() + " of this failed build.");
  }
  memoAction.Append("");
  SaveLogFile();
  FRunSucceeded = Succeeded;
  if (Succeeded) {
    memoAction.Append("Creating your Quarny boot CD has finished.");
    memoAction.Append("Please use your favourite CD burning software to write the following file to a CD:");
    memoAction.Append(FKit->ISOPath());
    ListLeftOutApplications();
    // Beside the log, not in it: the log holds the run's own lines.
    if (NativePathOf) labelISOPath = "On this system the file is " + NativePathOf(FKit->ISOPath());
    Page(TWizardPage::wpCreateCD).ImageIndex = 1;
  } else {
    memoAction.Append("Check the above for error messages, we could not create a valid ISO file.");
    Page(TWizardPage::wpCreateCD).ImageIndex = 0;
    aPrevious.Enabled = true;
    aFinish.Enabled = true;
  }
  SaveLogFile();
}

bool TformQBCD::StageApplications() {
  const std::string appsPath = FKit->AppsPath();
  FLeftOutApplications.clear();
  if (!EmptyStagingFolder()) return false;
  platform::Files().ForceDirectories(appsPath);
  const std::string menuProgram = MenuProgramPath();
  if (const int32_t error = ShellCopy(menuProgram, appsPath)) return Fail(CopyFailedLine(menuProgram, appsPath, error));
  // The menu program reports it when it is ready, so that a boot test knows which CD it saw.
  if (!platform::Files().WriteFile(appsPath + kBuildIdFile, LogTimeStamp() + kCrLf))
    return Fail("Could not write " + appsPath + kBuildIdFile + ".");
  for (size_t i = 0; i < lvApps.size(); ++i) {
    if (lvApps[i].Checked) StageApplication(FRepository->Items(static_cast<int>(i)), appsPath);
  }
  WriteMenu(appsPath);
  memoAction.Append("Application menu created.");
  SaveLogFile();
  return true;
}

// The application's whole folder lands in the staging folder under its own name. One that cannot be
// copied is left out and the CD made without it, as it would be without its folder.
void TformQBCD::StageApplication(const TApplicationPlugin& Plugin, const std::string& AppsPath) {
  memoAction.Append("Copying " + Plugin.GetDisplayName() + "...");
  SaveLogFile();
  if (Plugin.AppPath().empty()) return LeaveOut(Plugin, "it has no folder.");
  const std::string types = MenuProgramsMachineTypes(Plugin);
  if (!types.empty() && types != CdMachineType())
    memoAction.Append(Plugin.GetDisplayName() + "'s programs are built for " + types + "; they may not start on this " +
                      CdMachineType() + " CD.");
  // "Z:\tmp\.." names a drive root as surely as "Z:\" does: the guards judge the folder it resolves to.
  const std::string folder = WithoutTrailingBackslash(platform::Files().FullPath(Plugin.AppPath()));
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
  if (!merging) platform::Files().ShellFileOperation(platform::kFoDelete, destination, "", kDeleteFlags);
  LeaveOut(Plugin, "copying " + folder + " to " + destination + " failed (error " + std::to_string(error) + ").");
}

void TformQBCD::LeaveOut(const TApplicationPlugin& Plugin, const std::string& Reason) {
  FLeftOutApplications.push_back(Plugin.GetDisplayName() + ": " + Reason);
  memoAction.Append("Left out " + FLeftOutApplications.back());
  SaveLogFile();
}

void TformQBCD::ListLeftOutApplications() {
  if (FLeftOutApplications.empty()) return;
  memoAction.Append("These applications were left out of the CD:");
  for (const std::string& line : FLeftOutApplications) memoAction.Append("  " + line);
}

// Why a detected folder must not be copied, or nullptr: a drive root would pour the whole drive,
// the working folder or one around it would pour the build into itself.
const char* TformQBCD::UnsuitableFolderReason(const std::string& Folder) const {
  if (Folder.empty() || text_rules::ExtractFileName(Folder).empty())
    return " is a whole drive, not an application folder.";
  const std::string work = WithoutTrailingBackslash(platform::Files().FullPath(FKit->WorkPath));
  if (SameOrInside(Folder, work) || SameOrInside(work, Folder))
    return " is the working folder, lies inside it or contains it.";
  return nullptr;
}

// Applications left over from an earlier run must not reach this CD.
bool TformQBCD::EmptyStagingFolder() {
  const std::string staging = WithoutTrailingBackslash(FKit->AppsPath());
  if (!platform::Files().DirectoryExists(staging)) return true;
  platform::Files().ShellFileOperation(platform::kFoDelete, staging, "", kDeleteFlags);
  if (!platform::Files().DirectoryExists(staging)) return true;
  return Fail("Could not empty the staging folder " + staging + ", so nothing was built.");
}

void TformQBCD::WriteMenu(const std::string& AppsPath) {
  std::vector<std::string> executables;
  FindFiles(AppsPath + "*.exe", executables, true, false, false, true, true);
  std::vector<std::vector<std::string>> menuEntries;
  for (int i = 0; i < FRepository->Count(); ++i) menuEntries.push_back(FRepository->Items(i).MenuEntries);
  menufile::WriteMenuFile(AppsPath, executables, menuEntries);
}

bool TformQBCD::CopyAppsToImage() {
  const int32_t error = CopyFolderMerging(FKit->AppsPath(), FKit->MountedAppsPath());
  return error == 0 || Fail(CopyFailedLine(FKit->AppsPath(), FKit->MountedAppsPath(), error));
}

}  // namespace qbcd
