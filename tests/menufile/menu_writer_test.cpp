// The menu file writer: the exact text it composes from the staged executables and the plugins'
// menu entries, and the file it leaves in the staging folder.
#include "shared/menufile/menu_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/exception.h"
#include "shared/menufile/menu_reader.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace menufile {
namespace {

using Lines = std::vector<std::string>;

// Every composed menu begins with this block unless a staged cmd.exe gives its own title.
constexpr char kCommandPromptBlock[] = "[cmd.exe]\r\nTitle=Command line\r\n\r\n";

// This builds one section as the writer saves it: header, Title line and a blank line, all ended
// with CRLF.
std::string Block(const std::string& section, const std::string& title) {
  return "[" + section + "]\r\nTitle=" + title + "\r\n\r\n";
}

// "found" holds the staged executables relative to the staging folder in search order; "plugins"
// holds each plugin's "name=title" lines.
struct ComposeCase {
  const char* name;
  Lines found;
  std::vector<Lines> plugins;
  std::string expected;
};

class Compose : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(Compose, GivesTheExactText) {
  EXPECT_EQ(ComposeMenu(GetParam().found, GetParam().plugins).SaveToText(), GetParam().expected);
}

// Sections follow the order of "found", whatever the plugin order. A name matches when it is a
// suffix of the path ignoring letter case, and not only at a backslash: "tool.exe" matches
// "MYTOOL.EXE", "Sub\\Tool.exe" skips "App\\Tool.exe", and an empty name matches every path. The
// last matching line sets the title while the place stays by "found". The title is everything
// after the first "=", and a line without "=" matches nothing. A staged cmd.exe retitles the
// leading section instead of adding a second one.
const ComposeCase kComposeCases[] = {
    {"NothingStagedGivesTheCommandPromptAlone", {}, {}, kCommandPromptBlock},
    {"NoMatchingEntryGivesTheCommandPromptAlone",
     {"Applications.exe", "Tool\\tool.exe"},
     {{"other.exe=Other"}},
     kCommandPromptBlock},
    {"SectionsFollowTheSearchOrderNotThePluginOrder",
     {"Applications.exe", "Beta\\b.exe", "Alpha\\a.exe", "Alpha\\Deep\\c.exe"},
     {{"a.exe=Alpha", "c.exe=Gamma"}, {"b.exe=Beta"}},
     std::string(kCommandPromptBlock) + Block("Beta\\b.exe", "Beta") + Block("Alpha\\a.exe", "Alpha") +
         Block("Alpha\\Deep\\c.exe", "Gamma")},
    {"SuffixMatchIgnoresLetterCase",
     {"Tools\\MYTOOL.EXE"},
     {{"tool.exe=Tool"}},
     std::string(kCommandPromptBlock) + Block("Tools\\MYTOOL.EXE", "Tool")},
    {"SuffixMatchFoldsLatin1Letters",
     {"\xC4pfel\\\xC4PFEL.EXE"},
     {{"\xE4pfel.exe=Apfel"}},
     std::string(kCommandPromptBlock) + Block("\xC4pfel\\\xC4PFEL.EXE", "Apfel")},
    {"NameWithFolderMatchesOnlyInsideSuchFolder",
     {"App\\Tool.exe", "App\\Sub\\tool.exe"},
     {{"Sub\\Tool.exe=Sub tool"}},
     std::string(kCommandPromptBlock) + Block("App\\Sub\\tool.exe", "Sub tool")},
    {"LastMatchWinsAndKeepsTheFirstPlace",
     {"a.exe", "b.exe"},
     {{"a.exe=First", "b.exe=Bee"}, {"a.exe=Second"}, {"A.EXE=Third"}},
     std::string(kCommandPromptBlock) + Block("a.exe", "Third") + Block("b.exe", "Bee")},
    {"LaterLineOfOnePluginWins",
     {"a.exe"},
     {{"a.exe=First", "a.exe=Second"}},
     std::string(kCommandPromptBlock) + Block("a.exe", "Second")},
    {"EmptyNameMatchesEveryExecutable",
     {"Applications.exe", "x\\y.exe"},
     {{"=Everything"}},
     std::string(kCommandPromptBlock) + Block("Applications.exe", "Everything") + Block("x\\y.exe", "Everything")},
    {"TitleKeepsItsOwnEquals",
     {"a.exe"},
     {{"a.exe=A = B"}},
     std::string(kCommandPromptBlock) + Block("a.exe", "A = B")},
    {"LineWithoutEqualsNamesNothing", {"a.exe"}, {{"a.exe"}}, kCommandPromptBlock},
    {"StagedCommandPromptRetitlesTheFirstSection", {"cmd.exe"}, {{"cmd.exe=Shell"}}, Block("cmd.exe", "Shell")},
};

INSTANTIATE_TEST_SUITE_P(MenuFile, Compose, ::testing::ValuesIn(kComposeCases), qbcd_test::CaseName());

// Applications.exe gets no section because no plugin names it. On reading back with no file
// existing, cmd.exe is redirected to the system folder and the tool's path is joined onto
// "X:\\Apps\\".
TEST(ComposeThenRead, TheReaderSeesWhatTheWriterMeant) {
  TMemIniFile written = ComposeMenu({"Applications.exe", "Tool\\tool.exe"}, {{"tool.exe=My Tool"}});
  TMemIniFile read;
  read.LoadFromText(written.SaveToText());
  auto nothingExists = [](const std::string&) { return false; };
  EXPECT_EQ(ReadMenuEntries(read, "X:\\Apps\\", nothingExists),
            (std::vector<TMenuEntry>{{"Command line", "X:\\windows\\system32\\cmd.exe"},
                                     {"My Tool", "X:\\Apps\\Tool\\tool.exe"}}));
}

// The staging folder of a fresh machine, as the kit names it.
class StagingFolder : public ::testing::Test {
 protected:
  static constexpr char kApps[] = "C:\\QuarnyBootCD\\Apps\\";

