// The shipped plugin files against the sample applications that `qbcd-machine apps` installs: before
// it none is available, after it every one the machine can run is, found where its own kind of
// detector looks, on a 32-bit and on a 64-bit machine (which also gets the 64-bit builds, told apart
// from the 32-bit ones by their own plugin files).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

#include "creator/paths/placeholders.h"
#include "creator/plugins/application_repository.h"
#include "creator/registry/registry_helpers.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace qbcd {
namespace {

constexpr int kPluginFiles = 6;

// What `file` says of a program built for each word size.
const char* const kProgram32 = "PE32 executable (GUI) Intel 80386";
const char* const kProgram64 = "PE32+ executable (GUI) x86-64";

struct InstalledApplication {
  std::string Folder;  // where its plugin finds it
  const char* FileType;
};

struct MachineKind {
  const char* name;
  int Bits;
  // Every application available after the installation, by plugin name; the others stay unavailable.
  std::map<std::string, InstalledApplication> Installed;
};

const MachineKind kMachines[] = {
    {"Machine32",
     32,
     {{"quarnyqt", {"C:\\Program Files\\Quarny\\QuarnyQt\\", kProgram32}},
      {"stavemill", {"C:\\Program Files\\Stavemill\\", kProgram32}},
      {"keystrand", {"C:\\Users\\Tester\\AppData\\Local\\Keystrand\\", kProgram32}}}},
    {"Machine64",
     64,
     {{"quarnyqt", {"C:\\Program Files (x86)\\Quarny\\QuarnyQt\\", kProgram32}},
      {"stavemill", {"C:\\Program Files (x86)\\Stavemill\\", kProgram32}},
      {"keystrand", {"C:\\Users\\Tester\\AppData\\Local\\Keystrand\\", kProgram32}},
      {"quarnyqt64", {"C:\\Program Files\\Quarny\\QuarnyQt64\\", kProgram64}},
      {"stavemill64", {"C:\\Program Files\\Stavemill64\\", kProgram64}},
      {"keystrand64", {"C:\\Users\\Tester\\AppData\\Local\\Keystrand64\\", kProgram64}}}},
};

// The first line `file -b` prints for a native file.
std::string FileType(const std::string& native) {
  FILE* pipe = popen(("file -b '" + native + "'").c_str(), "r");
  if (!pipe) return "";
  std::array<char, 512> line{};
  const bool read = std::fgets(line.data(), line.size(), pipe) != nullptr;
  pclose(pipe);
  return read ? line.data() : "";
}

class SampleApplicationsTest : public ::testing::TestWithParam<MachineKind> {
 protected:
  SampleApplicationsTest() : machine_(GetParam().Bits, "Tester") {}

