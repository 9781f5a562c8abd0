// The start-up build against machines made like `qbcd-machine init` makes them.
#include "creator/paths/placeholders.h"

#include <gtest/gtest.h>

#include <fstream>

#include "creator/paths/path_variants.h"
#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

using qbcd::PathVariants;
using qbcd::SolvePath;

// Looks the name up in the variant table and returns a copy of its list, or an empty vector when
// the table has no entry, so one comparison with an expected list also covers a missing name.
std::vector<std::string> VariantsOf(const std::string& name) {
  const auto* entry = PathVariants().Find(name);
  return entry ? entry->Values : std::vector<std::string>{};
}

// Reads the default value of that class key from the temporary machine's registry; when the read
// fails the returned name stays empty, which is why the test that uses it asserts first that it is
// not empty.
std::string ControlPanelName() {
  std::string name;
  ::RegReadString(platform::kHkeyLocalMachine, "\\Software\\Classes\\CLSID\\{21EC2020-3AEA-1069-A2DD-08002B30309D}\\",
                  "", name, 32);
  return name;
}

// One machine layout per instantiation: name becomes the test-case name, bits picks the temporary
// machine, and the last two fields hold what the path tables must give on that machine.
struct MachineCase {
  const char* name;
  int bits;
  std::vector<std::string> programFilesVariants;
  std::string solvedKitFolder;
};

class StartUpBuild : public ::testing::TestWithParam<MachineCase> {
 protected:
  // machine_ is built in the initializer list before the body runs, so BuildPathTables reads the
  // fresh machine. Tests that change the registry afterwards must call BuildPathTables again to
  // see the change.
  StartUpBuild() : machine_(GetParam().bits) { qbcd::BuildPathTables(); }
  qbcd_test::TempMachine machine_;
};

// A single solve and the variant list can differ. On the 64-bit machine SolvePath gives the x86
// folder, while the variants list both folders in order. SolvePathVariants appends the rest of the
// path to each variant in that same order.
TEST_P(StartUpBuild, ProgramFilesFollowsTheViews) {
  EXPECT_EQ(SolvePath("<$PROGRAMFILES>\\Windows AIK\\"), GetParam().solvedKitFolder);
  EXPECT_EQ(VariantsOf("<$PROGRAMFILES>"), GetParam().programFilesVariants);
  std::vector<std::string> results;
  qbcd::SolvePathVariants("<$PROGRAMFILES>\\App", results);
  std::vector<std::string> expected;
  for (const auto& folder : GetParam().programFilesVariants) expected.push_back(folder + "\\App");
  EXPECT_EQ(results, expected);
}

TEST_P(StartUpBuild, WindowsFoldersAndDerivedValues) {
  EXPECT_EQ(SolvePath("<$SYSDRIVE>"), "C:");
  EXPECT_EQ(SolvePath("<$WINDIR>"), "C:\\Windows");
  EXPECT_EQ(SolvePath("<$TEMP>"), "C:\\Windows\\Temp");
  // The expected folder is the Windows folder joined with whatever name the registry holds, so the
  // test follows the machine instead of a fixed text.
  const std::string name = ControlPanelName();
  ASSERT_FALSE(name.empty()) << "the machine holds the Control Panel's name";
  EXPECT_EQ(SolvePath("<$SYSCPLDIR>"), "C:\\Windows\\" + name);
  EXPECT_EQ(SolvePath("<$PROFILE>"), "C:\\Users\\Tester");
  EXPECT_EQ(SolvePath("<$PROFILES>"), "C:\\Users");
}

// A folder with no answer solves to the empty string, so only the suffix remains, as "\App" shows.
// Its variant list still holds the empty answer first and the fallback folder second. After the
// Local Settings value is written and the tables are rebuilt, only the second variant changes.
TEST_P(StartUpBuild, FoldersWithoutAShellAnswerSolveEmptyButKeepTheirVariant) {
  EXPECT_EQ(SolvePath("<$CONTROLS>"), "");
  EXPECT_EQ(VariantsOf("<$CONTROLS>"), (std::vector<std::string>{"", "C:\\Windows\\" + ControlPanelName()}));
  ASSERT_TRUE(::RegWriteString(platform::kHkeyCurrentUser,
                               "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                               "Local Settings", "C:\\Users\\Tester\\Local Settings", 32));
  qbcd::BuildPathTables();
  EXPECT_EQ(SolvePath("<$LOCALSETTINGS>\\App"), "\\App");
  EXPECT_EQ(VariantsOf("<$LOCALSETTINGS>"), (std::vector<std::string>{"", "C:\\Users\\Tester\\Local Settings"}));
}

// Names match only as written in upper case. A lower-case or unknown name stays in the text
// unchanged. After a "<regexpr>" marker the solved folder is escaped, so "C:\Windows" comes out
// with each backslash doubled. Text before the marker is kept as it is.
TEST_P(StartUpBuild, LetterCaseUnknownNamesAndRegExpr) {
  const std::string programFiles = SolvePath("<$PROGRAMFILES>");
  EXPECT_EQ(SolvePath("<$programfiles>\\x"), "<$programfiles>\\x");
  EXPECT_EQ(SolvePath("<$PROGRAMFILES>;<$programfiles>"), programFiles + ";" + programFiles);
  EXPECT_EQ(SolvePath("<$NOSUCH>\\x"), "<$NOSUCH>\\x");
  EXPECT_EQ(SolvePath("<regexpr><$PROGRAMFILES>\\app"), "<regexpr>" + qbcd::EscapeRegExpr(programFiles) + "\\app");
  EXPECT_EQ(SolvePath("x=<regexpr><$WINDIR>"), "x=<regexpr>C:\\\\Windows");
}

// The user PATH solves to its first entry with the trailing backslash dropped, so
// "C:\Tools\;D:\Bin" gives "C:\Tools". A PATH stored as a DWORD defines no placeholder at all, and
// the name stays unsolved.
TEST_P(StartUpBuild, UserPathTakesItsFirstFolder) {
  EXPECT_EQ(SolvePath("<$PATH>"), "C:\\Users\\Tester\\AppData\\Local\\Programs");
  ASSERT_TRUE(::RegWriteString(platform::kHkeyCurrentUser, "\\Environment", "PATH", "C:\\Tools\\;D:\\Bin", 32));
  qbcd::BuildPathTables();
  EXPECT_EQ(SolvePath("<$PATH>"), "C:\\Tools");
  ASSERT_TRUE(::RegWriteDWORD(platform::kHkeyCurrentUser, "\\Environment", "PATH", 1, 32));
  qbcd::BuildPathTables();
  EXPECT_EQ(SolvePath("<$PATH>"), "<$PATH>") << "a user PATH that is no text gives no entry";
}

INSTANTIATE_TEST_SUITE_P(
    Machines, StartUpBuild,
    ::testing::Values(MachineCase{"Machine32", 32, {"C:\\Program Files"}, "C:\\Program Files\\Windows AIK\\"},
                      MachineCase{"Machine64",
                                  64,
                                  {"C:\\Program Files", "C:\\Program Files (x86)"},
                                  "C:\\Program Files (x86)\\Windows AIK\\"}),
    qbcd_test::CaseName());

}  // namespace
