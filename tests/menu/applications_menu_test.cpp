// The menu program's behaviour: entries and buttons from a real menu file, what clicks and choices
// do, the Reboot confirmation, which entries keep a button and which go behind "More...", and the
// widths that keep every button on a narrow bar and readable.
#include "menu/applications_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>

#include "base/text_rules.h"
#include "tests/support/case_names.h"

namespace menu {
namespace {

namespace fs = std::filesystem;

// Reads real files; records what the window toolkit would have done, in order.
class RecordingHost : public IMenuHost {
 public:
  // Returns the whole file byte for byte, or nothing when it cannot be opened, so a missing
  // Applications.ini reaches the menu as an empty optional rather than as empty text.
  std::optional<std::string> ReadFile(const std::string& path) override {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A path counts as present if a test listed it in windowsFiles, even though no such file exists
  // on the test machine, or if it is a real regular file such as one written under the test
  // folder.
  bool FileExists(const std::string& path) override { return windowsFiles.contains(path) || fs::is_regular_file(path); }
  void OpenProgram(const std::string& path) override { events.push_back("open " + path); }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    events.push_back("message [" + caption + "] " + text);
  }
  void CloseMainForm() override { events.push_back("close"); }
  // Records the items' captions and chooses the item at index `choice`, if any.
  std::optional<int> ChooseFromMenu(const std::vector<TMenuButton>& items) override {
    std::string captions;
    // Joins the captions with "|" so a whole menu fits in one event, e.g. "menu Three|Four|Five".
    for (const TMenuButton& item : items) captions += (captions.empty() ? "" : "|") + item.Caption;
    events.push_back("menu " + captions);
    // An unset choice stands for the user dismissing the menu. A set choice returns that item's
    // Tag, not its index, and at() throws if the index is past the items.
    if (!choice) return std::nullopt;
    return items.at(*choice).Tag;
  }

  // Windows PE's side: programs that exist by their Windows paths, files below a folder, how each
  // program run ends; what was run, written to the serial port and appended to files.
  TProgramRun RunAndWait(const std::string& path, const std::string& arguments, int timeoutSeconds) override {
    runs.push_back(path + " [" + arguments + "] " + std::to_string(timeoutSeconds) + " s");
    auto end = runEnds.find(path);
    // Any program without a listed ending ends normally with exit code 0, which is why wpeinit
    // reports exit code 0 unless a case says otherwise.
    return end == runEnds.end() ? TProgramRun{TProgramRun::EEnd::Ended, 0} : end->second;
  }
  std::vector<std::string> FilesBelow(const std::string& folder) override {
    // Only the drivers folder has files; any other folder is empty.
    return folder == kDriversFolder ? driverFolderFiles : std::vector<std::string>{};
  }
  void AppendToFile(const std::string& path, const std::string& text) override { appended[path] += text; }
  void WriteSerial(const std::string& text) override { serial += text; }
  std::optional<uint32_t> PeFirmwareType() override { return firmwareType; }
  bool UefiVariablesAvailable() override { return uefiVariables; }

  // Host actions in call order: opened programs, messages, closes and menus shown. Preparation
  // runs go to runs instead.
  std::vector<std::string> events;
  // Index into the items passed to ChooseFromMenu; unset means the menu is dismissed.
  std::optional<size_t> choice;

  std::set<std::string> windowsFiles;
  std::vector<std::string> driverFolderFiles;
  std::map<std::string, TProgramRun> runEnds;
  std::optional<uint32_t> firmwareType;
  bool uefiVariables = false;
  std::vector<std::string> runs;
  std::map<std::string, std::string> appended;
  std::string serial;
};

class MenuProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own temporary folder named after the test, so tests never read one
    // another's menu files.
    folder_ = fs::temp_directory_path() /
              ("qbcd-menu-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears anything a failed earlier run left behind before the folder is recreated empty.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  void WriteMenu(const std::string& text) const {
    std::ofstream(folder_ / "Applications.ini", std::ios::binary) << text;
  }
  // Has a trailing separator because the menu prefixes entry names directly to it, e.g. Folder() +
  // "Tools\\one.exe".
  std::string Folder() const { return folder_.string() + "/"; }

