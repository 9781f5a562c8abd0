// The shipped plugin files against the sample applications that `qbcd-machine apps` installs: before
// it none is available, after it every one is, found where its own kind of detector looks, on a
// 32-bit and on a 64-bit machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

#include "creator/paths/placeholders.h"
#include "creator/plugins/application_repository.h"
#include "platform/platform.h"
#include "platform/posix/machine.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace qbcd {
namespace {

struct MachineKind {
  const char* name;
  int Bits;
  const char* ProgramFiles;  // the folder a 32-bit installer puts programs in
};

class SampleApplicationsTest : public ::testing::TestWithParam<MachineKind> {
 protected:
  SampleApplicationsTest() : machine_(GetParam().Bits, "Tester") {}

  // The shipped plugin files, read as the creator reads them beside itself.
  void LoadPlugins() {
    BuildPathTables();
    repository_.LoadPlugins(platform::WindowsPathOf(qbcd_test::BinDir()) + "\\plugins\\*.xml");
    ASSERT_EQ(repository_.Count(), 3);
  }

  TApplicationPlugin& Plugin(const std::string& name) {
    for (int i = 0; i < repository_.Count(); ++i)
      if (repository_.Items(i).ApplicationNameID == name) return repository_.Items(i);
    throw std::runtime_error("no plugin " + name);
  }

  static int InstallApps() { return std::system((qbcd_test::BinDir() + "/qbcd-machine apps >/dev/null").c_str()); }

  qbcd_test::TempMachine machine_;
  TApplicationRepository repository_;
};

TEST_P(SampleApplicationsTest, NoneIsAvailableBeforeTheyAreInstalled) {
  LoadPlugins();
  for (int i = 0; i < repository_.Count(); ++i) {
    EXPECT_FALSE(repository_.Items(i).Available()) << repository_.Items(i).ApplicationNameID;
  }
}

TEST_P(SampleApplicationsTest, EachIsFoundWhereItsDetectorLooks) {
  ASSERT_EQ(InstallApps(), 0);
  LoadPlugins();
  const std::string programFiles = GetParam().ProgramFiles;
  const std::map<std::string, std::string> expected = {
      {"quarnyqt", programFiles + "\\Quarny\\QuarnyQt\\"},
      {"stavemill", programFiles + "\\Stavemill\\"},
      {"keystrand", "C:\\Users\\Tester\\AppData\\Local\\Keystrand\\"},
  };
  for (const auto& [name, folder] : expected) {
    TApplicationPlugin& plugin = Plugin(name);
    EXPECT_TRUE(plugin.Available()) << name;
    EXPECT_EQ(plugin.AppPath(), folder) << name;
  }
}

TEST_P(SampleApplicationsTest, EveryProgramTheMenuNamesIsInstalled) {
  ASSERT_EQ(InstallApps(), 0);
  LoadPlugins();
  for (int i = 0; i < repository_.Count(); ++i) {
    TApplicationPlugin& plugin = repository_.Items(i);
    ASSERT_TRUE(plugin.Available()) << plugin.ApplicationNameID;
    ASSERT_EQ(plugin.MenuEntries.size(), 1u) << plugin.ApplicationNameID;
    const std::string program = plugin.MenuEntries[0].substr(0, plugin.MenuEntries[0].find('='));
    EXPECT_TRUE(platform::Files().FileExists(plugin.AppPath() + program)) << plugin.AppPath() << program;
    for (const auto& file : plugin.FilesRequired) EXPECT_TRUE(platform::Files().FileExists(plugin.AppPath() + file));
    for (const auto& file : plugin.FilesOptional) EXPECT_TRUE(platform::Files().FileExists(plugin.AppPath() + file));
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, SampleApplicationsTest,
                         ::testing::Values(MachineKind{"Machine32", 32, "C:\\Program Files"},
                                           MachineKind{"Machine64", 64, "C:\\Program Files (x86)"}),
                         qbcd_test::CaseName());

// Between them the three files use every kind of detector, give the wizard's three icons and carry
// a purpose with a character beyond ASCII, which arrives as its single Latin-1 byte.
TEST(SamplePluginFilesTest, CoverEveryDetectorKindIconAndANonAsciiPurpose) {
  qbcd_test::TempMachine machine;
  BuildPathTables();
  TApplicationRepository repository;
  repository.LoadPlugins(platform::WindowsPathOf(qbcd_test::BinDir()) + "\\plugins\\*.xml");
  std::map<std::string, const TApplicationPlugin*> byName;
  for (int i = 0; i < repository.Count(); ++i) byName[repository.Items(i).ApplicationNameID] = &repository.Items(i);
  ASSERT_EQ(byName.size(), 3u);
  EXPECT_EQ(byName.at("quarnyqt")->ImageIndex(), 0);
  EXPECT_EQ(byName.at("stavemill")->ImageIndex(), 1);
  EXPECT_EQ(byName.at("keystrand")->ImageIndex(), 2);
  EXPECT_EQ(byName.at("quarnyqt")->FileSysPathDetectors,
            (std::vector<std::string>{"[$PROGRAMFILES]\\Quarny\\QuarnyQt", "[$FIXEDDRIVES]\\Quarny\\QuarnyQt"}));
  EXPECT_EQ(byName.at("stavemill")->RegPathDetectors,
            std::vector<std::string>{"HKLM\\SOFTWARE\\Stavemill\\InstallDir"});
  EXPECT_EQ(byName.at("keystrand")->RegPathByFileDetectors,
            std::vector<std::string>{"HKCU\\Software\\Keystrand\\Program"});
  EXPECT_EQ(byName.at("keystrand")->Purpose, "Passwords \xE0 la carte: strong passwords, copied to the clipboard");
}

}  // namespace
}  // namespace qbcd
