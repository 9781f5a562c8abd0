// The menu program's behaviour: entries and buttons from a real menu file, what clicks do, the
// Reboot confirmation, and the widths that keep every button on a narrow bar.
#include "menu/applications_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/case_names.h"

namespace menu {
namespace {

namespace fs = std::filesystem;

// Reads real files; records what the window toolkit would have done, in order.
class RecordingHost : public IMenuHost {
 public:
  std::optional<std::string> ReadFile(const std::string& path) override {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool FileExists(const std::string& path) override { return fs::is_regular_file(path); }
  void OpenProgram(const std::string& path) override { events.push_back("open " + path); }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    events.push_back("message [" + caption + "] " + text);
  }
  void CloseMainForm() override { events.push_back("close"); }

  std::vector<std::string> events;
};

class MenuProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("qbcd-menu-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  void WriteMenu(const std::string& text) const {
    std::ofstream(folder_ / "Applications.ini", std::ios::binary) << text;
  }
  std::string Folder() const { return folder_.string() + "/"; }

  fs::path folder_;
  RecordingHost host_;
};

constexpr char kThreeEntries[] =
    "[cmd.exe]\r\nTitle=Command line\r\n\r\n[Tools\\one.exe]\r\nTitle=One\r\n\r\n[Tools\\two.exe]\r\n\r\n";

TEST_F(MenuProgram, ButtonsFollowTheFileWithRebootAtTheRightEnd) {
  WriteMenu(kThreeEntries);
  TformApplications form(host_, Folder());
  form.FormCreate();
  EXPECT_EQ(form.Buttons(), (std::vector<TMenuButton>{{"Command line", "X:\\windows\\system32\\cmd.exe", 0},
                                                      {"One", Folder() + "Tools\\one.exe", 1},
                                                      {"two.exe", Folder() + "Tools\\two.exe", 2},
                                                      {"Reboot", "", kRebootTag}}));
}

TEST_F(MenuProgram, MissingMenuFileLeavesRebootAlone) {
  TformApplications form(host_, Folder());
  form.FormCreate();
  EXPECT_EQ(form.Buttons(), (std::vector<TMenuButton>{{"Reboot", "", kRebootTag}}));
}

TEST_F(MenuProgram, EachClickStartsTheProgramAgainAndTheMenuStays) {
  WriteMenu(kThreeEntries);
  TformApplications form(host_, Folder());
  form.FormCreate();
  form.ApplicationButtonClick(1);
  form.ApplicationButtonClick(1);
  form.ApplicationButtonClick(0);
  std::string one = "open " + Folder() + "Tools\\one.exe";
  EXPECT_EQ(host_.events, (std::vector<std::string>{one, one, "open X:\\windows\\system32\\cmd.exe"}));
}

TEST_F(MenuProgram, TagsThatNameNoEntryStartNothing) {
  WriteMenu(kThreeEntries);
  TformApplications form(host_, Folder());
  form.FormCreate();
  form.ApplicationButtonClick(kRebootTag);
  form.ApplicationButtonClick(3);
  EXPECT_TRUE(host_.events.empty());
}

TEST_F(MenuProgram, RebootAsksFirstThenCloses) {
  TformApplications form(host_, Folder());
  form.FormCreate();
  form.ToolButton1Click();
  EXPECT_EQ(host_.events,
            (std::vector<std::string>{
                "message [Applications] Please close all open applications, your system will then reboot.", "close"}));
}

TEST_F(MenuProgram, DestroyReleasesTheEntries) {
  WriteMenu(kThreeEntries);
  TformApplications form(host_, Folder());
  form.FormCreate();
  form.FormDestroy();
  EXPECT_TRUE(form.Entries().empty());
}

TEST(ExtractFilePath, KeepsTheFolderWithItsSeparator) {
  EXPECT_EQ(ExtractFilePath("X:\\Apps\\Applications.exe"), "X:\\Apps\\");
  EXPECT_EQ(ExtractFilePath("X:Applications.exe"), "X:");
  EXPECT_EQ(ExtractFilePath("Applications.exe"), "");
}

struct FitCase {
  const char* name;
  std::vector<int> natural;
  int bar;
  std::vector<int> expected;
};

class FitWidths : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitWidths, KeepEveryButtonOnTheBar) {
  EXPECT_EQ(FitButtonWidths(GetParam().natural, GetParam().bar), GetParam().expected);
}

const FitCase kFitCases[] = {
    {"RoomToSpareKeepsNaturalWidths", {100, 78, 60}, 1024, {100, 78, 60}},
    {"ExactFitKeepsNaturalWidths", {100, 78, 60}, 238, {100, 78, 60}},
    {"WidestAreNarrowedToOneWidth", {200, 50, 300, 70}, 400, {140, 50, 140, 70}},
    {"RebootKeepsItsWidthWhenAllAreNarrowed", {100, 100, 100, 70}, 100, {10, 10, 10, 70}},
    {"TooManyButtonsKeepAPixelEach", {100, 100, 100, 70}, 71, {1, 1, 1, 70}},
    {"BarNarrowerThanRebootGivesItTheBar", {100, 70}, 50, {1, 50}},
    {"RebootAloneNarrowerThanTheBarStays", {70}, 1024, {70}},
};

INSTANTIATE_TEST_SUITE_P(Bar, FitWidths, ::testing::ValuesIn(kFitCases), qbcd_test::CaseName());

TEST(NarrowedHint, NamesTheCaptionBeforeThePath) {
  EXPECT_EQ(NarrowedHint({"My Tool", "X:\\Apps\\Tool\\tool.exe", 0}), "My Tool (X:\\Apps\\Tool\\tool.exe)");
  EXPECT_EQ(NarrowedHint({"Reboot", "", kRebootTag}), "Reboot");
}

}  // namespace
}  // namespace menu