  fs::path folder_;
  RecordingHost host_;
};

// INI text with CRLF line ends; the third section has no Title, so its caption falls back to the
// file name "two.exe".
constexpr char kThreeEntries[] =
    "[cmd.exe]\r\nTitle=Command line\r\n\r\n[Tools\\one.exe]\r\nTitle=One\r\n\r\n[Tools\\two.exe]\r\n\r\n";

TEST_F(MenuProgram, ButtonsFollowTheFileWithRebootAtTheRightEnd) {
  WriteMenu(kThreeEntries);
  TformApplications form(host_, Folder());
  form.FormCreate();
  // Tags follow file order from 0. cmd.exe resolves to the system32 path while the other names
  // resolve under the menu folder, and Reboot always comes last with kRebootTag.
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
  // Clicking the same button twice opens the program twice; no click closes or hides the menu.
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
  // Reboot's tag through the application click path opens nothing. Only ToolButton1Click reboots,
  // and tag 3 is one past the last of the three entries.
  form.ApplicationButtonClick(kRebootTag);
  form.ApplicationButtonClick(3);
  EXPECT_TRUE(host_.events.empty());
}

TEST_F(MenuProgram, RebootAsksFirstThenCloses) {
  TformApplications form(host_, Folder());
  form.FormCreate();
  // The message must be shown before the close, so the user is warned while the applications are
  // still open.
  form.ToolButton1Click();
  EXPECT_EQ(host_.events,
            (std::vector<std::string>{
                "message [Applications] Please close all open applications, your system will then reboot.", "close"}));
}

TEST_F(MenuProgram, DestroyReleasesTheEntries) {
  WriteMenu(kThreeEntries);
  TformApplications form(host_, Folder());
  form.FormCreate();
  // After FormDestroy the entry list is empty.
  form.FormDestroy();
  EXPECT_TRUE(form.Entries().empty());
}

constexpr char kFiveEntries[] =
    "[one.exe]\r\nTitle=One\r\n\r\n[two.exe]\r\nTitle=Two\r\n\r\n[three.exe]\r\nTitle=Three\r\n\r\n"
    "[Tools\\four.exe]\r\nTitle=Four\r\n\r\n[five.exe]\r\nTitle=Five\r\n\r\n";
// Natural widths of the five entries' buttons, "More..." and Reboot, and a bar with room for two
// entries at a readable width beside them.
const std::vector<int> kFiveMeasured = {250, 250, 250, 250, 250, 87, 87};
// With More and Reboot at 87 each, 500 leaves 326 for entries. Two entries get 163 each, while
// three would get 108, below the readable minimum of 120.
constexpr int kBarForTwo = 500;

TEST_F(MenuProgram, EveryButtonIsMeasuredEntriesThenMoreThenReboot) {
  WriteMenu(kThreeEntries);
  TformApplications form(host_, Folder());
  form.FormCreate();
  // EveryButton is the full list to be measured: every entry, then More..., then Reboot, whatever
  // fits later.
  EXPECT_EQ(form.EveryButton(), (std::vector<TMenuButton>{{"Command line", "X:\\windows\\system32\\cmd.exe", 0},
                                                          {"One", Folder() + "Tools\\one.exe", 1},
                                                          {"two.exe", Folder() + "Tools\\two.exe", 2},
                                                          {"More...", "", kMoreTag},
                                                          {"Reboot", "", kRebootTag}}));
}

TEST_F(MenuProgram, ARoomyBarKeepsEveryEntryAndNeedsNoMore) {
  WriteMenu(kFiveEntries);
  TformApplications form(host_, Folder());
  form.FormCreate();
  // 5×250+87 = 1337 fits in 1920, so every entry keeps its natural width, no More width is
  // returned, and there are six widths for seven measured buttons.
  EXPECT_EQ(form.ArrangeBar(kFiveMeasured, 1920), (std::vector<int>{250, 250, 250, 250, 250, 87}));
  EXPECT_EQ(form.Buttons().size(), 6u);
  EXPECT_EQ(form.Buttons().back(), (TMenuButton{"Reboot", "", kRebootTag}));
  EXPECT_TRUE(form.MoreItems().empty());
  // With nothing behind More, clicking it shows no menu at all.
  form.MoreButtonClick();
  EXPECT_TRUE(host_.events.empty());
}

TEST_F(MenuProgram, ACrowdedBarLeavesTheLaterEntriesToMore) {
  WriteMenu(kFiveEntries);
  TformApplications form(host_, Folder());
  form.FormCreate();
  // Traced: 500−87−87 = 326, and 326/2 = 163 for each of the first two entries. The later entries
  // move behind More, keeping their original tags 2 to 4.
  EXPECT_EQ(form.ArrangeBar(kFiveMeasured, kBarForTwo), (std::vector<int>{163, 163, 87, 87}));
  EXPECT_EQ(form.Buttons(), (std::vector<TMenuButton>{{"One", Folder() + "one.exe", 0},
                                                      {"Two", Folder() + "two.exe", 1},
                                                      {"More...", "", kMoreTag},
                                                      {"Reboot", "", kRebootTag}}));
  EXPECT_EQ(form.MoreItems(), (std::vector<TMenuButton>{{"Three", Folder() + "three.exe", 2},
                                                        {"Four", Folder() + "Tools\\four.exe", 3},
                                                        {"Five", Folder() + "five.exe", 4}}));
}

TEST_F(MenuProgram, ChoosingFromMoreStartsTheProgramAsItsButtonWould) {
  WriteMenu(kFiveEntries);
  TformApplications form(host_, Folder());
  form.FormCreate();
  form.ArrangeBar(kFiveMeasured, kBarForTwo);
  // Index 1 of the More items is Four, whose tag is 3. Clicking button tag 3 directly must open
  // the same program, so both paths yield identical events.
  host_.choice = 1;
  form.MoreButtonClick();
  form.ApplicationButtonClick(3);
  std::string four = "open " + Folder() + "Tools\\four.exe";
  EXPECT_EQ(host_.events, (std::vector<std::string>{"menu Three|Four|Five", four, four}));
}

TEST_F(MenuProgram, DismissingMoreStartsNothing) {
  WriteMenu(kFiveEntries);
  TformApplications form(host_, Folder());
  form.FormCreate();
  form.ArrangeBar(kFiveMeasured, kBarForTwo);
  // With choice unset the menu is shown but nothing opens.
  form.MoreButtonClick();
  EXPECT_EQ(host_.events, (std::vector<std::string>{"menu Three|Four|Five"}));
}

// A layout made for a longer menu must not outlive it: the bar would name entries that are gone.
TEST_F(MenuProgram, ReloadingTheMenuGivesEveryEntryItsButtonAgain) {
  WriteMenu(kFiveEntries);
  TformApplications form(host_, Folder());
  form.FormCreate();
  form.ArrangeBar(kFiveMeasured, 1920);
  WriteMenu(kThreeEntries);
  // Reloading must discard the five-entry layout: three entries plus Reboot make four buttons, and
  // nothing is left behind More.
  form.LoadMenu();
  EXPECT_EQ(form.Buttons().size(), 4u);
  EXPECT_TRUE(form.MoreItems().empty());
}

TEST_F(MenuProgram, MeasurementsThatMissAButtonAreRefused) {
  WriteMenu(kFiveEntries);
  TformApplications form(host_, Folder());
  form.FormCreate();
  // Six widths for seven measured buttons is rejected with invalid_argument, and the buttons keep
  // their earlier unarranged state of five entries plus Reboot.
  EXPECT_THROW(form.ArrangeBar({250, 250, 250, 250, 250, 87}, kBarForTwo), std::invalid_argument);
  EXPECT_EQ(form.Buttons().size(), 6u);
}

TEST(ExtractFilePath, KeepsTheFolderWithItsSeparator) {
  EXPECT_EQ(text_rules::ExtractFilePath("X:\\Apps\\Applications.exe"), "X:\\Apps\\");
  // The drive colon counts as a separator, so "X:" is kept as the folder.
  EXPECT_EQ(text_rules::ExtractFilePath("X:Applications.exe"), "X:");
  EXPECT_EQ(text_rules::ExtractFilePath("Applications.exe"), "");
}

// natural lists each button's width with Reboot last; expected is the width each must get on a bar
// of width bar.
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

// Exact layouts on small bars; natural widths of "More..." and Reboot as the tool bar gives them.
struct LayoutCase {
  const char* name;
  std::vector<int> entries;
  int bar;
  TBarLayout expected;
};

class BarLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BarLayout, GivesButtonsToTheEntriesThatFitReadably) {
  // Every case measures More... and Reboot at 87; expected is the count of entries kept on the bar
  // and every width, with More present only when some entry is left off.
  EXPECT_EQ(LayOutBar({GetParam().entries, 87, 87}, GetParam().bar), GetParam().expected);
}

