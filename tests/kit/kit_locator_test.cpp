// Where the kit is found and whether it counts as complete.
#include <gtest/gtest.h>

#include "creator/kit/automated_installation_kit.h"
#include "creator/paths/placeholders.h"
#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

using qbcd::TAIKTool;
using qbcd::TAutomatedInstallationKit;

constexpr const char* kComponentKey =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components\\"
    "12F762C57034A814BB25FBB99924AA1C\\";
constexpr const char* kComponentValue = "685F8E137FE4005448D4AB786574F41F";

struct FolderCase {
  const char* name;
  int bits;
  const char* componentRecord;  // nullptr: no record
  const char* expected;
};

class KitFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(KitFolder, FromTheDefaultOrTheComponentRecord) {
  qbcd_test::TempMachine machine(GetParam().bits);
  if (GetParam().componentRecord) {
    ASSERT_TRUE(
        ::RegWriteString(platform::kHkeyLocalMachine, kComponentKey, kComponentValue, GetParam().componentRecord, 32));
  }
  qbcd::BuildPathTables();
  TAutomatedInstallationKit kit;
  EXPECT_EQ(kit.AIKPath, GetParam().expected);
  EXPECT_EQ(kit.ISOPath(), "C:\\QuarnyBootCD\\QuarnyBootCD.iso");
  EXPECT_EQ(kit.UserHivePath(), "C:\\QuarnyBootCD\\Mount\\Users\\Default\\ntuser.dat");
}

INSTANTIATE_TEST_SUITE_P(Table, KitFolder,
                         ::testing::Values(FolderCase{"Default32", 32, nullptr, "C:\\Program Files\\Windows AIK\\"},
                                           FolderCase{"Default64StripsX86", 64, nullptr,
                                                      "C:\\Program Files\\Windows AIK\\"},
                                           FolderCase{"Record", 64, "D:\\Kits\\WAIK\\x.cab", "D:\\Kits\\WAIK\\"},
                                           FolderCase{"RecordX86", 64, "C:\\Program Files (x86)\\Windows AIK\\x.cab",
                                                      "C:\\Program Files\\Windows AIK\\"},
                                           FolderCase{"RecordDriveOnly", 32, "E:x.cab", "E:"},
                                           FolderCase{"RecordWithoutSeparator", 32, "x.cab", ""}),
                         qbcd_test::CaseName());

// Counts existence tests on the way to the real files, to see where the prerequisite test stops.
class CountingFiles : public platform::IFiles {
 public:
  explicit CountingFiles(platform::IFiles& real) : real_(real) {}
  std::vector<std::string> Asked;
  bool FileExists(const std::string& path) override {
    Asked.push_back(path);
    return real_.FileExists(path);
  }
  bool DirectoryExists(const std::string& p) override { return real_.DirectoryExists(p); }
  bool ForceDirectories(const std::string& p) override { return real_.ForceDirectories(p); }
  bool DeleteFile(const std::string& p) override { return real_.DeleteFile(p); }
  int32_t FindFiles(const std::string& p, std::vector<platform::FindData>& e) override { return real_.FindFiles(p, e); }
  std::optional<std::string> ReadFile(const std::string& p) override { return real_.ReadFile(p); }
  bool WriteFile(const std::string& p, const std::string& b) override { return real_.WriteFile(p, b); }
  std::string CurrentDirectory() override { return real_.CurrentDirectory(); }
  bool SetCurrentDirectory(const std::string& p) override { return real_.SetCurrentDirectory(p); }
  std::string FullPath(const std::string& p) override { return real_.FullPath(p); }
  int32_t ShellFileOperation(uint32_t o, const std::string& f, const std::string& t, uint16_t fl) override {
    return real_.ShellFileOperation(o, f, t, fl);
  }

 private:
  platform::IFiles& real_;
};

class KitTools : public ::testing::Test {
 protected:
  KitTools() { kit_.AIKPath = "C:\\Kit\\"; }
  qbcd_test::TempMachine machine_{32};
  TAutomatedInstallationKit kit_;
};

TEST_F(KitTools, FallbackPathsAndExistence) {
  EXPECT_EQ(kit_.ToolPath(TAIKTool::atImageX), "C:\\Kit\\Tools\\x86\\imagex.exe");
  EXPECT_EQ(kit_.ToolPath(TAIKTool::atPEImg), "C:\\Kit\\Tools\\x86\\peimg.exe") << "neither present: the fallback";
  EXPECT_FALSE(kit_.ToolExists(TAIKTool::atPEImg));
  machine_.WriteFile("C:\\Kit\\Tools\\x86\\peimg.exe");
  EXPECT_TRUE(kit_.ToolExists(TAIKTool::atPEImg));
  machine_.WriteFile("C:\\Kit\\Tools\\PETools\\peimg.exe");
  EXPECT_EQ(kit_.ToolPath(TAIKTool::atPEImg), "C:\\Kit\\Tools\\PETools\\peimg.exe");
  platform::Files().ForceDirectories("C:\\Kit\\Tools\\PETools\\oscdimg.exe");
  EXPECT_FALSE(kit_.ToolExists(TAIKTool::atOscdImg)) << "a folder is no tool";
  EXPECT_EQ(kit_.ExpandArchitecture("a\\<$architecture>\\<$ARCHITECTURE>"), "a\\<$architecture>\\x86");
}

TEST_F(KitTools, PrerequisitesStopAtTheFirstMissingTool) {
  CountingFiles counting(platform::Files());
  {
    platform::ScopedOverride<platform::IFiles> use(counting);
    EXPECT_FALSE(kit_.PrerequisitesFulfilled());
  }
  for (const auto& asked : counting.Asked) EXPECT_NE(asked.find("imagex.exe"), std::string::npos) << asked;
  machine_.WriteFile("C:\\Kit\\Tools\\x86\\imagex.exe");
  machine_.WriteFile("C:\\Kit\\Tools\\PETools\\peimg.exe");
  EXPECT_FALSE(kit_.PrerequisitesFulfilled());
  machine_.WriteFile("C:\\Kit\\Tools\\x86\\oscdimg.exe");
  EXPECT_TRUE(kit_.PrerequisitesFulfilled());
  kit_.AIKPath = "C:\\Kit";
  EXPECT_EQ(kit_.ToolPath(TAIKTool::atImageX), "C:\\Kit\\Tools\\x86\\imagex.exe");
  EXPECT_TRUE(kit_.PrerequisitesFulfilled()) << "a folder typed without its backslash still holds the kit";
}

TEST_F(KitTools, LogGoesToTheHandlerWhenOneIsSet) {
  kit_.Log("dropped");
  std::vector<std::string> lines;
  kit_.OnLog = [&](const std::string& line) { lines.push_back(line); };
  kit_.Log("kept");
  EXPECT_EQ(lines, (std::vector<std::string>{"kept"}));
}

}  // namespace
