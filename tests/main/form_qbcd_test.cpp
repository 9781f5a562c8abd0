// The wizard's logic on a simulated machine: the wizard check and its texts, navigation and the
// actions per situation, the log memo and file, the application list's rules, plugin files the
// reader rejects, and the CD creation run's failure paths and staging.
#include "creator/main/form_qbcd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "creator/plugins/application_repository.h"
#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"
#include "tests/main/wizard_support.h"
#include "tests/support/case_names.h"
#include "tests/support/faulty_files.h"
#include "tests/support/pe_program.h"

namespace qbcd_test {
namespace {

using qbcd::TformQBCD;
using qbcd::TWizardPage;

using qbcd_test::ReadNativeFile;

// Every line, the last included, ends in CR LF, and no lines give an empty string; this is the
// form the log file must have, so tests compare the file with the memo through it.
std::string JoinedWithCrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

using MenuBlock = std::pair<std::string, std::string>;

// The menu file's blocks "[section]" CR LF "Title=..." CR LF CR LF, in file order; anything else fails.
std::vector<MenuBlock> MenuBlocks(const std::string& text) {
  std::vector<MenuBlock> blocks;
  size_t at = 0;
  // Each pass takes the text up to the next blank line as one block, checks that it opens with '['
  // and holds "]\r\nTitle=", then moves past the block and its four-character blank line; text not
  // ending in a blank line, or a block of another shape, records a failure and stops, returning
  // the blocks read so far.
  while (at < text.size()) {
    const size_t end = text.find("\r\n\r\n", at);
    EXPECT_NE(end, std::string::npos) << "every block ends with an empty line";
    if (end == std::string::npos) break;
    const std::string block = text.substr(at, end - at);
    const size_t lineEnd = block.find("]\r\nTitle=");
    EXPECT_TRUE(block.front() == '[' && lineEnd != std::string::npos) << block;
    if (lineEnd == std::string::npos) break;
    // Worked example: for "[cmd.exe]\r\nTitle=Command line", lineEnd is 8, so the section is the 7
    // characters from index 1, "cmd.exe", and the title starts 9 characters later, at index 17:
    // "Command line".
    blocks.emplace_back(block.substr(1, lineEnd - 1), block.substr(lineEnd + 9));
    at = end + 4;
  }
  return blocks;
}

class WizardTest : public ::testing::Test {
 protected:
  // shell_ is built from the platform's shell before shellOverride_ installs it, as the members'
  // declaration order requires; the override stays for the fixture's whole life, so every form
  // opens addresses through shell_, which records them in Opened.
  WizardTest() : shell_(platform::Shell()), shellOverride_(shell_) {}