// The worked numbers below depend on this minimum, so changing it means reworking every case.
static_assert(kMinimumReadableWidth == 120, "the cases below are worked out for a minimum of 120 pixels");

// Traced cases: 447−87 = 360 gives three entries 120 each without More. 446 would give 119, so
// More is added and 446−174 = 272 gives two entries 136 each. With {60,300,60,60} at 387, 387−87 =
// 300, and after three short captions 120 remains for the long one.
const LayoutCase kLayoutCases[] = {
    {"NoEntriesLeaveRebootAlone", {}, 1024, {0, {87}}},
    {"RoomToSpareKeepsNaturalWidths", {100, 78, 60}, 1024, {3, {100, 78, 60, 87}}},
    {"WidestNarrowedWhileStillReadable", {300, 80, 300}, 500, {3, {166, 80, 166, 87}}},
    {"NarrowedToExactlyTheMinimumKeepsEveryEntry", {300, 300, 300}, 447, {3, {120, 120, 120, 87}}},
    {"OnePixelLessSendsEntriesBehindMore", {300, 300, 300}, 446, {2, {136, 136, 87, 87}}},
    {"ShortCaptionsCountAtTheirOwnWidth", {60, 300, 60, 60}, 387, {4, {60, 120, 60, 60, 87}}},
    {"FileOrderStaysWhenALaterEntryWouldFit", {300, 300, 300, 40}, 400, {1, {226, 87, 87}}},
    {"NoEntryFitsLeavesMoreAndReboot", {300}, 200, {0, {87, 87}}},
    {"BarNarrowerThanRebootGivesItTheBar", {300}, 50, {0, {1, 50}}},
};

