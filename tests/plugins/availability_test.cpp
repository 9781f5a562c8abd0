/*
 * Tests how a plugin decides that it is available and which folder becomes its AppPath, on a
 * simulated 64-bit machine with the fixed drives C: and D:. A plugin has three detector lists:
 * file-system folders that may contain placeholders, registry values naming a folder, and registry
 * values naming a file. Each test fills those lists directly, creates folders or registry values,
 * then calls Available and reads AppPath. Parameterised suites cover placeholder expansion, the
 * values read from the registry and detector texts that fail. The plain tests check the order in
 * which the kinds are tried, a folder that disappears, and what FillListItem and Assign do with
 * the found folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "creator/paths/placeholders.h"
#include "creator/plugins/application_plugin.h"
#include "creator/plugins/application_repository.h"
#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace qbcd {
namespace {

using Names = std::vector<std::string>;

// A 64-bit machine with the fixed drives C: and D: and placeholder tables built for it.
class DetectionTest : public testing::Test {
 protected:
  void SetUp() override {
    // The drive is added before the tables are built, so [$FIXEDDRIVES] can expand to D: as well
    // as C:.
    AddFixedDriveD();
    BuildPathTables();
  }

  void AddFixedDriveD() const {
    const std::string ini = machine_.Folder() + "/machine.ini";
    std::stringstream text;
    text << std::ifstream(ini).rdbuf();
    std::string content = text.str();
    // Inserts a D entry right after the [Drives] header line, whose length with its newline is 9.
    // If machine.ini has no such header, find returns npos and replace throws.
    content.replace(content.find("[Drives]\n"), 9, "[Drives]\nD=fixed,drive_d\n");
    std::ofstream(ini, std::ios::trunc) << content;
    std::filesystem::create_directories(machine_.Folder() + "/drive_d");
    // The platform services are reset so that they read the edited ini; without this, D: would
    // stay unknown.
    platform::ResetServices();
  }
  void MakeFolder(const std::string& windowsPath) const {
    std::filesystem::create_directories(machine_.Native(windowsPath));
  }
  static void WriteValue(const std::string& key, const std::string& name, const std::string& value) {
    // The final 32 selects the 32-bit registry view. An ASSERT failing inside this void helper
    // only leaves the helper, not the calling test.
    ASSERT_TRUE(RegWriteString(platform::kHkeyLocalMachine, key, name, value, 32));
  }

  qbcd_test::TempMachine machine_{64};
  TApplicationPlugin plugin_;
};

struct FolderCase {
  const char* name;
  Names folders;
  std::string detector;
  std::string appPath;  // empty: unavailable
};

class FolderDetectorTest : public DetectionTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(FolderDetectorTest, FirstExistingCandidateBecomesTheApplicationFolder) {
  for (const std::string& folder : GetParam().folders) MakeFolder(folder);
  plugin_.FileSysPathDetectors = {GetParam().detector};
  // The detector is the only one in any list, so Available must be true exactly when the case
  // expects a folder.
  EXPECT_EQ(plugin_.Available(), !GetParam().appPath.empty());
  EXPECT_EQ(plugin_.AppPath(), GetParam().appPath);
}

// When both Program Files folders exist, the 64-bit one is chosen, and C: is tried before D:. A
// trailing backslash is not doubled. An unknown placeholder, or one written in lower case, matches
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Candidates, FolderDetectorTest,
    testing::Values(FolderCase{"ProgramFiles32Only",
                               {"C:\\Program Files (x86)\\Vendor\\App"},
                               "[$PROGRAMFILES]\\Vendor\\App",
                               "C:\\Program Files (x86)\\Vendor\\App\\"},
                    FolderCase{"ProgramFilesBoth",
                               {"C:\\Program Files (x86)\\Vendor\\App", "C:\\Program Files\\Vendor\\App"},
                               "[$PROGRAMFILES]\\Vendor\\App",
                               "C:\\Program Files\\Vendor\\App\\"},
                    FolderCase{
                        "FixedDrivesInLetterOrder", {"D:\\Tools", "C:\\Tools"}, "[$FIXEDDRIVES]\\Tools", "C:\\Tools\\"},
                    FolderCase{"SecondFixedDrive", {"D:\\Tools"}, "[$FIXEDDRIVES]\\Tools", "D:\\Tools\\"},
                    FolderCase{"TrailingBackslashKept", {"C:\\Plain"}, "C:\\Plain\\", "C:\\Plain\\"},
                    // Brackets outside placeholders turn into angle brackets as well, so a folder really named
                    // with square brackets is not found.
                    FolderCase{"BracketsOutsidePlaceholders", {"C:\\Apps\\[v2]"}, "C:\\Apps\\[v2]", ""},
                    FolderCase{"UnknownPlaceholder", {"C:\\Apps"}, "[$NOSUCHFOLDER]\\Apps", ""},
                    FolderCase{"LowerCasePlaceholder", {"C:\\Program Files\\App"}, "[$programfiles]\\App", ""},
                    FolderCase{"Missing", {}, "[$PROGRAMFILES]\\Vendor\\App", ""}),
    qbcd_test::CaseName());

struct RegistryCase {
  const char* name;
  std::string value;  // stored at HKLM\SOFTWARE\Vendor\App, value "Where", 32-bit view
  // Selects whether the value is placed in the file list or the folder list.
  bool byFile;
  std::string appPath;
};

class RegistryDetectorTest : public DetectionTest, public testing::WithParamInterface<RegistryCase> {};

TEST_P(RegistryDetectorTest, ValueIsTakenAsReadWithoutTestingTheFolder) {
  WriteValue("\\SOFTWARE\\Vendor\\App", "Where", GetParam().value);
  (GetParam().byFile ? plugin_.RegPathByFileDetectors
                     : plugin_.RegPathDetectors) = {"HKLM\\SOFTWARE\\Vendor\\App\\Where"};
  EXPECT_TRUE(plugin_.Available());
  EXPECT_EQ(plugin_.AppPath(), GetParam().appPath);
}

// The value is used as read: the folder is not checked and placeholders are not expanded. A folder
// gets a backslash appended, while a file is cut back to its folder, with a drive's colon also
// counting as the cut point. Even an empty value leaves the plugin available.
INSTANTIATE_TEST_SUITE_P(
    Values, RegistryDetectorTest,
    testing::Values(RegistryCase{"FolderThatDoesNotExist", "C:\\Gone", false, "C:\\Gone\\"},
                    RegistryCase{"FolderWithBackslash", "C:\\Apps\\X\\", false, "C:\\Apps\\X\\"},
                    RegistryCase{"EmptyFolder", "", false, "\\"},
                    RegistryCase{"PlaceholderNotExpanded", "[$PROGRAMFILES]\\X", false, "[$PROGRAMFILES]\\X\\"},
                    RegistryCase{"File", "C:\\Apps\\Tool\\tool.exe", true, "C:\\Apps\\Tool\\"},
                    RegistryCase{"FileOnDriveOnly", "D:tool.exe", true, "D:"}, RegistryCase{"EmptyFile", "", true, ""}),
    qbcd_test::CaseName());

// The lists are filled in the reverse of the order in which they are tried. Each clear then
// removes the kind that just won, so every step exposes the next kind.
TEST_F(DetectionTest, KindsAreTriedFoldersThenRegistryFoldersThenRegistryFilesWhateverTheFileOrder) {
  MakeFolder("C:\\Found\\ByFolder");
  WriteValue("\\SOFTWARE\\Vendor\\App", "Dir", "C:\\ByRegistry");
  WriteValue("\\SOFTWARE\\Vendor\\App", "Exe", "C:\\ByFile\\app.exe");
  plugin_.RegPathByFileDetectors = {"HKLM\\SOFTWARE\\Vendor\\App\\Exe"};
  plugin_.RegPathDetectors = {"HKLM\\SOFTWARE\\Vendor\\App\\Dir"};
  plugin_.FileSysPathDetectors = {"C:\\Found\\ByFolder"};
  ASSERT_TRUE(plugin_.Available());
  EXPECT_EQ(plugin_.AppPath(), "C:\\Found\\ByFolder\\");
  plugin_.FileSysPathDetectors.clear();
  ASSERT_TRUE(plugin_.Available());
  EXPECT_EQ(plugin_.AppPath(), "C:\\ByRegistry\\");
  plugin_.RegPathDetectors.clear();
  ASSERT_TRUE(plugin_.Available());
  EXPECT_EQ(plugin_.AppPath(), "C:\\ByFile\\");
}

// Each text makes its detector fail quietly; the next detector of the list still decides.
struct BadDetectorCase {
  const char* name;
  std::string detector;
};

class BadDetectorTest : public DetectionTest, public testing::WithParamInterface<BadDetectorCase> {};

TEST_P(BadDetectorTest, FailsWithoutRaisingAndTheNextOneIsTried) {
  // A DWORD value lets the ValueIsNoText case point at a value that exists but is not text.
  ASSERT_TRUE(RegWriteDWORD(platform::kHkeyLocalMachine, "\\SOFTWARE\\Vendor\\App", "Number", 7, 32));
  WriteValue("\\SOFTWARE\\Vendor\\App", "Good", "C:\\Good");
  plugin_.RegPathDetectors = {GetParam().detector};
  // On its own, the bad detector leaves the plugin unavailable, with no folder and no exception.
  EXPECT_NO_THROW(EXPECT_FALSE(plugin_.Available()));
  EXPECT_EQ(plugin_.AppPath(), "");
  // The good detector is appended after the bad one, so its success shows that one failure does
  // not end the list.
  plugin_.RegPathDetectors.push_back("HKLM\\SOFTWARE\\Vendor\\App\\Good");
  EXPECT_TRUE(plugin_.Available());
  EXPECT_EQ(plugin_.AppPath(), "C:\\Good\\");
}

// Root names are matched exactly, so hklm in lower case fails just as an unknown root does. A text
// with no backslash, an empty text or a placeholder in place of a root also fails.
INSTANTIATE_TEST_SUITE_P(Texts, BadDetectorTest,
                         testing::Values(BadDetectorCase{"LowerCaseRoot", "hklm\\SOFTWARE\\Vendor\\App\\Good"},
                                         BadDetectorCase{"UnknownRoot", "HKEY_NOWHERE\\SOFTWARE\\Vendor\\App\\Good"},
                                         BadDetectorCase{"MissingKey", "HKLM\\SOFTWARE\\Vendor\\Missing\\Good"},
                                         BadDetectorCase{"MissingValue", "HKLM\\SOFTWARE\\Vendor\\App\\None"},
                                         BadDetectorCase{"ValueIsNoText", "HKLM\\SOFTWARE\\Vendor\\App\\Number"},
                                         BadDetectorCase{"NoBackslashAtAll", "NoBackslashAtAll"},
                                         BadDetectorCase{"Empty", ""},
                                         BadDetectorCase{"PlaceholderInsteadOfRoot", "[$PROGRAMFILES]\\Vendor"}),
                         qbcd_test::CaseName());

TEST_F(DetectionTest, VanishedFolderMakesThePluginUnavailableButKeepsTheOldFolder) {
  MakeFolder("D:\\Tools");
  plugin_.FileSysPathDetectors = {"[$FIXEDDRIVES]\\Tools"};
  // Available detects again on each call, so removing the folder afterwards changes its answer.
  ASSERT_TRUE(plugin_.Available());
  std::filesystem::remove_all(machine_.Native("D:\\Tools"));
  EXPECT_FALSE(plugin_.Available());
  // AppPath keeps the folder found by the earlier call even though detection now fails.
  EXPECT_EQ(plugin_.AppPath(), "D:\\Tools\\");
}

TEST_F(DetectionTest, ListRowShowsAvailabilityAndAssignLeavesTheFolderBehind) {
  MakeFolder("C:\\Tools");
  TApplicationRepository repository;
  TApplicationPlugin& found = repository.Add();
  found.FileSysPathDetectors = {"[$FIXEDDRIVES]\\Tools"};
  TListItem item;
  item.Index = 0;
  // FillListItem runs detection for the row. The first subitem is empty because this definition
  // has no purpose, and the second reads Available.
  repository.FillListItem(item);
  EXPECT_EQ(item.SubItems, (Names{"", "Available"}));
  // Assign copies the detectors but not the detected folder, so the copy's AppPath stays empty.
  plugin_.Assign(found);
  EXPECT_EQ(found.AppPath(), "C:\\Tools\\");
  EXPECT_EQ(plugin_.AppPath(), "");
  EXPECT_EQ(plugin_.FileSysPathDetectors, found.FileSysPathDetectors);
}

}  // namespace
}  // namespace qbcd