  // Builds a new form on each call, dropping any earlier one, then runs FormCreate and FormShow in
  // that order; tests that must act between the two, such as on the chosen log name, make those
  // calls themselves.
  void Start(const std::string& helperFolder = "") {
    form_ = std::make_unique<TformQBCD>(host_, kCreatorFolder, helperFolder);
    form_->FormCreate();
    form_->FormShow();
  }
  // A complete kit, one available application with its plugin, the menu program: page 1 may go on.
  void StartReady(const std::string& helperFolder = "") {
    machine_.InstallKitTools(KitToolFiles());
    machine_.AddPlugin("alpha", {"alpha.exe=Alpha"});
    machine_.InstallApplication("alpha", {"alpha.exe"});
    machine_.PlaceMenuProgram();
    Start(helperFolder);
    form_->editAIKPathChange(kKitFolder);
  }
  // Two Next presses lead from page 1 through page 2 to page 3; the assertion ends only this
  // helper, so callers that must stop on it wrap the call in ASSERT_NO_FATAL_FAILURE.
  void GoToPage3() {
    form_->aNextExecute();
    form_->aNextExecute();
    ASSERT_EQ(form_->ActivePage, TWizardPage::wpCreateCD);
  }
  // Reads the file behind the form's current log name, which moves to a suffixed name when the
  // first one is taken, so the name is asked for on each call.
  std::string LogFileText() const { return ReadNativeFile(machine_.Native(form_->LogFileName())); }
  // Matches whole memo lines only; a line that merely contains the text does not count.
  bool MemoHas(const std::string& line) const {
    const auto& lines = form_->memoAction.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  WizardMachine machine_;
  RecordingHost host_;
  RecordingShell shell_;
  platform::ScopedOverride<platform::IShell> shellOverride_;
  // Held by pointer so Start can replace the form, and so a test can put its own clock override in
  // place before any form is built.
  std::unique_ptr<TformQBCD> form_;
};

// ---- The wizard check on page 1 ----

struct KitCase {
  const char* name;
  const char* Path;
  std::vector<std::string> Tools;
  bool NextEnabled;
  std::string Status;
};

class KitStatusTest : public WizardTest, public ::testing::WithParamInterface<KitCase> {};

// Page 1's tab image is 1 exactly when Next is enabled and 0 otherwise, and Previous stays
// disabled on the first page whatever the kit holds.
TEST_P(KitStatusTest, StatusTextNextAndTabImageFollowTheKit) {
  machine_.InstallKitTools(GetParam().Tools);
  Start();
  form_->editAIKPathChange(GetParam().Path);
  EXPECT_EQ(form_->labelAIKStatus, GetParam().Status);
  EXPECT_EQ(form_->aNext.Enabled, GetParam().NextEnabled);
  EXPECT_FALSE(form_->aPrevious.Enabled);
  EXPECT_EQ(form_->Page(TWizardPage::wpPrerequisites).ImageIndex, GetParam().NextEnabled ? 1 : 0);
}

// The current deployment kit's tools as a 32-bit Windows runs them.
const char* const kCurrentKitDism = "Assessment and Deployment Kit\\Deployment Tools\\x86\\DISM\\dism.exe";
const char* const kCurrentKitOscdimg = "Assessment and Deployment Kit\\Deployment Tools\\x86\\Oscdimg\\oscdimg.exe";
const char* const kCurrentKitImage =
    "Assessment and Deployment Kit\\Windows Preinstallation Environment\\x86\\en-us\\winpe.wim";

// Shared by a missing folder and an empty path, and the text to which the front end's install hint
// is appended.
const char* const kNoKit =
    "There is no AIK installation in the specified folder. Click this text to download the AIK through your "
    "standard browser. \r\n\r\nAttention: The AIK is about 1 GB in size, the download may take a while!";

// The cases fix the order of KitToolFiles: dropping index 1 reports peimg.exe, keeping only index
// 3 reports imagex.exe, peimg.exe and oscdimg.exe in that order, and keeping 0 to 2 reports the
// missing Windows PE image. Each reason line ends in CR LF. The current kit's layout passes with
// dism.exe, oscdimg.exe and winpe.wim alone, without imagex.exe or peimg.exe.
INSTANTIATE_TEST_SUITE_P(
    Kits, KitStatusTest,
    ::testing::Values(
        KitCase{"Complete", kKitFolder, KitToolFiles(), true,
                "The Windows Automated Installation Kit was found and the installation can continue."},
        KitCase{"PeimgMissing",
                kKitFolder,
                {KitToolFiles()[0], KitToolFiles()[2], KitToolFiles()[3]},
                false,
                "The AIK installation does not seem to be complete.\r\nThe required tool peimg.exe was not found.\r\n"},
        KitCase{"NoTools",
                kKitFolder,
                {"readme.txt", KitToolFiles()[3]},
                false,
                "The AIK installation does not seem to be complete.\r\nThe required tool imagex.exe was not found."
                "\r\nThe required tool peimg.exe was not found.\r\nThe required tool oscdimg.exe was not found.\r\n"},
        // What a failed import of an installation medium used to leave: tools that have nothing to build.
        KitCase{"ToolsWithoutWindowsPE",
                kKitFolder,
                {KitToolFiles()[0], KitToolFiles()[1], KitToolFiles()[2]},
                false,
                "The AIK installation does not seem to be complete.\r\nThe kit has no Windows PE: neither "
                "C:\\Kit\\Tools\\PETools\\x86\\winpe.wim nor C:\\Kit\\Tools\\PETools\\amd64\\winpe.wim was found.\r\n"},
        KitCase{"NoFolder", "C:\\Nowhere\\", {}, false, kNoKit}, KitCase{"EmptyPath", "", {}, false, kNoKit},
        KitCase{"InstallationMedia",
                kKitFolder,
                {"bootmgr", "sources\\boot.wim"},
                false,
                "The AIK installation does not seem to be complete.\r\nThe required tool imagex.exe was not found."
                "\r\nThe required tool peimg.exe was not found.\r\nThe required tool oscdimg.exe was not found.\r\n"
                "This folder holds Windows installation media (sources\\boot.wim and bootmgr), not a deployment "
                "kit.\r\n"},
        KitCase{"CurrentKit",
                kKitFolder,
                {kCurrentKitDism, kCurrentKitOscdimg, kCurrentKitImage},
                true,
                "The Windows Assessment and Deployment Kit with its Windows PE add-on was found and the installation "
                "can continue."},
        KitCase{"CurrentKitWithoutItsIsoMaker",
                kKitFolder,
                {kCurrentKitDism, kCurrentKitImage},
                false,
                "The Windows Assessment and Deployment Kit does not seem to be complete: it needs its Deployment Tools "
                "and the Windows PE add-on.\r\nThe required tool oscdimg.exe was not found.\r\n"}),
    qbcd_test::CaseName());

// The second spelling is written straight into the native folder with std::ofstream, so both names
// exist side by side; the check refuses the kit naming both paths, and once one is removed a new
// check enables Next.
TEST_F(WizardTest, KitFilesWhoseNamesDifferOnlyInLetterCaseKeepPage1Closed) {
  machine_.InstallKitTools(KitToolFiles());
  const std::string folder = std::string(kKitFolder) + "Tools\\PETools\\x86\\";
  machine_.Machine.WriteFile(folder + "winpe.wim", "image");
  std::ofstream(machine_.Native(folder) + "/WinPE.WIM") << "another image";
  Start();
  form_->editAIKPathChange(kKitFolder);
  EXPECT_EQ(form_->labelAIKStatus, "The kit holds both " + folder + "WinPE.WIM and " + folder +
                                       "winpe.wim, whose names differ only in letter case, which Windows cannot tell "
                                       "apart. Remove one of them.");
  EXPECT_FALSE(form_->aNext.Enabled);
  std::filesystem::remove(machine_.Native(folder) + "/WinPE.WIM");
  form_->editAIKPathChange(kKitFolder);
  EXPECT_TRUE(form_->aNext.Enabled);
}

// rfind from position 0 looks for the prefix only at the start, so this checks that the log name
// begins with the working folder's "log-" prefix.
TEST_F(WizardTest, FirstShowPutsTheKitFolderIntoThePathFieldAndWritesAnEmptyLog) {
  Start();
  EXPECT_EQ(form_->editAIKPath, form_->Kit().AIKPath);
  EXPECT_EQ(form_->ActivePage, TWizardPage::wpPrerequisites);
  EXPECT_EQ(form_->labelAIKStatus, kNoKit);
  ASSERT_TRUE(std::filesystem::exists(machine_.Native(form_->LogFileName())));
  EXPECT_EQ(LogFileText(), "");
  EXPECT_EQ(form_->LogFileName().rfind("C:\\QuarnyBootCD\\log-", 0), 0u) << form_->LogFileName();
}

// The status text becomes the after-download text even though the kit is complete; each click
// opens one address through the shell, recorded as "open" and the address in click order, and a
// new wizard check puts the found text back.
TEST_F(WizardTest, StatusClickOpensTheDownloadAndShowsTheAfterDownloadTextEvenWhenTheKitIsFound) {
  StartReady();
  form_->labelAIKStatusClick();
  EXPECT_EQ(form_->labelAIKStatus,
            "After the download has finished, you need to burn the downloaded image to a DVD, then install it from "
            "that DVD.\r\n(You can click on this text again if you missed the download link)");
  form_->label2IntroClick();
  EXPECT_EQ(shell_.Opened, (std::vector<std::string>{std::string("open ") + qbcd::AIKDownloadAddress,
                                                     std::string("open ") + qbcd::MakerWebSiteAddress}));
  form_->aWizardCheckExecute();
  EXPECT_EQ(form_->labelAIKStatus,
            "The Windows Automated Installation Kit was found and the installation can continue.");
}

// The folder chooser starts at the path as typed, the chosen folder gains a trailing backslash in
// both the field and the kit, and a cancelled chooser, here a reset ChosenFolder, leaves the path
// as it was.
TEST_F(WizardTest, BrowseStartsAtTheTypedFolderAndAddsTheTrailingBackslash) {
  machine_.InstallKitTools(KitToolFiles());
  Start();
  form_->editAIKPathChange("C:\\Typed");
  host_.ChosenFolder = "C:\\Kit";
  form_->aBrowseAIKPathExecute();
  EXPECT_EQ(host_.ChooserStartFolders, std::vector<std::string>{"C:\\Typed"});
  EXPECT_EQ(form_->editAIKPath, "C:\\Kit\\");
  EXPECT_EQ(form_->Kit().AIKPath, "C:\\Kit\\");
  EXPECT_TRUE(form_->aNext.Enabled);

  host_.ChosenFolder.reset();
  form_->aBrowseAIKPathExecute();
  EXPECT_EQ(form_->editAIKPath, "C:\\Kit\\");
}

// ---- Navigation and the actions per situation ----

struct Actions {
  bool Previous, Next, Finish;
  std::string NextButton;
};

// SCOPED_TRACE names the situation in every failure; Finish's state is checked only where the
// next-action button shows "&Finish".
void ExpectActions(const TformQBCD& form, const Actions& expected, const char* situation) {
  SCOPED_TRACE(situation);
  EXPECT_EQ(form.aPrevious.Enabled, expected.Previous);
  EXPECT_EQ(form.aNext.Enabled, expected.Next);
  EXPECT_EQ(form.bnNextAction->Caption, expected.NextButton);
  if (expected.NextButton == "&Finish") {
    EXPECT_EQ(form.aFinish.Enabled, expected.Finish);
  }
}

// Walks one form from a missing kit through page 2 to a failed run on page 3 and back to page 1;
// page 2's tab image is 1 with an application checked and 0 without, and page 3's is 0 after the
// failed run.
TEST_F(WizardTest, ActionsFollowTheSituationThroughAFailedRunAndBack) {
  machine_.InstallKitTools(KitToolFiles());
  machine_.AddPlugin("alpha");
  machine_.InstallApplication("alpha", {"alpha.exe"});
  Start();
  ExpectActions(*form_, {false, false, true, "&Next"}, "page 1, kit missing");
  form_->editAIKPathChange(kKitFolder);
  ExpectActions(*form_, {false, true, true, "&Next"}, "page 1, kit complete");

  form_->aNextExecute();
  EXPECT_TRUE(form_->Page(TWizardPage::wpApplications).Enabled);
  ExpectActions(*form_, {true, true, true, "&Next"}, "page 2, one checked");
  EXPECT_EQ(form_->Page(TWizardPage::wpApplications).ImageIndex, 1);
  // Unchecking the only application and clicking the list disables Next and sets page 2's tab
  // image to 0; checking it again lets the next Next reach page 3.
  ASSERT_TRUE(form_->SetItemChecked(0, false));
  form_->lvAppsClick();
  ExpectActions(*form_, {true, false, true, "&Next"}, "page 2, nothing checked");
  EXPECT_EQ(form_->Page(TWizardPage::wpApplications).ImageIndex, 0);
  ASSERT_TRUE(form_->SetItemChecked(0, true));
  form_->lvAppsClick();

  form_->aNextExecute();
  ExpectActions(*form_, {false, false, true, "&Finish"}, "page 3, before the run");
  EXPECT_TRUE(MemoHas("Press the Finish button to start creating the CD."));
  // Page 3's prompt is already in the file, which holds exactly the memo's lines, each followed by
  // CR LF.
  EXPECT_EQ(LogFileText(), JoinedWithCrLf(form_->memoAction.Lines()));

  form_->aFinishExecute();  // no menu program beside the creator: the run fails
  ExpectActions(*form_, {true, false, true, "&Finish"}, "page 3, run failed");
  EXPECT_EQ(form_->Page(TWizardPage::wpCreateCD).ImageIndex, 0);
  EXPECT_FALSE(form_->Running());

  form_->aPreviousExecute();
  EXPECT_EQ(form_->ActivePage, TWizardPage::wpApplications);
  ExpectActions(*form_, {true, true, true, "&Next"}, "page 2 again");
  form_->aPreviousExecute();
  EXPECT_EQ(form_->ActivePage, TWizardPage::wpPrerequisites);
  EXPECT_TRUE(form_->Page(TWizardPage::wpCreateCD).Enabled) << "a page once enabled stays enabled";
  // Back on page 1 after the failed run, pcMainChanging answers false.
  EXPECT_FALSE(form_->pcMainChanging());
}

TEST_F(WizardTest, CloseDuringTheRunIsHonouredOnlyAfterTheRunReturns) {
  StartReady();
  GoToPage3();
  // The OnLog hook runs inside aFinishExecute: on the run's first line it records Running and
  // requests the close, and CloseRequested keeps that to one request. Once the run returns,
  // Running is false and the request is still set.
  bool runningWhenClosed = false;
  form_->Kit().OnLog = [&](const std::string& line) {
    form_->AddLogLine(line);
    if (!form_->CloseRequested()) {
      runningWhenClosed = form_->Running();
      form_->aCloseExecute();
    }
  };
  form_->aFinishExecute();
  EXPECT_TRUE(runningWhenClosed);
  EXPECT_TRUE(form_->CloseRequested());
  EXPECT_FALSE(form_->Running());
}

// ---- The log memo and its file ----

struct LogCase {
  const char* name;
  std::vector<std::string> Written;
  std::vector<std::string> Memo;
};

class LogRuleTest : public WizardTest, public ::testing::WithParamInterface<LogCase> {};

// The memo replaces progress lines, and the log file with it: after every line, as a kill would find
// it, the file holds exactly the memo's lines.
TEST_P(LogRuleTest, ProgressLineReplacesTheLastProgressLineOnlyBehindTheFirstLine) {
  // After each AddLogLine the file equals the memo joined with CR LF, so a replaced progress line
  // is replaced in the file too; the host processes one message per written line, counted in
  // ProcessedMessages.
  Start();
  for (const std::string& line : GetParam().Written) {
    form_->AddLogLine(line);
    EXPECT_EQ(LogFileText(), JoinedWithCrLf(form_->memoAction.Lines())) << "after " << line;
  }
  EXPECT_EQ(form_->memoAction.Lines(), GetParam().Memo);
  EXPECT_EQ(host_.ProcessedMessages, static_cast<int>(GetParam().Written.size()));
}

// Worked example, LongerThenShorterProgress: "copying 9%" follows the plain "start" and is added;
// "copying 10% of 2 files" and "copying 100%" each replace the progress line before them; "done"
// is plain and added, leaving three lines. In OnlyLineIsNeverReplaced, "a 1%" is the first line,
// so "a 2%" is added behind it.
INSTANTIATE_TEST_SUITE_P(
    Lines, LogRuleTest,
    ::testing::Values(LogCase{"OnlyLineIsNeverReplaced", {"a 1%", "a 2%"}, {"a 1%", "a 2%"}},
                      LogCase{"ProgressReplacesProgress", {"start", "a 1%", "a 2%", "a 3%"}, {"start", "a 3%"}},
                      LogCase{"PlainLineIsKept", {"start", "step", "a 1%"}, {"start", "step", "a 1%"}},
                      LogCase{"PlainLineIsNotReplaced", {"start", "a 1%", "done"}, {"start", "a 1%", "done"}},
                      LogCase{"LongerThenShorterProgress",
                              {"start", "copying 9%", "copying 10% of 2 files", "copying 100%", "done"},
                              {"start", "copying 100%", "done"}}),
    qbcd_test::CaseName());

// Now always returns the same local time and TickCount 0, so every form built under this clock
// picks the same time-stamped log name.
class FixedClock : public platform::IClock {
 public:
  platform::LocalTime Now() override { return {2024, 3, 5, 7, 8, 9, 0}; }
  uint64_t TickCount() override { return 0; }
};

// Another start may take the name between the choice and the first write: its file is left alone.
TEST_F(WizardTest, LogFileNameTakenSinceItWasChosenGivesTheNextName) {
  FixedClock clock;
  platform::ScopedOverride<platform::IClock> clockOverride(clock);
  form_ = std::make_unique<TformQBCD>(host_, kCreatorFolder);
  form_->FormCreate();
  // FormCreate has chosen the name from the clock's local time, before FormShow has written
  // anything.
  ASSERT_EQ(form_->LogFileName(), "C:\\QuarnyBootCD\\log-20240305-070809.txt");
  // Another writer now takes that name; the form must find it taken at its first write and move to
  // the "-2" name, leaving the other file's line as it is.
  machine_.Machine.WriteFile("C:\\QuarnyBootCD\\log-20240305-070809.txt", "the other start's line\r\n");
  form_->FormShow();
  form_->AddLogLine("ours");
  EXPECT_EQ(form_->LogFileName(), "C:\\QuarnyBootCD\\log-20240305-070809-2.txt");
  EXPECT_EQ(LogFileText(), "ours\r\n");
  EXPECT_EQ(ReadNativeFile(machine_.Native("C:\\QuarnyBootCD\\log-20240305-070809.txt")), "the other start's line\r\n");
}

TEST_F(WizardTest, StartsInTheSameSecondGetTheirOwnLogFiles) {
  FixedClock clock;
  platform::ScopedOverride<platform::IClock> clockOverride(clock);
  std::vector<std::string> names;
  // Each Start builds a new form under the same clock: the first takes the plain name, and the
  // next ones, finding the names taken, add "-2" and "-3".
  for (int start = 0; start < 3; ++start) {
    Start();
    form_->AddLogLine("start " + std::to_string(start));
    names.push_back(form_->LogFileName());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"C:\\QuarnyBootCD\\log-20240305-070809.txt",
                                             "C:\\QuarnyBootCD\\log-20240305-070809-2.txt",
                                             "C:\\QuarnyBootCD\\log-20240305-070809-3.txt"}));
  EXPECT_EQ(ReadNativeFile(machine_.Native(names[0])), "start 0\r\n");
}

// ---- The application list ----

TEST_F(WizardTest, ListShowsEveryPluginAndChecksOnlyAvailableOnes) {
  machine_.AddPlugin("quarnyqt");
  machine_.AddPlugin("stavemill");
  machine_.InstallApplication("quarnyqt", {"q.exe"});
  Start();
  ASSERT_EQ(form_->lvApps.size(), 2u);
  for (const auto& item : form_->lvApps) {
    SCOPED_TRACE(item.Caption);
    const std::string name = form_->Repository().Items(item.Index).ApplicationNameID;
    const bool installed = name == "quarnyqt";
    EXPECT_EQ(item.Caption, name + " display") << "row i is definition i";
    EXPECT_EQ(item.SubItems.at(1), installed ? "Available" : "Unavailable");
    EXPECT_EQ(item.ImageIndex, installed ? 0 : 1);
    EXPECT_EQ(item.Checked, installed);
  }
}

TEST_F(WizardTest, UnavailableApplicationCannotBeCheckedAndIsUncheckedOnMouseUp) {
  machine_.AddPlugin("alpha");
  machine_.AddPlugin("beta");
  machine_.InstallApplication("alpha", {"a.exe"});
  Start();
  // Rows follow the order the plugin files were found, so alpha's row is located by its caption.
  const size_t alpha = form_->lvApps[0].Caption == "alpha display" ? 0 : 1;
  const size_t beta = 1 - alpha;
  // Checking an unavailable row is refused both through lvAppsChanging and through SetItemChecked,
  // while unchecking an available one is allowed.
  EXPECT_FALSE(form_->lvAppsChanging(beta, true));
  EXPECT_FALSE(form_->SetItemChecked(beta, true));
  EXPECT_FALSE(form_->lvApps[beta].Checked);
  EXPECT_TRUE(form_->lvAppsChanging(alpha, false));

  // The folder that made alpha available is removed after the first show: mouse-up unchecks alpha,
  // but its status column keeps the first show's text.
  std::filesystem::remove_all(machine_.Native("C:\\Program Files\\alpha"));
  form_->lvAppsMouseUp();
  EXPECT_FALSE(form_->lvApps[alpha].Checked);
  EXPECT_EQ(form_->lvApps[alpha].SubItems.at(1), "Available") << "the status column keeps the first show's text";
}

TEST_F(WizardTest, RejectedPluginFileIsLeftOutAndReportedAtFirstShow) {
  machine_.AddPlugin("alpha");
  // The broken file's declaration names an encoding; the repository and the list keep both good
  // plugins, and a single report naming the file's path and that encoding reaches the memo, the
  // log file and page 2's left-out label.
  machine_.Machine.WriteFile(std::string(kCreatorFolder) + "plugins\\broken.xml",
                             "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\n<a/>\n");
  machine_.AddPlugin("gamma");
  Start();
  ASSERT_EQ(form_->Repository().Count(), 2);
  ASSERT_EQ(form_->lvApps.size(), 2u);
  for (int i = 0; i < 2; ++i) EXPECT_NE(form_->Repository().Items(i).ApplicationNameID, "");
  ASSERT_EQ(form_->memoAction.Lines().size(), 1u);
  const std::string& report = form_->memoAction.Lines()[0];
  EXPECT_NE(report.find("C:\\Creator\\plugins\\broken.xml"), std::string::npos) << report;
  EXPECT_NE(report.find("KOI8-R"), std::string::npos) << report;
  EXPECT_EQ(LogFileText(), report + "\r\n");
  EXPECT_EQ(form_->labelLeftOutPlugins, report) << "page 2 lists it too";
}

// A file without a <name> element gets no row; PluginErrors holds one line with its path and that
// reason.
TEST_F(WizardTest, PluginFileWithoutANameIsLeftOutAsSuch) {
  machine_.AddPlugin("alpha");
  machine_.Machine.WriteFile(std::string(kCreatorFolder) + "plugins\\nameless.xml",
                             "<application><displayname>Nameless</displayname></application>");
  Start();
  ASSERT_EQ(form_->lvApps.size(), 1u);
  EXPECT_EQ(form_->lvApps[0].Caption, "alpha display");
  EXPECT_EQ(form_->PluginErrors(),
            std::vector<std::string>{"The plugin file C:\\Creator\\plugins\\nameless.xml was left out: it has no "
                                     "<name> element."});
}

// Each file is read once: its definition is the one in the repository, lists not doubled, the
// product's icon kept, and rows in the order the files were found.
TEST_F(WizardTest, LoadedPluginsHoldTheirFilesDefinitionsOnceWithTheirIcons) {
  machine_.AddPlugin("quarnyqt", {"qt.exe=Quarny"});
  machine_.AddPlugin("other", {"o.exe=Other", "p.exe=Tool"});
  std::vector<platform::FindData> found;
  // FindFiles returns 0 and fills found in the order the files are found, which the repository's
  // order must match.
  ASSERT_EQ(platform::Files().FindFiles(std::string(kCreatorFolder) + "plugins\\*.xml", found), 0);
  Start();
  ASSERT_EQ(form_->Repository().Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const qbcd::TApplicationPlugin& plugin = form_->Repository().Items(i);
    const bool quarny = plugin.ApplicationNameID == "quarnyqt";
    // Repository item i comes from file i of the search; each plugin has one detector, the
    // program-files folder named after it, its menu entries once each, and only quarnyqt has an
    // icon, image 0, the other -1.
    EXPECT_EQ(plugin.ApplicationNameID + ".xml", found[static_cast<size_t>(i)].Name);
    EXPECT_EQ(plugin.FileSysPathDetectors, std::vector<std::string>{"[$PROGRAMFILES]\\" + plugin.ApplicationNameID});
    EXPECT_EQ(plugin.MenuEntries.size(), quarny ? 1u : 2u) << plugin.ApplicationNameID;
    EXPECT_EQ(plugin.ImageIndex(), quarny ? 0 : -1) << plugin.ApplicationNameID;
  }
  EXPECT_TRUE(form_->PluginErrors().empty());
}

// The front end's hint is appended after a blank line, CR LF twice.
TEST_F(WizardTest, NoKitTextEndsWithHowToGetOneWhereTheFrontEndKnows) {
  Start();
  form_->KitInstallHint = "Run the machine tool.";
  form_->editAIKPathChange("C:\\Nowhere\\");
  EXPECT_EQ(form_->labelAIKStatus, std::string(kNoKit) + "\r\n\r\nRun the machine tool.");
}

// ---- The CD creation run without a working kit ----

TEST_F(WizardTest, MissingMenuProgramEndsTheRunWithoutBuilding) {
  // Without the menu program nothing is built: neither the staging folder Apps nor the Mount
  // folder is created, the run ends with its failure line, and the log file still equals the memo.
  machine_.InstallKitTools(KitToolFiles());
  machine_.AddPlugin("alpha");
  machine_.InstallApplication("alpha", {"alpha.exe"});
  Start();
  form_->editAIKPathChange(kKitFolder);
  GoToPage3();
  form_->aFinishExecute();
  EXPECT_FALSE(form_->RunSucceeded());
  EXPECT_TRUE(
      MemoHas("The menu program C:\\Creator\\Applications.exe was not found; a CD without it would not "
              "start its menu, so nothing was built."));
  EXPECT_TRUE(MemoHas("Check the above for error messages, we could not create a valid ISO file."));
  EXPECT_FALSE(std::filesystem::exists(machine_.Native("C:\\QuarnyBootCD\\Apps")));
  EXPECT_FALSE(std::filesystem::exists(machine_.Native("C:\\QuarnyBootCD\\Mount")));
  EXPECT_EQ(LogFileText(), JoinedWithCrLf(form_->memoAction.Lines()));
}

TEST_F(WizardTest, IsoLeftByAnEarlierBuildIsNoSuccessWhenThisRunFails) {
  StartReady();  // the kit's tools are mere files here: the image cannot be mounted
  // An ISO from an earlier build is already in place; success depends only on this run, so the
  // finished line stays absent and Finish stays enabled for another try.
  machine_.Machine.WriteFile("C:\\QuarnyBootCD\\QuarnyBootCD.iso", "old image");
  GoToPage3();
  form_->aFinishExecute();
  EXPECT_FALSE(form_->RunSucceeded());
  EXPECT_TRUE(MemoHas("Check the above for error messages, we could not create a valid ISO file."));
  EXPECT_FALSE(MemoHas("Creating your Quarny boot CD has finished."));
  EXPECT_TRUE(form_->aFinish.Enabled);
}

TEST_F(WizardTest, StagingHoldsOnlyThisRunsChoiceWithItsMenuFile) {
  machine_.InstallKitTools(KitToolFiles());
  machine_.AddPlugin("alpha", {"alpha.exe=Alpha", "tool.exe=Any tool"});
  machine_.AddPlugin("beta", {"beta.exe=Beta", "sub\\tool.exe=Beta tool"});
  machine_.AddPlugin("empty");
  machine_.InstallApplication("alpha", {"alpha.exe", "mytool.exe"});
  machine_.InstallApplication("beta", {"beta.exe", "sub\\tool.exe"});
  machine_.InstallApplication("empty", {"readme.txt"});
  machine_.PlaceMenuProgram();
  // A folder from an earlier run, which staging must remove before it copies anything.
  machine_.Machine.WriteFile("C:\\QuarnyBootCD\\Apps\\stale\\stale.exe", "left by an earlier run");
  Start();
  form_->editAIKPathChange(kKitFolder);
  form_->aNextExecute();
  // Every row but "empty display" is checked; the return values are not asserted here.
  for (size_t i = 0; i < form_->lvApps.size(); ++i)
    form_->SetItemChecked(i, form_->lvApps[i].Caption != "empty display");
  form_->lvAppsMouseUp();
  form_->aNextExecute();
  // Called directly rather than through Finish, so only staging runs and no kit tool is started.
  form_->StageApplications();

  const std::string apps = machine_.Native("C:\\QuarnyBootCD\\Apps");
  EXPECT_FALSE(std::filesystem::exists(apps + "/stale")) << "the staging folder starts empty";
  EXPECT_FALSE(std::filesystem::exists(apps + "/empty"));
  EXPECT_EQ(ReadNativeFile(apps + "/Applications.exe"), "MZ menu");
  EXPECT_EQ(ReadNativeFile(apps + "/beta/sub/tool.exe"), "MZ sub\\tool.exe");
  const std::vector<MenuBlock> menu = MenuBlocks(ReadNativeFile(apps + "/Applications.ini"));
  ASSERT_EQ(menu.size(), 5u);
  EXPECT_EQ(menu.front(), (MenuBlock{"cmd.exe", "Command line"}));
  EXPECT_EQ(menu.back(), (MenuBlock{"beta\\sub\\tool.exe", "Beta tool"}))
      << "deeper levels come later; last match wins";
  for (const MenuBlock& expected : {MenuBlock{"alpha\\alpha.exe", "Alpha"}, MenuBlock{"alpha\\mytool.exe", "Any tool"},
                                    MenuBlock{"beta\\beta.exe", "Beta"}})
    EXPECT_NE(std::find(menu.begin(), menu.end(), expected), menu.end()) << expected.first;
  EXPECT_TRUE(MemoHas("Copying alpha..."));
  EXPECT_TRUE(MemoHas("Application menu created."));
}

// ---- Folders that must not be staged, and runs that go wrong ----

struct FolderCase {
  const char* name;
  const char* workPath;
  const char* detected;
  const char* skipped;  // the line, or nullptr when the folder is staged
};

class DetectedFolderTest : public WizardTest, public ::testing::WithParamInterface<FolderCase> {};

// A detector's folder is judged as it resolves: a drive root, the working folder, a folder inside
// it or around it would pour the drive or the build itself into the staging folder.
TEST_P(DetectedFolderTest, IsSkippedWhenItWouldCopyADriveOrTheBuildItself) {
  machine_.InstallKitTools(KitToolFiles());
  machine_.PlaceMenuProgram();
  // The plugin's only detector reads a registry value, which each case sets to its folder;
  // found.exe lies in C:\Tools so the staged case has something to copy.
  const std::string plugin =
      "<plugin><application><name>found</name></application><detectors>"
      "<detector type=\"regpath\">HKLM\\SOFTWARE\\Found\\InstallDir</detector></detectors></plugin>";
  machine_.Machine.WriteFile(std::string(kCreatorFolder) + "plugins\\found.xml", plugin);
  ASSERT_TRUE(
      ::RegWriteString(platform::kHkeyLocalMachine, "\\SOFTWARE\\Found", "InstallDir", GetParam().detected, 32));
  machine_.Machine.WriteFile("C:\\Tools\\found.exe", "MZ found");
  Start();
  platform::Files().ForceDirectories(GetParam().detected);  // the application counts as installed
  // The working folder is set per case after Start, before the page 1 check and the staging.
  form_->Kit().WorkPath = GetParam().workPath;
  form_->editAIKPathChange(kKitFolder);
  form_->aNextExecute();
  ASSERT_EQ(form_->lvApps.size(), 1u);
  form_->SetItemChecked(0, true);
  form_->lvAppsMouseUp();
  form_->aNextExecute();
  EXPECT_TRUE(form_->StageApplications());
  const std::string staged = machine_.Native(form_->Kit().AppsPath());
  if (GetParam().skipped == nullptr) {
    // When staged, the detected folder's last name, Tools, becomes the folder under the staging
    // root.
    EXPECT_EQ(ReadNativeFile(staged + "/Tools/found.exe"), "MZ found");
    return;
  }
  const std::string shown = form_->Repository().Items(0).AppPath();  // as detected, with its backslash
  EXPECT_TRUE(MemoHas("Left out found: its folder " + shown + GetParam().skipped))
      << ::testing::PrintToString(form_->memoAction.Lines());
  std::vector<std::string> entries;
  // Names are collected and sorted, so the comparison does not depend on the directory's listing
  // order.
  for (const auto& entry : std::filesystem::directory_iterator(staged)) entries.push_back(entry.path().filename());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"Applications.exe", "Applications.ini", "build-id.txt"}))
      << "nothing else staged";
}