INSTANTIATE_TEST_SUITE_P(Bar, BarLayout, ::testing::ValuesIn(kLayoutCases), qbcd_test::CaseName());

// Screens and menus of every size: long captions (250 pixels) and short ones (82), "More..." and
// Reboot 87 pixels each, as the x86_64 program draws them under Wine.
struct ScaleCase {
  // entries copies of one caption width on a bar of width bar, and how many of them must stay on
  // it.
  const char* name;
  size_t entries;
  int captionWidth;
  int bar;
  size_t expectedOnBar;
};

class BarAtScale : public ::testing::TestWithParam<ScaleCase> {
 protected:
  static constexpr int kMore = 87;
  static constexpr int kReboot = 87;
};

TEST_P(BarAtScale, KeepsCaptionsReadableAndRebootWholeOnScreen) {
  const ScaleCase& c = GetParam();
  // Every entry has the same caption width, so the expected counts follow from division. For
  // example, 1024−174 = 850, and 850/120 gives 7 long entries while 850/82 gives 10 short ones.
  TBarLayout layout = LayOutBar({std::vector<int>(c.entries, c.captionWidth), kMore, kReboot}, c.bar);
  ASSERT_EQ(layout.EntriesOnBar, c.expectedOnBar);
  bool more = c.expectedOnBar < c.entries;
  ASSERT_EQ(layout.Widths.size(), c.expectedOnBar + (more ? 2 : 1));
  for (size_t i = 0; i < layout.EntriesOnBar; ++i) {
    // Captions narrower than the minimum, such as 82, are never widened or narrowed, and no entry
    // is ever widened past its caption.
    EXPECT_GE(layout.Widths[i], std::min(c.captionWidth, kMinimumReadableWidth)) << "entry " << i;
    EXPECT_LE(layout.Widths[i], c.captionWidth) << "entry " << i;
  }
  if (more) {
    EXPECT_EQ(layout.Widths[layout.Widths.size() - 2], kMore);
  }
  // The sum of all widths before Reboot is its left edge, and Reboot must end within the bar to be
  // fully on screen.
  int rebootLeft = std::accumulate(layout.Widths.begin(), layout.Widths.end() - 1, 0);
  EXPECT_EQ(layout.Widths.back(), kReboot);
  EXPECT_GE(rebootLeft, 0);
  EXPECT_LE(rebootLeft + kReboot, c.bar);
}

