// The plugin files that ship with the creator, loaded as the wizard loads them and detected on a
// machine where the sample applications are installed the way their installers record them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "creator/paths/placeholders.h"
#include "creator/plugins/application_repository.h"
#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"
#include "tests/support/temp_machine.h"

namespace qbcd {
namespace {

TEST(SamplePluginsTest, ShippedPluginsLoadAndFindTheirApplication) {
  const std::string source = qbcd_test::SourceDir();
  qbcd_test::TempMachine machine(64);
  std::filesystem::create_directories(machine.Native("C:\\Creator\\plugins"));
  std::filesystem::copy(source + "/samples/plugins", machine.Native("C:\\Creator\\plugins"));
  std::filesystem::create_directories(machine.Native("C:\\Tools\\Stavemill"));
  ASSERT_TRUE(
      RegWriteString(platform::kHkeyLocalMachine, "\\SOFTWARE\\Stavemill", "InstallDir", "C:\\Tools\\Stavemill", 32));
  BuildPathTables();

  TApplicationRepository repository;
  repository.LoadPlugins("C:\\Creator\\plugins\\*.xml");
  // Each sample application in its x86 build and its x86_64 build.
  ASSERT_EQ(repository.Count(), 6);
  bool stavemillSeen = false;
  for (int i = 0; i < repository.Count(); ++i) {
    TApplicationPlugin& plugin = repository.Items(i);
    SCOPED_TRACE(plugin.ApplicationNameID);
    // The wizard's image list holds the icons of the three products under their x86 names only.
    const bool x64 = plugin.ApplicationNameID.ends_with("64");
    EXPECT_EQ(plugin.ImageIndex() == -1, x64);
    EXPECT_FALSE(plugin.ApplicationDisplayName.empty());
    EXPECT_FALSE(plugin.MenuEntries.empty());
    if (plugin.ApplicationNameID != "stavemill") continue;
    stavemillSeen = true;
    EXPECT_EQ(plugin.MenuEntries, std::vector<std::string>{"Stavemill.exe=Text editor"});
    EXPECT_TRUE(plugin.Available());
    EXPECT_EQ(plugin.AppPath(), "C:\\Tools\\Stavemill\\");
  }
  EXPECT_TRUE(stavemillSeen);
}

}  // namespace
}  // namespace qbcd