constexpr const char* kWholeDrive = " is a whole drive, not an application folder.";
constexpr const char* kAroundWork = " is the working folder, lies inside it or contains it.";

// Worked examples: "Z:\tmp\.." resolves to the root Z:\; "c:\quarnybootcd" differs from the
// working folder only in letter case and is refused as that folder; "C:\Tools" contains
// C:\Tools\Build\; "C:\Tools\.\\" resolves to C:\Tools, which is neither a root nor inside or
// around C:\QuarnyBootCD\, so it is staged.
INSTANTIATE_TEST_SUITE_P(
    Folders, DetectedFolderTest,
    ::testing::Values(FolderCase{"DriveRoot", "C:\\QuarnyBootCD\\", "C:\\", kWholeDrive},
                      FolderCase{"ParentOfAFolderAtTheRoot", "C:\\QuarnyBootCD\\", "Z:\\tmp\\..", kWholeDrive},
                      FolderCase{"TheWorkingFolder", "C:\\QuarnyBootCD\\", "c:\\quarnybootcd", kAroundWork},
                      FolderCase{"InsideTheWorkingFolder", "C:\\QuarnyBootCD\\", "C:\\QuarnyBootCD\\Apps", kAroundWork},
                      FolderCase{"AroundTheWorkingFolder", "C:\\Tools\\Build\\", "C:\\Tools", kAroundWork},
                      FolderCase{"DotsAndDoubledSeparators", "C:\\QuarnyBootCD\\", "C:\\Tools\\.\\\\", nullptr}),
    qbcd_test::CaseName());