// Nine long captions on 1920: 1920−87 = 1833, so each of the nine gets 203, narrowed but still
// above 120, and no More is needed. 1920−174 = 1746 holds 21 short captions of 82.
const ScaleCase kScaleCases[] = {
    {"Three_Short_1024", 3, 82, 1024, 3},
    {"Nine_Long_1920_NarrowedButReadable", 9, 250, 1920, 9},
    {"Thirteen_Short_1024", 13, 82, 1024, 10},
    {"Thirteen_Long_1024", 13, 250, 1024, 7},
    {"Thirteen_Long_640", 13, 250, 640, 3},
    {"FortyTwo_Long_1024", 42, 250, 1024, 7},
    {"FortyTwo_Short_800", 42, 82, 800, 7},
    {"Thousand_Long_1024", 1000, 250, 1024, 7},
    {"Thousand_Long_640", 1000, 250, 640, 3},
    {"TwelveHundred_Short_1920", 1200, 82, 1920, 21},
    {"FiftyThousand_Long_1024", 50000, 250, 1024, 7},
};

INSTANTIATE_TEST_SUITE_P(Screens, BarAtScale, ::testing::ValuesIn(kScaleCases), qbcd_test::CaseName());

TEST(NarrowedHint, NamesTheCaptionBeforeThePath) {
  // An empty path leaves only the caption, with no parentheses.
  EXPECT_EQ(NarrowedHint({"My Tool", "X:\\Apps\\Tool\\tool.exe", 0}), "My Tool (X:\\Apps\\Tool\\tool.exe)");
  EXPECT_EQ(NarrowedHint({"Reboot", "", kRebootTag}), "Reboot");
}

// --- Windows PE's preparation and the ready line ---------------------------------------------

constexpr char kWpeinitRun[] = "X:\\Windows\\System32\\wpeinit.exe [] 300 s";

std::string DrvloadRun(const std::string& inf) {
  // Matches RecordingHost's run record: drvload's path, the .inf path in quotes as its argument,
  // and a 60-second limit.
  return "X:\\Windows\\System32\\drvload.exe [\"" + inf + "\"] 60 s";
}

