#include "creator/main/form_qbcd.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/text_rules.h"
#include "creator/build/build_run.h"
#include "creator/files/file_finder.h"
#include "creator/files/file_names.h"
#include "creator/files/folder_copy.h"
#include "creator/files/program_machine.h"
#include "creator/kit/build_output.h"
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
constexpr const char* kProgressMark = "%";
// The list's columns after the caption: purpose, availability, then the menu programs' machine type.
constexpr size_t kMachineTypeColumn = 2;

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
constexpr const char* kCdWriteText =
    "Please use your favourite CD burning software to write the following file to a CD:";
constexpr const char* kUsbWriteText =
    "Please use your favourite disk image writer to write the following file to a USB stick:";
constexpr const char* kShownPathText = "On this system the file is ";
// The USB stick image maker lies among the creator's helper programs (its own folder in a build tree
// and on Windows); Windows names it with its extension.
constexpr const char* kUsbMakerNames[] = {"qbcd-usbimage", "qbcd-usbimage.exe"};
constexpr const char* kUsbMakerMissingText =
    "No USB stick image can be made here: its maker qbcd-usbimage is not in the folder %s.";
constexpr const char* kUsbToolsMissingText =
    "No USB stick image can be made here: the programs it runs were not found: %s. Install them and add their "
    "folder to PATH.";

const std::string& IsoOutputName() {
  static const std::string name = IsoFileOutput()->Name();
  return name;
}