// The steps of a run that must stop it when they fail, each found with a fault on a machine whose kit
// tools are mere files: the run stops before the kit is asked to build.
struct RunFaultCase {
  const char* name;
  uint32_t operation;
  const char* fragment;
  const char* line;
};

class RunFaultTest : public WizardTest, public ::testing::WithParamInterface<RunFaultCase> {};

TEST_P(RunFaultTest, StopsTheRunWithALineNamingTheStep) {
  StartReady();
  // The stale folder leaves something in the staging folder, so emptying it has paths under Apps
  // for the delete fault to match.
  machine_.Machine.WriteFile("C:\\QuarnyBootCD\\Apps\\stale\\stale.exe", "left by an earlier run");
  GoToPage3();
  // The faulty files are put in place only after page 3 is reached, so navigation runs on the
  // plain files; the failing call reports error 5, which the copy case's line shows.
  qbcd_test::FaultyFiles files(platform::Files(), GetParam().operation, GetParam().fragment, 5);
  platform::ScopedOverride<platform::IFiles> override(files);
  form_->aFinishExecute();
  EXPECT_FALSE(form_->RunSucceeded());
  EXPECT_TRUE(MemoHas(GetParam().line)) << ::testing::PrintToString(form_->memoAction.Lines());
  EXPECT_FALSE(MemoHas("Copying operating system files...")) << "the kit is not asked to build";
  EXPECT_TRUE(MemoHas("CD was not prepared sucessfully!"));
  EXPECT_TRUE(form_->aFinish.Enabled) << "the user may run again";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RunFaultTest,
    ::testing::Values(RunFaultCase{"StagingFolderCannotBeEmptied", platform::kFoDelete, "QuarnyBootCD\\Apps",
                                   "Could not empty the staging folder C:\\QuarnyBootCD\\Apps, so nothing was built."},
                      RunFaultCase{
                          "MenuProgramCannotBeStaged", platform::kFoCopy, "Applications.exe",
                          "Could not copy C:\\Creator\\Applications.exe to C:\\QuarnyBootCD\\Apps\\ (error 5)."}),
    qbcd_test::CaseName());

