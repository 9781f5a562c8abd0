// The menu file reader against real files in a temporary folder: the INI reading rules, titles,
// paths and the command prompt's redirection.
#include "shared/menufile/menu_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/case_names.h"

namespace menufile {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives std::nullopt rather than an empty string, which lets a
// missing menu file be told apart from an empty one. The file is read in binary so CR bytes reach
// the reader unchanged.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only a regular file counts, so a folder of the same name does not.
bool IsFile(const std::string& path) {
  return fs::is_regular_file(path);
}

// The file is written in binary so the test's CRLF and lone CR line ends land byte for byte.
void WriteWholeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh program folder; its path with a trailing separator plays the menu program's folder.
class MenuFolder : public ::testing::Test {
 protected:
  // The folder name joins the run's random seed with the test name, so each test, including each
  // parameterised case, gets its own folder. remove_all first clears anything a crashed earlier
  // run left there. programFolder_ ends in "/", so Beside and the "<P>" substitution simply append
  // names, matching what LoadMenu joins onto the folder string.
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("qbcd-menu-reader-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    programFolder_ = folder_.string() + "/";
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::vector<TMenuEntry> Load() const { return LoadMenu(programFolder_, ReadWholeFile, IsFile); }
  void WriteMenu(const std::string& text) const { WriteWholeFile(folder_ / kMenuFileName, text); }
  std::string Beside(const std::string& name) const { return programFolder_ + name; }

  fs::path folder_;
  std::string programFolder_;
};

TEST_F(MenuFolder, MissingFileGivesAnEmptyMenu) {
  EXPECT_TRUE(Load().empty());
}

// Without a cmd.exe in the program folder, the section "cmd.exe" is sent to the system folder on
// X:.
TEST_F(MenuFolder, CommandPromptIsRedirectedToTheSystemFolder) {
  WriteMenu("[cmd.exe]\r\nTitle=Command line\r\n\r\n");
  EXPECT_EQ(Load(), (std::vector<TMenuEntry>{{"Command line", "X:\\windows\\system32\\cmd.exe"}}));
}

// The file only has to exist; its "MZ" content is not examined for the redirection choice.
TEST_F(MenuFolder, CommandPromptBesideTheProgramIsUsed) {
  WriteMenu("[cmd.exe]\r\nTitle=Command line\r\n\r\n");
  WriteWholeFile(folder_ / "cmd.exe", "MZ");
  EXPECT_EQ(Load(), (std::vector<TMenuEntry>{{"Command line", Beside("cmd.exe")}}));
}

// Unlike cmd.exe, other sections are not checked for existence; their path is the folder joined
// with the section name.
TEST_F(MenuFolder, ProgramsThatDoNotExistStillGiveEntries) {
  WriteMenu("[Missing\\gone.exe]\r\nTitle=Gone\r\n");
  EXPECT_EQ(Load(), (std::vector<TMenuEntry>{{"Gone", Beside("Missing\\gone.exe")}}));
}

// One INI text and the entries it must give; "<P>" stands for the program folder.
struct ReadCase {
  const char* name;
  const char* text;
  std::vector<TMenuEntry> expected;
};

class ReadRules : public MenuFolder, public ::testing::WithParamInterface<ReadCase> {
 protected:
  // Only a leading "<P>" is replaced, since rfind at position 0 tests a prefix: "<P>a.exe" becomes
  // programFolder_ + "a.exe".
  std::vector<TMenuEntry> Expected() const {
    std::vector<TMenuEntry> entries = GetParam().expected;
    for (TMenuEntry& entry : entries) {
      if (entry.Path.rfind("<P>", 0) == 0) entry.Path = programFolder_ + entry.Path.substr(3);
    }
    return entries;
  }
};

TEST_P(ReadRules, GiveTheEntriesInFileOrder) {
  WriteMenu(GetParam().text);
  EXPECT_EQ(Load(), Expected());
}

// A title falls back to the text after the last backslash or colon ("D:disk.exe" gives
// "disk.exe"), though the path keeps the whole name. Only the exact spelling "cmd.exe" is
// redirected. A lone CR also ends a line, and a final line without any ending is still read.
// "[b.exe" is neither a header nor a key, so Title=A stays with a.exe.
const ReadCase kReadCases[] = {
    {"EmptyFile", "", {}},
    {"SectionsInFileOrder",
     "[cmd.exe]\r\nTitle=Command line\r\n\r\n[Zed\\z.exe]\r\nTitle=Zed\r\n\r\n[Alpha\\a.exe]\r\nTitle=Alpha\r\n\r\n",
     {{"Command line", "X:\\windows\\system32\\cmd.exe"}, {"Zed", "<P>Zed\\z.exe"}, {"Alpha", "<P>Alpha\\a.exe"}}},
    {"CommentsAndBlankLinesAreSkipped",
     "; [Hidden\\h.exe]\r\n\r\n   \r\n[a.exe]\r\n;Title=Commented\r\n\r\nTitle=Shown\r\n",
     {{"Shown", "<P>a.exe"}}},
    {"BlanksAroundLinesAndEqualsAreRemoved",
     "  [a.exe]  \r\n \t Title \t=  Tool  One \t\r\n",
     {{"Tool  One", "<P>a.exe"}}},
    {"LinesBeforeTheFirstSectionAreIgnored", "Title=Stray\r\ngarbage\r\n[a.exe]\r\n", {{"a.exe", "<P>a.exe"}}},
    {"SectionWithoutTitleTakesTheFileName",
     "[Tools\\Sub\\tool.exe]\r\nOther=x\r\n[D:disk.exe]\r\n",
     {{"tool.exe", "<P>Tools\\Sub\\tool.exe"}, {"disk.exe", "<P>D:disk.exe"}}},
    {"KeyNamesIgnoreLetterCase", "[a.exe]\r\nTITLE=Upper\r\n", {{"Upper", "<P>a.exe"}}},
    {"RepeatedSectionContinuesTheFirst",
     "[a.exe]\r\n[b.exe]\r\nTitle=B\r\n[A.EXE]\r\nTitle=A\r\n",
     {{"A", "<P>a.exe"}, {"B", "<P>b.exe"}}},
    {"FirstOfRepeatedKeysCounts", "[a.exe]\r\nTitle=First\r\nTitle=Second\r\n", {{"First", "<P>a.exe"}}},
    {"EmptyTitleIsKept", "[a.exe]\r\nTitle=\r\n", {{"", "<P>a.exe"}}},
    {"ValueKeepsLaterEquals", "[a.exe]\r\nTitle = x = y\r\n", {{"x = y", "<P>a.exe"}}},
    {"OtherLetterCaseOfCommandPromptIsNotRedirected", "[CMD.EXE]\r\nTitle=Shell\r\n", {{"Shell", "<P>CMD.EXE"}}},
    {"LineFeedAndCarriageReturnLineEnds", "[a.exe]\nTitle=A\n[b.exe]\rTitle=B", {{"A", "<P>a.exe"}, {"B", "<P>b.exe"}}},
    {"UnclosedBracketIsNotASection", "[a.exe]\r\n[b.exe\r\nTitle=A\r\n", {{"A", "<P>a.exe"}}},
};

INSTANTIATE_TEST_SUITE_P(MenuFile, ReadRules, ::testing::ValuesIn(kReadCases), qbcd_test::CaseName());

}  // namespace
}  // namespace menufile