TEST_F(MenuProgram, PreparationRunsWpeinitThenDrvloadForEveryInfFileInOrder) {
  WriteMenu(kThreeEntries);
  host_.windowsFiles = {kWpeinitPath, kDrvloadPath};
  // Only names ending in .inf, in any case, are loaded; readme.txt and a file named just "inf" are
  // skipped. They run in sorted order a, net\\B.INF, sub\\c.inf, not the order listed.
  host_.driverFolderFiles = {"X:\\Drivers\\sub\\c.inf", "X:\\Drivers\\readme.txt", "X:\\Drivers\\net\\B.INF",
                             "X:\\Drivers\\a.inf", "X:\\Drivers\\inf"};
  // Every drvload run reports exit code 2; wpeinit is unlisted and so ends with 0.
  host_.runEnds[kDrvloadPath] = {TProgramRun::EEnd::Ended, 2};
  TformApplications form(host_, Folder());
  form.FormCreate();
  EXPECT_EQ(host_.runs,
            (std::vector<std::string>{kWpeinitRun, DrvloadRun("X:\\Drivers\\a.inf"),
                                      DrvloadRun("X:\\Drivers\\net\\B.INF"), DrvloadRun("X:\\Drivers\\sub\\c.inf")}));
  const std::string expected =
      "QuarnyBootCD menu: wpeinit ended with exit code 0\r\n"
      "QuarnyBootCD menu: drvload X:\\Drivers\\a.inf ended with exit code 2\r\n"
      "QuarnyBootCD menu: drvload X:\\Drivers\\net\\B.INF ended with exit code 2\r\n"
      "QuarnyBootCD menu: drvload X:\\Drivers\\sub\\c.inf ended with exit code 2\r\n";
  EXPECT_EQ(host_.serial, expected);
  // Each report line goes both to the serial port and, as the same text, to the log file.
  EXPECT_EQ(host_.appended, (std::map<std::string, std::string>{{"X:\\QuarnyBootCD.log", expected}}));
  EXPECT_EQ(form.Entries().size(), 3u) << "the menu still loads after the preparation";
  // Preparation runs through RunAndWait, so it opens no program and shows no message.
  EXPECT_TRUE(host_.events.empty());
}

struct PreparationCase {
  const char* name;
  std::set<std::string> Programs;
  std::vector<std::string> Drivers;
  std::map<std::string, TProgramRun> Ends;
  std::vector<std::string> Runs;
  const char* Lines;
};

class Preparation : public MenuProgram, public ::testing::WithParamInterface<PreparationCase> {};