// A chosen application that cannot be staged is left out, and the CD is made with the others: no
// trace of it in the staging folder or the menu, a line with the reason, and the list at the end.
struct LeftOutCase {
  const char* name;
  std::function<void(WizardMachine&)> Fault;  // before staging
  uint32_t FailingOperation;                  // 0: none
  const char* Line;
};

class LeftOutTest : public WizardTest, public ::testing::WithParamInterface<LeftOutCase> {};

TEST_P(LeftOutTest, LeavesTheApplicationOutAndStagesTheOthers) {
  machine_.AddPlugin("beta", {"beta.exe=Beta"});
  machine_.InstallApplication("beta", {"beta.exe"});
  StartReady();
  GoToPage3();
  GetParam().Fault(machine_);
  // Only calls on paths containing "Apps\alpha" fail, with error 5; in the copy case the failure
  // comes with TWhen::AfterTheWork, yet afterwards the staging folder must hold no alpha folder at
  // all.
  qbcd_test::FaultyFiles files(platform::Files(), GetParam().FailingOperation, "Apps\\alpha", 5,
                               qbcd_test::FaultyFiles::TWhen::AfterTheWork);
  platform::ScopedOverride<platform::IFiles> override(files);
  // Staging still succeeds: one application left out does not stop the CD.
  ASSERT_TRUE(form_->StageApplications());
  EXPECT_TRUE(MemoHas(std::string("Left out ") + GetParam().Line))
      << ::testing::PrintToString(form_->memoAction.Lines());
  // The left-out list holds the reason without the "Left out " prefix that the memo line has.
  EXPECT_EQ(form_->LeftOutApplications(), std::vector<std::string>{GetParam().Line});
  const std::string staging = machine_.Native("C:\\QuarnyBootCD\\Apps");
  EXPECT_FALSE(std::filesystem::exists(staging + "/alpha")) << "no half application on the CD";
  EXPECT_TRUE(std::filesystem::exists(staging + "/beta/beta.exe"));
  const std::string menu = ReadNativeFile(staging + "/Applications.ini");
  EXPECT_EQ(menu.find("alpha"), std::string::npos) << menu;
  EXPECT_NE(menu.find("beta"), std::string::npos) << menu;
}

// The folder case removes alpha's folder after page 3, when detection has already counted it
// installed; its reason shows the detected path with a trailing backslash.
INSTANTIATE_TEST_SUITE_P(
    Faults, LeftOutTest,
    ::testing::Values(
        LeftOutCase{
            "FolderRemovedSinceDetection",
            [](WizardMachine& machine) { std::filesystem::remove_all(machine.Native("C:\\Program Files\\alpha")); }, 0,
            "alpha: its folder C:\\Program Files\\alpha\\ does not exist."},
        LeftOutCase{"CopyFailsHalfway", [](WizardMachine&) {}, platform::kFoCopy,
                    "alpha: copying C:\\Program Files\\alpha to C:\\QuarnyBootCD\\Apps\\alpha failed (error 5)."}),
    qbcd_test::CaseName());

// ---- The CD's architecture ----