  // The shipped plugin files, read as the creator reads them beside itself.
  void LoadPlugins() {
    BuildPathTables();
    repository_.LoadPlugins(platform::WindowsPathOf(qbcd_test::BinDir()) + "\\plugins\\*.xml");
    ASSERT_EQ(repository_.Count(), kPluginFiles);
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
  const auto& installed = GetParam().Installed;
  for (int i = 0; i < repository_.Count(); ++i) {
    TApplicationPlugin& plugin = repository_.Items(i);
    const auto found = installed.find(plugin.ApplicationNameID);
    ASSERT_EQ(plugin.Available(), found != installed.end()) << plugin.ApplicationNameID;
    if (found != installed.end()) {
      EXPECT_EQ(plugin.AppPath(), found->second.Folder) << plugin.ApplicationNameID;
    }
  }
}

TEST_P(SampleApplicationsTest, EveryProgramTheMenuNamesIsInstalled) {
  ASSERT_EQ(InstallApps(), 0);
  LoadPlugins();
  for (const auto& [name, application] : GetParam().Installed) {
    TApplicationPlugin& plugin = Plugin(name);
    ASSERT_TRUE(plugin.Available()) << name;
    ASSERT_EQ(plugin.MenuEntries.size(), 1u) << name;
    const std::string program = plugin.AppPath() + plugin.MenuEntries[0].substr(0, plugin.MenuEntries[0].find('='));
    EXPECT_TRUE(platform::Files().FileExists(program)) << program;
    EXPECT_EQ(FileType(platform::NativePath(program)).rfind(application.FileType, 0), 0u) << program;
    for (const auto& file : plugin.FilesRequired) EXPECT_TRUE(platform::Files().FileExists(plugin.AppPath() + file));
    for (const auto& file : plugin.FilesOptional) EXPECT_TRUE(platform::Files().FileExists(plugin.AppPath() + file));
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, SampleApplicationsTest, ::testing::ValuesIn(kMachines), qbcd_test::CaseName());

// Each build's installer records Stavemill's folder in the registry view of its own word size; the
// 32-bit plugin reads the 32-bit view, so the 64-bit record does not take its place.
TEST(SampleApplicationsRegistryTest, EachStavemillRecordsItsFolderInItsOwnView) {
  qbcd_test::TempMachine machine(64, "Tester");
  ASSERT_EQ(std::system((qbcd_test::BinDir() + "/qbcd-machine apps >/dev/null").c_str()), 0);
  const std::map<uint8_t, std::string> expected = {{32, "C:\\Program Files (x86)\\Stavemill"},
                                                   {64, "C:\\Program Files\\Stavemill64"}};
  for (const auto& [view, folder] : expected) {
    std::string value;
    EXPECT_TRUE(RegReadString(platform::kHkeyLocalMachine, "\\SOFTWARE\\Stavemill", "InstallDir", value, view));
    EXPECT_EQ(value, folder) << "view " << int{view};
  }
}

std::map<std::string, const TApplicationPlugin*> PluginsByName(TApplicationRepository& repository) {
  std::map<std::string, const TApplicationPlugin*> byName;
  for (int i = 0; i < repository.Count(); ++i) byName[repository.Items(i).ApplicationNameID] = &repository.Items(i);
  return byName;
}

class SamplePluginFilesTest : public ::testing::Test {
 protected:
  SamplePluginFilesTest() {
    BuildPathTables();
    repository_.LoadPlugins(platform::WindowsPathOf(qbcd_test::BinDir()) + "\\plugins\\*.xml");
    byName_ = PluginsByName(repository_);
  }

  qbcd_test::TempMachine machine_;
  TApplicationRepository repository_;
  std::map<std::string, const TApplicationPlugin*> byName_;
};

// Between them the three files of the x86 builds use every kind of detector, give the wizard's three
// icons and carry a purpose with a character beyond ASCII, which arrives as its single Latin-1 byte.
TEST_F(SamplePluginFilesTest, CoverEveryDetectorKindIconAndANonAsciiPurpose) {
  ASSERT_EQ(byName_.size(), static_cast<size_t>(kPluginFiles));
  EXPECT_EQ(byName_.at("quarnyqt")->ImageIndex(), 0);
  EXPECT_EQ(byName_.at("stavemill")->ImageIndex(), 1);
  EXPECT_EQ(byName_.at("keystrand")->ImageIndex(), 2);
  EXPECT_EQ(byName_.at("quarnyqt")->FileSysPathDetectors,
            (std::vector<std::string>{"[$PROGRAMFILES]\\Quarny\\QuarnyQt", "[$FIXEDDRIVES]\\Quarny\\QuarnyQt"}));
  EXPECT_EQ(byName_.at("stavemill")->RegPathDetectors,
            std::vector<std::string>{"HKLM\\SOFTWARE\\Stavemill\\InstallDir"});
  EXPECT_EQ(byName_.at("keystrand")->RegPathByFileDetectors,
            std::vector<std::string>{"HKCU\\Software\\Keystrand\\Program"});
  EXPECT_EQ(byName_.at("keystrand")->Purpose, "Passwords \xE0 la carte: strong passwords, copied to the clipboard");
}

// The 64-bit builds' files describe the same applications under names, GUIDs and detectors of their own.
TEST_F(SamplePluginFilesTest, Describe64BitBuildsLikeTheirX86Ones) {
  const std::map<std::string, std::vector<std::string>> folderDetectors = {
      {"quarnyqt64", {"[$PROGRAMFILES]\\Quarny\\QuarnyQt64"}},
      {"stavemill64", {"[$PROGRAMFILES]\\Stavemill64"}},
      {"keystrand64", {}}};
  for (const auto& [name, detectors] : folderDetectors) {
    ASSERT_EQ(byName_.count(name), 1u) << name;
    const TApplicationPlugin& build64 = *byName_.at(name);
    const TApplicationPlugin& build32 = *byName_.at(name.substr(0, name.size() - 2));
    EXPECT_EQ(build64.ApplicationDisplayName, build32.ApplicationDisplayName + " (64-bit)");
    EXPECT_NE(build64.ApplicationID, build32.ApplicationID);
    EXPECT_EQ(build64.Purpose, build32.Purpose) << name;
    EXPECT_EQ(build64.MenuGroup, build32.MenuGroup) << name;
    EXPECT_EQ(build64.MenuEntries, build32.MenuEntries) << name;
    EXPECT_EQ(build64.FilesRequired, build32.FilesRequired) << name;
    EXPECT_EQ(build64.FilesOptional, build32.FilesOptional) << name;
    EXPECT_EQ(build64.Dependencies, build32.Dependencies) << name;
    EXPECT_EQ(build64.FileSysPathDetectors, detectors) << name;
    EXPECT_TRUE(build64.RegPathDetectors.empty()) << name;
  }
  EXPECT_EQ(byName_.at("keystrand64")->RegPathByFileDetectors,
            std::vector<std::string>{"HKCU\\Software\\Keystrand64\\Program"});
}

}  // namespace
}  // namespace qbcd