// Whatever fails, every step gets its line and the menu comes up.
TEST_P(Preparation, SkipsOrReportsAndGoesOn) {
  // Programs, Drivers and Ends are fed to the host; Runs and Lines are what must be run and
  // reported.
  const PreparationCase& c = GetParam();
  WriteMenu(kThreeEntries);
  host_.windowsFiles = c.Programs;
  host_.driverFolderFiles = c.Drivers;
  host_.runEnds = c.Ends;
  TformApplications form(host_, Folder());
  form.FormCreate();
  EXPECT_EQ(host_.runs, c.Runs);
  EXPECT_EQ(host_.serial, c.Lines);
  EXPECT_EQ(host_.appended["X:\\QuarnyBootCD.log"], c.Lines);
  EXPECT_EQ(form.Entries().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Preparation,
    ::testing::Values(
        PreparationCase{"NothingThere",
                        {},
                        {},
                        {},
                        {},
                        "QuarnyBootCD menu: wpeinit skipped, X:\\Windows\\System32\\wpeinit.exe is missing\r\n"
                        "QuarnyBootCD menu: drvload skipped, no .inf file under X:\\Drivers\\\r\n"},
        PreparationCase{"DriversWithoutDrvload",
                        {kWpeinitPath},
                        {"X:\\Drivers\\a.inf", "X:\\Drivers\\b.inf"},
                        {},
                        {kWpeinitRun},
                        "QuarnyBootCD menu: wpeinit ended with exit code 0\r\n"
                        "QuarnyBootCD menu: drvload skipped, X:\\Windows\\System32\\drvload.exe is missing (2 .inf "
                        "files not loaded)\r\n"},
        PreparationCase{
            "WpeinitHangsAndDrvloadCannotStart",
            {kWpeinitPath, kDrvloadPath},
            {"X:\\Drivers\\a.inf", "X:\\Drivers\\b.inf"},
            {{kWpeinitPath, {TProgramRun::EEnd::TimedOut, 0}}, {kDrvloadPath, {TProgramRun::EEnd::NotStarted, 0}}},
            {kWpeinitRun, DrvloadRun("X:\\Drivers\\a.inf"), DrvloadRun("X:\\Drivers\\b.inf")},
            "QuarnyBootCD menu: wpeinit did not end within 300 s, going on\r\n"
            "QuarnyBootCD menu: drvload X:\\Drivers\\a.inf could not be started\r\n"
            "QuarnyBootCD menu: drvload X:\\Drivers\\b.inf could not be started\r\n"}),
    qbcd_test::CaseName());

struct ReadyCase {
  const char* name;
  std::optional<uint32_t> FirmwareType;
  bool UefiVariables;
  std::optional<std::string> BuildIdFile;
  const char* Line;
};

class ReadyLine : public MenuProgram, public ::testing::WithParamInterface<ReadyCase> {};

TEST_P(ReadyLine, NamesEntriesFirmwareAndBuildOnTheSerialPortAndInTheLog) {
  const ReadyCase& c = GetParam();
  WriteMenu(kThreeEntries);
  // The build id is read from build-id.txt in the menu folder; with no BuildIdFile, no file is
  // written.
  if (c.BuildIdFile) std::ofstream(folder_ / "build-id.txt", std::ios::binary) << *c.BuildIdFile;
  host_.firmwareType = c.FirmwareType;
  host_.uefiVariables = c.UefiVariables;
  TformApplications form(host_, Folder());
  form.FormCreate();
  // Keeps only what FormCreate wrote, so exactly one line added by FormShow is checked.
  std::string prepared = host_.serial;
  form.FormShow();
  EXPECT_EQ(host_.serial, prepared + c.Line + "\r\n");
  // The log must hold the same text as the serial port, preparation lines included.
  EXPECT_EQ(host_.appended["X:\\QuarnyBootCD.log"], host_.serial);
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, ReadyLine,
    ::testing::Values(
        ReadyCase{"PeSaysBios", 1u, true, "20261213-0705 amd64\r\n",
                  "QuarnyBootCD menu ready: 3 entries, BIOS, 20261213-0705 amd64"},
        ReadyCase{"PeSaysUefi", 2u, false, "id7", "QuarnyBootCD menu ready: 3 entries, UEFI, id7"},
        ReadyCase{"NoValueButUefiVariables", std::nullopt, true, "  id7  \r\nsecond line\r\n",
                  "QuarnyBootCD menu ready: 3 entries, UEFI, id7"},
        ReadyCase{"NoValueNoUefiVariables", std::nullopt, false, "id7",
                  "QuarnyBootCD menu ready: 3 entries, BIOS, id7"},
        ReadyCase{"UnknownValueAsksTheFirmware", 3u, true, "id7", "QuarnyBootCD menu ready: 3 entries, UEFI, id7"},
        ReadyCase{"NoBuildIdFile", 1u, false, std::nullopt, "QuarnyBootCD menu ready: 3 entries, BIOS, unknown"},
        ReadyCase{"EmptyBuildIdFile", 1u, false, "\r\n", "QuarnyBootCD menu ready: 3 entries, BIOS, unknown"}),
    qbcd_test::CaseName());

TEST_F(MenuProgram, ReadyLineCountsEveryEntryWhetherOnTheBarOrBehindMore) {
  WriteMenu(kFiveEntries);
  host_.firmwareType = 1u;
  TformApplications form(host_, Folder());
  form.FormCreate();
  form.ArrangeBar(kFiveMeasured, kBarForTwo);
  // Fewer than seven buttons shows some entries went behind More, yet the ready line still counts
  // all five.
  ASSERT_LT(form.Buttons().size(), 7u);
  EXPECT_EQ(form.ReadyLine(), "QuarnyBootCD menu ready: 5 entries, BIOS, unknown");
}

}  // namespace
}  // namespace menu