TEST_F(WizardTest, ArchitectureChoiceOffersTheKitsAndStagesThatMenuProgram) {
  StartReady();
  // An amd64 menu program in the creator's amd64 folder, which staging must take once amd64 is
  // chosen; before the kit is checked again only x86 is offered.
  machine_.Machine.WriteFile("C:\\Creator\\amd64\\Applications.exe", "MZ menu x64");
  EXPECT_EQ(form_->cbArchitectureItems, std::vector<std::string>{"x86"});
  for (const char* arch : {"amd64", "x86"})
    machine_.Machine.WriteFile(std::string(kKitFolder) + "Tools\\PETools\\" + arch + "\\winpe.wim", "image");
  // With both winpe.wim files written, the new check offers x86 and amd64 in that order and keeps
  // x86 chosen.
  form_->editAIKPathChange(kKitFolder);
  EXPECT_EQ(form_->cbArchitectureItems, (std::vector<std::string>{"x86", "amd64"}));
  EXPECT_EQ(form_->cbArchitecture, "x86") << "x86 first, as ever";
  // An architecture the kit does not offer is refused and the choice stays as it was.
  EXPECT_FALSE(form_->cbArchitectureChange("ia64"));
  EXPECT_EQ(form_->cbArchitecture, "x86");
  ASSERT_TRUE(form_->cbArchitectureChange("amd64"));
  EXPECT_EQ(form_->Kit().Architecture, qbcd::TAIKArchitecture::archAMD64);
  // Choosing an architecture sets the kit's Architecture and runs the kit check again, which the
  // enabled Next shows.
  EXPECT_TRUE(form_->aNext.Enabled) << "the kit check ran again";
  form_->editAIKPathChange(kKitFolder);
  EXPECT_EQ(form_->cbArchitecture, "amd64") << "a choice the kit still offers is kept";
  GoToPage3();
  ASSERT_TRUE(form_->StageApplications());
  EXPECT_EQ(ReadNativeFile(machine_.Native("C:\\QuarnyBootCD\\Apps\\Applications.exe")), "MZ menu x64");
}

// The 2023 boot files are offered for an amd64 CD whose kit has their EFI boot image; a change of
// architecture or kit that loses them takes the choice back to the 2011 ones.
TEST_F(WizardTest, BootFilesFor2023AreOfferedWhereTheKitHasThem) {
  StartReady();
  const std::string amd64 = std::string(kKitFolder) + "Tools\\PETools\\amd64\\";
  machine_.Machine.WriteFile(amd64 + "winpe.wim", "image");
  machine_.Machine.WriteFile(amd64 + "boot\\efisys_EX.bin", "boot image for 2023");
  form_->editAIKPathChange(kKitFolder);
  // With only the x86 image chosen, "2023" is not offered and choosing it is refused.
  EXPECT_EQ(form_->cbBootFilesItems, std::vector<std::string>{"2011"}) << "an x86 CD boots through BIOS only";
  EXPECT_FALSE(form_->cbBootFilesChange("2023"));
  ASSERT_TRUE(form_->cbArchitectureChange("amd64"));
  EXPECT_EQ(form_->cbBootFilesItems, (std::vector<std::string>{"2011", "2023"}));
  EXPECT_EQ(form_->cbBootFiles, "2011") << "the boot files that start everywhere come first";
  ASSERT_TRUE(form_->cbBootFilesChange("2023"));
  EXPECT_EQ(form_->Kit().BootFiles, qbcd::TBootFiles::bf2023);
  // Checking the same kit again keeps 2023; moving to x86 sets 2011 in both the box and the kit,
  // and so does a new check once the EFI boot image file is gone.
  form_->editAIKPathChange(kKitFolder);
  EXPECT_EQ(form_->cbBootFiles, "2023") << "a choice the kit still offers is kept";

  ASSERT_TRUE(form_->cbArchitectureChange("x86"));
  EXPECT_EQ(form_->cbBootFiles, "2011");
  EXPECT_EQ(form_->Kit().BootFiles, qbcd::TBootFiles::bf2011);
  ASSERT_TRUE(form_->cbArchitectureChange("amd64"));
  ASSERT_TRUE(form_->cbBootFilesChange("2023"));
  std::filesystem::remove(machine_.Native(amd64 + "boot\\efisys_EX.bin"));
  form_->editAIKPathChange(kKitFolder);
  EXPECT_EQ(form_->cbBootFilesItems, std::vector<std::string>{"2011"});
  EXPECT_EQ(form_->Kit().BootFiles, qbcd::TBootFiles::bf2011);
}

TEST_F(WizardTest, ApplicationOfAnotherMachineTypeShowsItAndIsCopiedWithAWarning) {
  machine_.InstallKitTools(KitToolFiles());
  machine_.AddPlugin("alpha", {"alpha.exe=Alpha"});
  machine_.InstallApplication("alpha", {"alpha.exe"});
  // alpha.exe is overwritten with an amd64 program, whose machine type the list's last column
  // shows.
  machine_.Machine.WriteFile("C:\\Program Files\\alpha\\alpha.exe", PeProgram(kMachineAmd64));
  machine_.PlaceMenuProgram();
  Start();
  form_->editAIKPathChange(kKitFolder);
  ASSERT_EQ(form_->lvApps.size(), 1u);
  EXPECT_EQ(form_->lvApps[0].SubItems.back(), "amd64");
  form_->aNextExecute();
  // The CD is x86, so after Next the row is unchecked; the user can still check it, and staging
  // copies the program byte for byte with a warning line.
  EXPECT_FALSE(form_->lvApps[0].Checked) << "it cannot start on this x86 CD";
  ASSERT_TRUE(form_->SetItemChecked(0, true));
  form_->aNextExecute();
  ASSERT_TRUE(form_->StageApplications());
  EXPECT_TRUE(MemoHas("alpha's programs are built for amd64; they may not start on this x86 CD."))
      << ::testing::PrintToString(form_->memoAction.Lines());
  EXPECT_EQ(ReadNativeFile(machine_.Native("C:\\QuarnyBootCD\\Apps\\alpha\\alpha.exe")), PeProgram(kMachineAmd64));
}

// A 64-bit Windows PE cannot start 32-bit programs, nor a 32-bit one 64-bit programs: applications
// whose programs are all of the other architecture start unchecked, and may still be checked.
TEST_F(WizardTest, ApplicationsOfTheOtherArchitectureStartUnchecked) {
  machine_.InstallKitTools(KitToolFiles());
  machine_.Machine.WriteFile(std::string(kKitFolder) + "Tools\\PETools\\amd64\\winpe.wim", "image");
  const struct {
    const char* name;
    std::string program;
  } applications[] = {
      {"thirtytwo", PeProgram(kMachineI386)}, {"sixtyfour", PeProgram(kMachineAmd64)}, {"unknown", "MZ no header"}};
  for (const auto& application : applications) {
    machine_.AddPlugin(application.name, {std::string(application.name) + ".exe=" + application.name});
    machine_.Machine.WriteFile(std::string("C:\\Program Files\\") + application.name + "\\" + application.name + ".exe",
                               application.program);
  }
  machine_.PlaceMenuProgram();
  Start();
  form_->editAIKPathChange(kKitFolder);
  // Maps captions to check marks, so the comparisons do not depend on row order.
  auto checked = [this] {
    std::map<std::string, bool> marks;
    for (const auto& item : form_->lvApps) marks[item.Caption] = item.Checked;
    return marks;
  };
  using Marks = std::map<std::string, bool>;
  EXPECT_EQ(checked(), (Marks{{"thirtytwo display", true}, {"sixtyfour display", false}, {"unknown display", true}}));
  ASSERT_TRUE(form_->cbArchitectureChange("amd64"));
  form_->aNextExecute();
  // Switching the CD to amd64 and going on to page 2 swaps the two known architectures' marks.
  EXPECT_EQ(checked(), (Marks{{"thirtytwo display", false}, {"sixtyfour display", true}, {"unknown display", true}}));
  // The row's index is the distance from the list's start to the row captioned "thirtytwo
  // display".
  const size_t thirtyTwo =
      static_cast<size_t>(std::find_if(form_->lvApps.begin(), form_->lvApps.end(),
                                       [](const auto& item) { return item.Caption == "thirtytwo display"; }) -
                          form_->lvApps.begin());
  EXPECT_TRUE(form_->SetItemChecked(thirtyTwo, true)) << "the user may still choose it";
  // Going back and forth without changing the architecture keeps the check the user set.
  form_->aPreviousExecute();
  form_->aNextExecute();
  EXPECT_TRUE(form_->lvApps[thirtyTwo].Checked) << "the user's choice stays while the CD's architecture does";
}

