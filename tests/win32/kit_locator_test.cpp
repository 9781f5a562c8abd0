// The kit locator on Windows itself (under Wine in CI): the current deployment kit, laid out as its
// installer lays it out, is found through its registry value KitsRoot10 and run with the tools of
// this Windows' own architecture.
#include <gtest/gtest.h>

#include "creator/kit/automated_installation_kit.h"
#include "creator/paths/placeholders.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "tests/win32/win32_test_support.h"

namespace {

using qbcd::TAIKTool;
using qbcd::TKitKind;
using qbcd_win32_test::KeyCleanup;
using qbcd_win32_test::TempFolder;

constexpr const char* kRootsKey = "SOFTWARE\\Microsoft\\Windows Kits\\Installed Roots";

void WriteKitFile(const TempFolder& kit, const std::string& relative) {
  const std::string path = kit / relative;
  ASSERT_TRUE(platform::Files().ForceDirectories(path.substr(0, path.find_last_of('\\'))));
  kit.WriteFile(relative, "kit file");
}

TEST(KitLocatorOnWindows, FindsTheCurrentKitThroughKitsRoot10) {
  TempFolder kit;
  const std::string tools = platform::Shell().Is64BitWindows() ? "amd64" : "x86";
  for (const std::string& file :
       {"Assessment and Deployment Kit\\Deployment Tools\\" + tools + "\\DISM\\dism.exe",
        "Assessment and Deployment Kit\\Deployment Tools\\" + tools + "\\Oscdimg\\oscdimg.exe",
        std::string("Assessment and Deployment Kit\\Windows Preinstallation Environment\\"
                    "amd64\\en-us\\winpe.wim")})
    WriteKitFile(kit, file);
  // The kit's installer writes the value in the 32-bit view, which the shipped (32-bit) creator reads;
  // a 64-bit build of the creator reads its own view, so the value goes there too.
  KeyCleanup cleanup32(platform::kHkeyLocalMachine, kRootsKey, platform::kKeyWow64_32Key);
  KeyCleanup cleanupOwn(platform::kHkeyLocalMachine, kRootsKey);
  for (const uint32_t view : {platform::kKeyWow64_32Key, 0u}) {
    platform::HKEY key = 0;
    ASSERT_EQ(platform::Registry().CreateKey(platform::kHkeyLocalMachine, kRootsKey, platform::kKeyWrite | view, key),
              0);
    EXPECT_EQ(platform::Registry().SetValue(key, "KitsRoot10", platform::kRegSz, kit.Path() + "\\" + '\0'), 0);
    platform::Registry().CloseKey(key);
  }

  qbcd::BuildPathTables();
  qbcd::TAutomatedInstallationKit locator;
  EXPECT_EQ(locator.AIKPath, kit.Path() + "\\");
  EXPECT_EQ(locator.Kind(), TKitKind::kkDeploymentKit);
  EXPECT_TRUE(locator.PrerequisitesFulfilled());
  EXPECT_EQ(locator.ToolPath(TAIKTool::atImageX),
            kit / ("Assessment and Deployment Kit\\Deployment Tools\\" + tools + "\\DISM\\dism.exe"));
  EXPECT_EQ(locator.AvailableArchitectures(), std::vector<qbcd::TAIKArchitecture>{qbcd::TAIKArchitecture::archAMD64});
}

}  // namespace