const std::string& UsbOutputName() {
  static const std::string name = UsbImageOutput("")->Name();
  return name;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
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

TformQBCD::TformQBCD(IWizardHost& Host, std::string ProgramFolder, std::string HelperFolder)
    : Pages{{{"Step 1: Prerequisites", true, 0},
             {"Step 2: Choose your applications", false, 0},
             {"Step 3: Create CD", false, 0}}},
      FHost(Host),
      FProgramFolder(IncludeTrailingBackslash(ProgramFolder)),
      FHelperFolder(HelperFolder.empty() ? FProgramFolder : IncludeTrailingBackslash(HelperFolder)) {}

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

void TformQBCD::RefreshAvailability() {
  for (int i = 0; i < FRepository->Count(); ++i) FRepository->Items(i).Available();
}

void TformQBCD::aWizardCheckExecute() {
  aNext.Enabled = false;
  aPrevious.Enabled = false;
  if (ActivePage == TWizardPage::wpPrerequisites) CheckPrerequisites();
  if (ActivePage == TWizardPage::wpApplications) CheckApplications();
  RefreshOutputChoice();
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
  const TKitKindDescription& kind = FKit->Description();
  if (complete && clashes.empty()) {
    aNext.Enabled = true;
    labelAIKStatus = kind.FoundText;
  } else if (complete) {
    labelAIKStatus.clear();
    for (const std::string& line : clashes) labelAIKStatus += (labelAIKStatus.empty() ? "" : kCrLf) + line;
  } else if (platform::Files().DirectoryExists(FKit->AIKPath)) {
    const std::string media = InstallationMediaText();
    labelAIKStatus = kind.IncompleteText + kCrLf + MissingToolsText() + (media.empty() ? MissingImageText() : media);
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
  ListArchitectures();
  aWizardCheckExecute();
}

void TformQBCD::ListArchitectures() {
  FKit->ChooseArchitecture();
  cbArchitectureItems.clear();
  for (const TAIKArchitecture arch : FKit->AvailableArchitectures())
    cbArchitectureItems.push_back(ArchitectureName(arch));
  cbArchitecture = ArchitectureName(FKit->Architecture);
  ListBootFiles();
}

bool TformQBCD::cbArchitectureChange(const std::string& Name) {
  const auto listed = std::find(cbArchitectureItems.begin(), cbArchitectureItems.end(), Name);
  if (listed == cbArchitectureItems.end()) return false;
  FKit->Architecture = *ArchitectureNamed(Name);
  cbArchitecture = Name;
  ListBootFiles();
  aWizardCheckExecute();
  return true;
}

// The 2011 boot files boot wherever the 2023 certificate has not replaced them, so they stay the
// choice unless the user picks the others; a kit or architecture without those takes the choice back.
void TformQBCD::ListBootFiles() {
  cbBootFilesItems = {BootFilesName(TBootFiles::bf2011)};
  if (FKit->Offers2023BootFiles())
    cbBootFilesItems.push_back(BootFilesName(TBootFiles::bf2023));
  else
    FKit->BootFiles = TBootFiles::bf2011;
  cbBootFiles = BootFilesName(FKit->BootFiles);
}

bool TformQBCD::cbMakeISOChange(bool Checked) {
  return ChangeOutputChoice(cbMakeISO, cbMakeUSBImage, Checked);
}

bool TformQBCD::cbMakeUSBImageChange(bool Checked) {
  return ChangeOutputChoice(cbMakeUSBImage, cbMakeISO, Checked);
}

// A run makes at least one file: the last ticked box cannot be unticked.
bool TformQBCD::ChangeOutputChoice(TCheckBoxState& Box, const TCheckBoxState& Other, bool Checked) {
  RefreshOutputChoice();
  if (!Box.Enabled || (!Checked && !Other.Checked)) return false;
  Box.Checked = Checked;
  ApplyOutputChoice();
  return true;
}

// The CD image first: a run writes its outputs in the kit's order, and the result rows follow it.
void TformQBCD::ApplyOutputChoice() {
  auto& outputs = FKit->Outputs;
  outputs.clear();
  if (cbMakeISO.Checked) outputs.push_back(IsoFileOutput());
  if (cbMakeUSBImage.Checked) outputs.push_back(UsbImageOutput(FHelperFolder));
}

void TformQBCD::RefreshOutputChoice() {
  const bool beforeRun = ActivePage == TWizardPage::wpCreateCD && aFinish.Enabled && !FRunning;
  labelUSBImageUnavailable = UsbImageUnavailableReason();
  cbMakeISO.Checked = KitMakes(IsoOutputName());
  cbMakeUSBImage.Checked = KitMakes(UsbOutputName());
  cbMakeISO.Enabled = beforeRun;
  cbMakeUSBImage.Enabled = beforeRun && labelUSBImageUnavailable.empty();
}

bool TformQBCD::KitMakes(const std::string& OutputName) const {
  return std::any_of(FKit->Outputs.begin(), FKit->Outputs.end(),
                     [&](const auto& output) { return output->Name() == OutputName; });
}

std::string TformQBCD::UsbImageUnavailableReason() const {
  const bool makerPresent = std::any_of(std::begin(kUsbMakerNames), std::end(kUsbMakerNames), [this](const char* name) {
    return platform::Files().FileExists(FHelperFolder + name);
  });
  if (!makerPresent)
    return platform::Format(kUsbMakerMissingText, {NativePathOf ? NativePathOf(FHelperFolder) : FHelperFolder});
  const std::vector<std::string> missing = MissingUsbImageTools ? MissingUsbImageTools() : std::vector<std::string>{};
  if (missing.empty()) return "";
  std::string names;
  for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
  return platform::Format(kUsbToolsMissingText, {names});
}

bool TformQBCD::cbBootFilesChange(const std::string& Name) {
  const auto listed = std::find(cbBootFilesItems.begin(), cbBootFilesItems.end(), Name);
  if (listed == cbBootFilesItems.end()) return false;
  FKit->BootFiles = *BootFilesNamed(Name);
  cbBootFiles = Name;
  aWizardCheckExecute();
  return true;
}

// 64-bit Windows PE has no 32-bit subsystem: an amd64 CD gets the x86_64 build of the menu program.
std::string TformQBCD::MenuProgramPath() const {
  return FProgramFolder + ProgramSubfolder(FKit->Architecture) + kMenuProgramName;
}

std::string TformQBCD::CdMachineType() const {
  return ArchitectureName(FKit->Architecture);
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
  Progress.TakeLine(Msg);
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
  MadeFiles.clear();
  RefreshOutputChoice();
  // An error inside a step ends the run there; the form must not stay in the running state.
  struct RunningFlag {
    bool& Flag;
    ~RunningFlag() { Flag = false; }
  } running{FRunning};
  Progress.Start();
  AddLogLine("Started creating CD...");
  TBuildRun run = NewBuildRun();
  const TBuildResult result = run.Run();
  FLeftOutApplications = result.LeftOut;
  Progress.Finish(result.Succeeded);
  FRunning = false;
  ReportRunResult(result.Succeeded);
}

TBuildRun TformQBCD::NewBuildRun() {
  TBuildChoice choice;
  for (const TListItem& item : lvApps) {
    if (item.Checked) choice.Applications.push_back(&FRepository->Items(item.Index));
  }
  for (int i = 0; i < FRepository->Count(); ++i) choice.MenuEntries.push_back(FRepository->Items(i).MenuEntries);
  choice.MenuProgram = MenuProgramPath();
  choice.DriversFolder = editDriversPath;
  choice.BuildId = LogTimeStamp();
  TBuildLog log;
  log.Step = [this](const std::string& Line) { AddLogLine(Line); };
  log.Note = [this](const std::string& Line) {
    memoAction.Append(Line);
    SaveLogFile();
  };
  return TBuildRun(*FKit, std::move(choice), std::move(log));
}

bool TformQBCD::StageApplications() {
  TBuildRun run = NewBuildRun();
  const bool staged = run.StageApplications();
  FLeftOutApplications = run.LeftOut();
  return staged;
}

bool TformQBCD::CopyAppsToImage() {
  return NewBuildRun().CopyAppsToImage();
}

bool TformQBCD::DriverPackagesIn(const std::string& Folder) {
  std::vector<std::string> packages;
  FindFiles(IncludeTrailingBackslash(Folder) + "*.inf", packages, true, false, false, true, true);
  return !packages.empty();
}

void TformQBCD::ReportRunResult(bool Succeeded) {
  memoAction.Append("");
  SaveLogFile();
  FRunSucceeded = Succeeded;
  if (Succeeded) {
    ListMadeFiles();
    memoAction.Append("Creating your Quarny boot CD has finished.");
    ReportMadeFiles();
    ListLeftOutApplications();
    // Beside the log, not in it: the log holds the run's own lines.
    if (NativePathOf && KitMakes(IsoOutputName())) labelISOPath = kShownPathText + NativePathOf(FKit->ISOPath());
    Page(TWizardPage::wpCreateCD).ImageIndex = 1;
  } else {
    memoAction.Append("Check the above for error messages, we could not create a valid ISO file.");
    Page(TWizardPage::wpCreateCD).ImageIndex = 0;
    aPrevious.Enabled = true;
    aFinish.Enabled = true;
  }
  RefreshOutputChoice();
  SaveLogFile();
}

void TformQBCD::ListMadeFiles() {
  for (const auto& output : FKit->Outputs) {
    const std::string path = output->Path(*FKit);
    MadeFiles.push_back({output->Name(), path, NativePathOf ? kShownPathText + NativePathOf(path) : path});
  }
}

void TformQBCD::ReportMadeFiles() {
  for (const TMadeFile& file : MadeFiles) {
    memoAction.Append(file.Name == IsoOutputName() ? kCdWriteText : kUsbWriteText);
    memoAction.Append(file.Path);
  }
}

void TformQBCD::ListLeftOutApplications() {
  if (FLeftOutApplications.empty()) return;
  memoAction.Append("These applications were left out of the CD:");
  for (const std::string& line : FLeftOutApplications) memoAction.Append("  " + line);
}

namespace {

struct TRunStep {
  const char* Line;
  double Weight;  // of the whole run, in percent
};

// The steps in the order a run logs them, weighted by how long they take with a real kit: the image
// tools' mount and commit and the ISO's writing dominate.
constexpr TRunStep kRunSteps[] = {{"Started creating CD...", 10},
                                  {"Copying operating system files...", 10},
                                  {"Mounting image file system...", 20},
                                  {"Loading registry hives...", 2},
                                  {"Writing registry setttings...", 2},
                                  {"Copying apps to mounted folder...", 10},
                                  {"Copying drivers to mounted folder...", 4},
                                  {"Writing custom registry configuration...", 1},
                                  {"Unloading registry hives...", 1},
                                  {"Preparing CD image file system...", 10},
                                  {"Unmounting image file system...", 15},
                                  {"Creating ISO image file...", 15}};

// The number right before the line's last "%", or nothing when there is none.
std::optional<double> ToolPercent(const std::string& Line) {
  const size_t mark = Line.rfind('%');
  if (mark == std::string::npos) return std::nullopt;
  size_t begin = mark;
  while (begin > 0 && (std::isdigit(static_cast<unsigned char>(Line[begin - 1])) || Line[begin - 1] == '.')) --begin;
  if (begin == mark || !std::isdigit(static_cast<unsigned char>(Line[begin]))) return std::nullopt;
  return std::clamp(std::strtod(Line.c_str() + begin, nullptr), 0.0, 100.0);
}

}  // namespace

void TProgress::Start() {
  *this = TProgress();
}

void TProgress::TakeLine(const std::string& Line) {
  double begin = 0;
  for (const TRunStep& step : kRunSteps) {
    if (Line == step.Line) {
      step_ = Line;
      stepBegin_ = begin;
      stepWeight_ = step.Weight;
      percent_ = std::max(percent_, begin);
      return;
    }
    begin += step.Weight;
  }
  if (const std::optional<double> percent = ToolPercent(Line))
    percent_ = std::max(percent_, stepBegin_ + stepWeight_ * *percent / 100);
}

void TProgress::Finish(bool Succeeded) {
  if (Succeeded) percent_ = 100;
}

}  // namespace qbcd