// Page 2's folder of driver packages: taken only when it holds one, and cleared again.
TEST_F(WizardTest, DriversFolderIsTakenOnlyWithDriverPackages) {
  // A folder counts only with an .inf file somewhere below it, here in a subfolder; a refused
  // folder leaves the field empty and shows one message, a taken one gets a trailing backslash,
  // and clearing empties the field.
  StartReady();
  host_.ChosenFolder = "C:\\Drivers";
  form_->aBrowseDriversExecute();
  EXPECT_EQ(form_->editDriversPath, "");
  EXPECT_EQ(host_.Messages, std::vector<std::string>{"The folder C:\\Drivers holds no driver package (no .inf file)."});
  machine_.Machine.WriteFile("C:\\Drivers\\net\\e1000.inf", "[Version]");
  form_->aBrowseDriversExecute();
  EXPECT_EQ(form_->editDriversPath, "C:\\Drivers\\");
  form_->aClearDriversExecute();
  EXPECT_EQ(form_->editDriversPath, "");
}

TEST_F(WizardTest, SecondRunInTheSameWorkingFolderIsRefusedAtOnce) {
  StartReady();
  GoToPage3();
  int32_t error = 0;
  // The test takes the working folder's lock as another run would; a nullptr result fails the
  // assertion with the error value it set.
  const auto otherRun = platform::Files().LockFolder("C:\\QuarnyBootCD\\", error);
  ASSERT_NE(otherRun, nullptr) << error;
  // A file the other run staged, which the refused run must leave in place.
  machine_.Machine.WriteFile("C:\\QuarnyBootCD\\Apps\\other\\other.exe", "staged by the other run");
  form_->aFinishExecute();
  EXPECT_FALSE(form_->RunSucceeded());
  EXPECT_TRUE(
      MemoHas("Another build is running in the working folder C:\\QuarnyBootCD\\; start this one again when it "
              "has finished."));
  EXPECT_TRUE(std::filesystem::exists(machine_.Native("C:\\QuarnyBootCD\\Apps\\other\\other.exe")))
      << "the other run's staging folder is left alone";
  EXPECT_TRUE(form_->aFinish.Enabled);
}

// ---- The run's progress ----

struct ProgressCase {
  const char* name;
  std::vector<std::string> lines;
  int percent;
  const char* step;
};

class ProgressTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressTest, FollowsTheStepsAndTheToolsPercentages) {
  // Each case starts a fresh progress and feeds it the lines in order.
  qbcd::TProgress progress;
  progress.Start();
  for (const std::string& line : GetParam().lines) progress.TakeLine(line);
  EXPECT_EQ(progress.Percent(), GetParam().percent);
  EXPECT_EQ(progress.Step(), GetParam().step);
}

// Worked example: "Mounting image file system..." begins at 20 and the next step at 40, so
// "Mounting: 50%" gives 20 + 20 * 50 / 100 = 30, and "Mounting: 100%" reaches 40; a later, lower
// percentage leaves 30. In "file 1 of 4 (25%): 50%" only the last percentage counts,
// "%SystemRoot%" has no number before its percent sign, and lines that name no step leave step and
// percent as they were.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProgressTest,
    ::testing::Values(ProgressCase{"NothingLoggedYet", {}, 0, ""},
                      ProgressCase{"StepLineMovesToWhereItsStepBegins",
                                   {"Started creating CD...", "Copying operating system files..."},
                                   10,
                                   "Copying operating system files..."},
                      ProgressCase{"ToolPercentageMovesWithinTheStepUnderWay",
                                   {"Started creating CD...", "Mounting image file system...",
                                    "Executing C:\\Kit\\imagex.exe...", "Mounting: 50%"},
                                   30,
                                   "Mounting image file system..."},
                      ProgressCase{"ToolAtItsEndReachesTheNextStepsBeginning",
                                   {"Mounting image file system...", "Mounting: 100%"},
                                   40,
                                   "Mounting image file system..."},
                      ProgressCase{"ToolThatCountsAgainNeverMovesItBack",
                                   {"Mounting image file system...", "Mounting: 50%", "Mounting: 20%"},
                                   30,
                                   "Mounting image file system..."},
                      ProgressCase{"LastPercentageOfALineCounts",
                                   {"Creating ISO image file...", "file 1 of 4 (25%): 50%"},
                                   92,
                                   "Creating ISO image file..."},
                      ProgressCase{"PercentSignWithoutANumberChangesNothing",
                                   {"Copying operating system files...", "Path %SystemRoot%\\system32"},
                                   10,
                                   "Copying operating system files..."},
                      ProgressCase{"UnknownLinesChangeNothing",
                                   {"Unloading registry hives...", "Copying alpha...", "Application menu created."},
                                   59,
                                   "Unloading registry hives..."},
                      ProgressCase{"PercentageOverAHundredStaysInItsStep",
                                   {"Unmounting image file system...", "Committing: 250%"},
                                   85,
                                   "Unmounting image file system..."}),
    qbcd_test::CaseName());

TEST(ProgressEnd, SucceededRunIsCompleteAndFailedOneStaysWhereItStopped) {
  qbcd::TProgress progress;
  progress.Start();
  progress.TakeLine("Mounting image file system...");
  // Finish(false) leaves progress at the beginning of the step under way, 20 for mounting;
  // Finish(true) sets 100, and Start resets to 0 with no step.
  progress.Finish(false);
  EXPECT_EQ(progress.Percent(), 20);
  EXPECT_EQ(progress.Step(), "Mounting image file system...");
  progress.Finish(true);
  EXPECT_EQ(progress.Percent(), 100);
  progress.Start();
  EXPECT_EQ(progress.Percent(), 0) << "a new run starts from nothing";
  EXPECT_EQ(progress.Step(), "");
}

// The run's lines move the bar and reach the memo and the log file exactly as they were logged;
// the view is let to show each state.
TEST_F(WizardTest, RunsLinesMoveTheProgressAndStayAsTheyAre) {
  StartReady();
  GoToPage3();
  std::vector<int> shown;
  // The hook records the percent after each logged line; the run stops at mounting and the
  // recorded percents never decrease. A later tool line still moves the bar, to 30, and enters the
  // memo and the file unchanged.
  form_->Kit().OnLog = [&](const std::string& line) {
    form_->AddLogLine(line);
    shown.push_back(form_->Progress.Percent());
  };
  form_->aFinishExecute();  // the stand-in tools cannot mount: the run stops there
  ASSERT_FALSE(form_->RunSucceeded());
  EXPECT_EQ(form_->Progress.Step(), "Mounting image file system...") << "it stays where the run stopped";
  EXPECT_EQ(form_->Progress.Percent(), 20);
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  form_->AddLogLine("Mounting: 50%");
  EXPECT_EQ(form_->Progress.Percent(), 30);
  EXPECT_EQ(form_->memoAction.Lines().back(), "Mounting: 50%");
  EXPECT_EQ(LogFileText(), JoinedWithCrLf(form_->memoAction.Lines()));
}

// ---- Page 3's choice of what the run makes ----

constexpr const char* kIsoPath = "C:\\QuarnyBootCD\\QuarnyBootCD.iso";
constexpr const char* kUsbImagePath = "C:\\QuarnyBootCD\\QuarnyBootCD.img";

struct OutputChoiceCase {
  const char* name;
  bool iso, usb;
  std::vector<std::string> madeFiles;  // in the order of their result rows
};

class OutputChoiceTest : public WizardTest, public ::testing::WithParamInterface<OutputChoiceCase> {
 protected:
  // The sample kit, one application and the real USB stick image maker: the run can make either file.
  void StartWithSampleKit() {
    // Each setup step is asserted through ASSERT_NO_FATAL_FAILURE, so a failed helper ends the
    // test at once rather than letting it run on a half-built machine.
    ASSERT_NO_FATAL_FAILURE(machine_.MakeSampleKit("x86"));
    machine_.AddPlugin("alpha", {"alpha.exe=Alpha"});
    machine_.InstallApplication("alpha", {"alpha.exe"});
    machine_.PlaceMenuProgram();
    machine_.PlaceUsbImageMaker();
    Start();
    ASSERT_NO_FATAL_FAILURE(GoToPage3());
  }
  // Checks the native file behind a Windows path, so a file counts as made only if the run wrote
  // it.
  bool Made(const char* path) const { return std::filesystem::exists(machine_.Native(path)); }
};

