// Where a program finds its data and helper programs: beside itself in a build tree, in
// share/quarnybootcd and libexec/quarnybootcd when installed, each looked up on its own.
#include "platform/program_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/processes.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using platform::ECompanions;

enum class EExpected { ProgramFolder, InstalledFolder };

struct LayoutCase {
  const char* name;
  std::vector<ECompanions> installedFolders;  // created as folders below PREFIX
  std::vector<ECompanions> installedFiles;    // created as plain files where the folders would be
  ECompanions asked;
  EExpected expected;
};

// Relative to PREFIX/bin, as the build configured the installation.
fs::path InstalledRelative(ECompanions kind) {
  return kind == ECompanions::Data ? QBCD_DATA_FROM_BINDIR : QBCD_HELPERS_FROM_BINDIR;
}

class CompanionLayout : public ::testing::TestWithParam<LayoutCase> {
 protected:
  void SetUp() override { fs::create_directories(bin_); }
  void TearDown() override { fs::remove_all(prefix_); }

  fs::path Installed(ECompanions kind) const { return (bin_ / InstalledRelative(kind)).lexically_normal(); }

  const fs::path prefix_ = qbcd_test::MakeTempFolder("qbcd-layout");
  const fs::path bin_ = prefix_ / "bin";
};

TEST_P(CompanionLayout, FindsTheFolder) {
  const LayoutCase& c = GetParam();
  for (const ECompanions kind : c.installedFolders) fs::create_directories(Installed(kind));
  for (const ECompanions kind : c.installedFiles) {
    fs::create_directories(Installed(kind).parent_path());
    std::ofstream(Installed(kind)) << "not a folder";
  }
  const fs::path expected = c.expected == EExpected::ProgramFolder ? bin_ : Installed(c.asked);
  EXPECT_EQ(platform::CompanionFolderOf(bin_, c.asked), expected);
}

const LayoutCase kLayoutCases[] = {
    {"BuildTreeDataBesideTheProgram", {}, {}, ECompanions::Data, EExpected::ProgramFolder},
    {"BuildTreeHelpersBesideTheProgram", {}, {}, ECompanions::Helpers, EExpected::ProgramFolder},
    {"InstalledDataInShare", {ECompanions::Data}, {}, ECompanions::Data, EExpected::InstalledFolder},
    {"InstalledHelpersInLibexec", {ECompanions::Helpers}, {}, ECompanions::Helpers, EExpected::InstalledFolder},
    {"HelpersNotInstalledStayBesideTheProgram",
     {ECompanions::Data},
     {},
     ECompanions::Helpers,
     EExpected::ProgramFolder},
    {"DataNotInstalledStaysBesideTheProgram", {ECompanions::Helpers}, {}, ECompanions::Data, EExpected::ProgramFolder},
    {"AFileWhereTheDataFolderWouldBeIsNoInstallation",
     {},
     {ECompanions::Data},
     ECompanions::Data,
     EExpected::ProgramFolder},
};
INSTANTIATE_TEST_SUITE_P(Layouts, CompanionLayout, ::testing::ValuesIn(kLayoutCases), qbcd_test::CaseName());

// The folders are told apart from the installed ones by what lies there, not by where the prefix is.
TEST(CompanionLayoutMoved, AnInstalledTreeMovedElsewhereStillFindsItsData) {
  const fs::path first = qbcd_test::MakeTempFolder("qbcd-layout");
  fs::create_directories(first / "bin");
  fs::create_directories((first / "bin" / InstalledRelative(ECompanions::Data)).lexically_normal());
  const fs::path moved = fs::path(qbcd_test::MakeTempFolder("qbcd-layout")) / "elsewhere";
  fs::rename(first, moved);
  EXPECT_EQ(platform::CompanionFolderOf(moved / "bin", ECompanions::Data),
            (moved / "bin" / InstalledRelative(ECompanions::Data)).lexically_normal());
  fs::remove_all(moved.parent_path());
}

// The test program runs in the build tree: its companions are its own folder, in the Windows form the
// creator has always been given.
TEST(OwnCompanionFolder, InTheBuildTreeIsTheProgramsOwnFolder) {
  qbcd_test::TempMachine machine;
  for (const ECompanions kind : {ECompanions::Data, ECompanions::Helpers}) {
    EXPECT_EQ(platform::OwnCompanionWindowsFolder(kind), platform::OwnProgramFolder());
    EXPECT_EQ(platform::OwnCompanionFolder(kind), fs::path(qbcd_test::BinDir()));
  }
}

}  // namespace