  // If the file is missing, the stream reads nothing and this returns an empty string, which fails
  // the comparisons below instead of throwing.
  std::string MenuFileBytes() const {
    std::ifstream in(machine_.Native(std::string(kApps) + kMenuFileName), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  qbcd_test::TempMachine machine_;
};

// Applications.exe is staged first, as it would be beside the menu file; the written file holds no
// section for it.
TEST_F(StagingFolder, WritesTheFileBesideTheMenuProgram) {
  machine_.WriteFile(std::string(kApps) + "Applications.exe");
  WriteMenuFile(kApps, {"Applications.exe", "Tool\\tool.exe"}, {{"tool.exe=Tool"}});
  EXPECT_EQ(MenuFileBytes(), std::string(kCommandPromptBlock) + Block("Tool\\tool.exe", "Tool"));
}

// The earlier file is replaced outright, and none of its sections survive.
TEST_F(StagingFolder, ReplacesTheFileOfAnEarlierRun) {
  machine_.WriteFile(std::string(kApps) + kMenuFileName, "[Old\\old.exe]\r\nTitle=Old\r\n\r\n");
  WriteMenuFile(kApps, {}, {});
  EXPECT_EQ(MenuFileBytes(), kCommandPromptBlock);
}

// A backslash is added before the file name, so the same file results as with the trailing
// separator.
TEST_F(StagingFolder, FolderWithoutTrailingBackslashStillGetsTheFileInside) {
  machine_.WriteFile(std::string(kApps) + "Applications.exe");
  WriteMenuFile("C:\\QuarnyBootCD\\Apps", {}, {});
  EXPECT_EQ(MenuFileBytes(), kCommandPromptBlock);
}

// FAIL runs only if nothing is thrown. The error must name the full path of the file it could not
// create.
TEST_F(StagingFolder, MissingFolderIsAFileCreationError) {
  try {
    WriteMenuFile("C:\\Nowhere\\Apps\\", {}, {});
    FAIL() << "no error for a folder that does not exist";
  } catch (const platform::EFCreateError& error) {
    EXPECT_NE(error.Message().find("C:\\Nowhere\\Apps\\Applications.ini"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace menufile