// The run writes exactly the files the boxes name, each gets its row and its line in the log, and
// the boxes stay closed while it runs and once it has made them.
TEST_P(OutputChoiceTest, RunMakesExactlyTheChosenFiles) {
  // The shell's command -v fails when any of the four programs is not found, and the test is then
  // skipped, not failed.
  if (std::system("command -v sfdisk mkfs.fat mcopy syslinux >/dev/null") != 0)
    GTEST_SKIP() << "the USB stick image maker's programs are not installed (packages fdisk, dosfstools, mtools, "
                    "syslinux)";
  ASSERT_NO_FATAL_FAILURE(StartWithSampleKit());
  EXPECT_EQ(form_->labelUSBImageUnavailable, "");
  // The USB box is set before the ISO box, so in the USB-only case unchecking the CD image never
  // leaves nothing chosen, which the form would refuse.
  EXPECT_TRUE(form_->cbMakeUSBImageChange(GetParam().usb));
  EXPECT_TRUE(form_->cbMakeISOChange(GetParam().iso));
  std::vector<std::pair<bool, bool>> enabledDuringRun;
  // Records both boxes' Enabled at each line the run logs, that is while the run is under way.
  form_->Kit().OnLog = [&](const std::string& line) {
    form_->AddLogLine(line);
    enabledDuringRun.emplace_back(form_->cbMakeISO.Enabled, form_->cbMakeUSBImage.Enabled);
  };
  form_->aFinishExecute();
  ASSERT_TRUE(form_->RunSucceeded()) << ::testing::PrintToString(form_->memoAction.Lines());

  EXPECT_EQ(Made(kIsoPath), GetParam().iso);
  EXPECT_EQ(Made(kUsbImagePath), GetParam().usb);
  std::vector<std::string> rows;
  for (const qbcd::TMadeFile& file : form_->MadeFiles) {
    rows.push_back(file.Path);
    EXPECT_EQ(file.Shown, file.Path) << "no native form was asked for";
  }
  EXPECT_EQ(rows, GetParam().madeFiles);
  // Each file's instruction line appears exactly when that file was chosen, and each made path has
  // a memo line of its own.
  EXPECT_EQ(MemoHas("Please use your favourite CD burning software to write the following file to a CD:"),
            GetParam().iso);
  EXPECT_EQ(MemoHas("Please use your favourite disk image writer to write the following file to a USB stick:"),
            GetParam().usb);
  for (const std::string& path : GetParam().madeFiles) EXPECT_TRUE(MemoHas(path)) << path;
  EXPECT_EQ(LogFileText(), JoinedWithCrLf(form_->memoAction.Lines()));

  ASSERT_FALSE(enabledDuringRun.empty());
  for (const auto& [iso, usb] : enabledDuringRun) EXPECT_FALSE(iso || usb) << "the choice is closed while it runs";
  EXPECT_FALSE(form_->cbMakeISO.Enabled || form_->cbMakeUSBImage.Enabled) << "only Close remains after success";
  EXPECT_EQ(form_->cbMakeISO.Checked, GetParam().iso);
  EXPECT_EQ(form_->cbMakeUSBImage.Checked, GetParam().usb);
}

INSTANTIATE_TEST_SUITE_P(Choices, OutputChoiceTest,
                         ::testing::Values(OutputChoiceCase{"CdImageOnly", true, false, {kIsoPath}},
                                           OutputChoiceCase{"UsbStickImageOnly", false, true, {kUsbImagePath}},
                                           OutputChoiceCase{"Both", true, true, {kIsoPath, kUsbImagePath}}),
                         qbcd_test::CaseName());

// The CD image alone is the choice at first; the last checked box cannot be unchecked, and the
// boxes open only on page 3 before a run.
TEST_F(WizardTest, OutputChoiceStartsWithTheCdImageAndNeverLeavesNothingToMake) {
  // Trace: the ISO box cannot be unchecked alone; with the USB box checked it can, and then the
  // USB box cannot be unchecked, leaving one output, the USB image. After the failed run the boxes
  // open again, no made file is listed, and checking ISO again gives two outputs with the CD image
  // first.
  StartReady();
  // The maker is placed beside the creator, so the USB box can open once page 3 is reached.
  machine_.Machine.WriteFile(std::string(kCreatorFolder) + "qbcd-usbimage", "maker");
  EXPECT_TRUE(form_->cbMakeISO.Checked);
  EXPECT_FALSE(form_->cbMakeUSBImage.Checked);
  EXPECT_FALSE(form_->cbMakeUSBImageChange(true)) << "closed before page 3";
  EXPECT_EQ(form_->cbMakeISO.Caption, "CD image (ISO)");
  EXPECT_EQ(form_->cbMakeUSBImage.Caption, "USB stick image");
  GoToPage3();
  EXPECT_TRUE(form_->cbMakeISO.Enabled && form_->cbMakeUSBImage.Enabled);

  EXPECT_FALSE(form_->cbMakeISOChange(false)) << "nothing would be made";
  EXPECT_TRUE(form_->cbMakeISO.Checked);
  ASSERT_TRUE(form_->cbMakeUSBImageChange(true));
  ASSERT_TRUE(form_->cbMakeISOChange(false));
  EXPECT_FALSE(form_->cbMakeUSBImageChange(false)) << "nothing would be made";
  ASSERT_EQ(form_->Kit().Outputs.size(), 1u);
  EXPECT_EQ(form_->Kit().Outputs[0]->Path(form_->Kit()), kUsbImagePath);

  form_->aFinishExecute();  // the kit's tools are mere files here: the run fails
  ASSERT_FALSE(form_->RunSucceeded());
  EXPECT_TRUE(form_->cbMakeISO.Enabled && form_->cbMakeUSBImage.Enabled) << "the user may choose again";
  EXPECT_TRUE(form_->MadeFiles.empty());
  EXPECT_TRUE(form_->cbMakeISOChange(true));
  ASSERT_EQ(form_->Kit().Outputs.size(), 2u);
  EXPECT_EQ(form_->Kit().Outputs[0]->Path(form_->Kit()), kIsoPath) << "the CD image comes first";
}

// Where no USB stick image can be made, its box is closed and a line beside it says why. An
// installed creator finds the maker among its helper programs, not beside itself.
struct UsbUnavailableCase {
  const char* name;
  const char* helperFolder;  // the form's; "": the creator's folder
  const char* makerFolder;
  const char* makerFile;  // nullptr: none
  std::vector<std::string> missingTools;
  const char* reason;  // empty: the image can be made
};

class UsbUnavailableTest : public WizardTest, public ::testing::WithParamInterface<UsbUnavailableCase> {};

TEST_P(UsbUnavailableTest, BoxIsClosedWithTheReasonBesideIt) {
  StartReady(GetParam().helperFolder);
  if (GetParam().makerFile)
    machine_.Machine.WriteFile(std::string(GetParam().makerFolder) + GetParam().makerFile, "maker");
  // Replaces the form's search for the maker's programs with the case's list, so the result does
  // not depend on what the machine has installed.
  form_->MissingUsbImageTools = [tools = GetParam().missingTools] { return tools; };
  GoToPage3();
  EXPECT_EQ(form_->labelUSBImageUnavailable, GetParam().reason);
  // An empty reason means the image can be made: the box opens, and checking it is accepted and
  // adds a second output beside the CD image.
  const bool available = std::string(GetParam().reason).empty();
  EXPECT_EQ(form_->cbMakeUSBImage.Enabled, available);
  EXPECT_TRUE(form_->cbMakeISO.Enabled);
  EXPECT_EQ(form_->cbMakeUSBImageChange(true), available);
  EXPECT_EQ(form_->Kit().Outputs.size(), available ? 2u : 1u);
}

// A helper folder, when given, is the only place searched, so a maker beside the creator is then
// not found; the maker may be named with or without ".exe", and missing programs are listed
// comma-separated in the order MissingUsbImageTools returns them.
INSTANTIATE_TEST_SUITE_P(
    Makers, UsbUnavailableTest,
    ::testing::Values(
        UsbUnavailableCase{"MakerBesideTheCreator", "", kCreatorFolder, "qbcd-usbimage", {}, ""},
        UsbUnavailableCase{"WindowsMakerBesideTheCreator", "", kCreatorFolder, "qbcd-usbimage.exe", {}, ""},
        UsbUnavailableCase{"MakerAmongTheHelpers", "C:\\Helpers", "C:\\Helpers\\", "qbcd-usbimage", {}, ""},
        UsbUnavailableCase{"NoMaker",
                           "",
                           kCreatorFolder,
                           nullptr,
                           {},
                           "No USB stick image can be made here: its maker qbcd-usbimage is not in the folder "
                           "C:\\Creator\\."},
        UsbUnavailableCase{"MakerBesideTheCreatorButNotAmongTheHelpers",
                           "C:\\Helpers",
                           kCreatorFolder,
                           "qbcd-usbimage",
                           {},
                           "No USB stick image can be made here: its maker qbcd-usbimage is not in the folder "
                           "C:\\Helpers\\."},
        UsbUnavailableCase{"ToolsMissing",
                           "",
                           kCreatorFolder,
                           "qbcd-usbimage.exe",
                           {"mkfs.fat", "syslinux"},
                           "No USB stick image can be made here: the programs it runs were not found: mkfs.fat, "
                           "syslinux. Install them and add their folder to PATH."}),
    qbcd_test::CaseName());

}  // namespace
}  // namespace qbcd_test
