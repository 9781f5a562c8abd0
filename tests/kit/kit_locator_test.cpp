// Where the kit is found and whether it counts as complete.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "creator/kit/automated_installation_kit.h"
#include "creator/paths/placeholders.h"
#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

using qbcd::TAIKAction;
using qbcd::TAIKTool;
using qbcd::TAutomatedInstallationKit;
using qbcd::TKitKind;

// Registry key and value of the installer component record. Its data is a file path, and the kit
// folder is taken from that path.
constexpr const char* kComponentKey =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components\\"
    "12F762C57034A814BB25FBB99924AA1C\\";
constexpr const char* kComponentValue = "685F8E137FE4005448D4AB786574F41F";

// One machine: its bitness, the path held by the component record if there is one, and the kit
// folder expected from it.
struct FolderCase {
  const char* name;
  int bits;
  const char* componentRecord;  // nullptr: no record
  const char* expected;
};

class KitFolder : public ::testing::TestWithParam<FolderCase> {};

// The expected folder is the record's path cut after its last separator. D:\Kits\WAIK\x.cab gives
// D:\Kits\WAIK\, E:x.cab gives E:, and x.cab with no separator gives an empty folder. On a 64-bit
// machine a Program Files (x86) prefix becomes Program Files, both in the default and in a record.
TEST_P(KitFolder, FromTheDefaultOrTheComponentRecord) {
  qbcd_test::TempMachine machine(GetParam().bits);
  if (GetParam().componentRecord) {
    ASSERT_TRUE(
        ::RegWriteString(platform::kHkeyLocalMachine, kComponentKey, kComponentValue, GetParam().componentRecord, 32));
  }
  // Rebuilt after the registry write, so the kit constructed next sees this machine's values.
  qbcd::BuildPathTables();
  // The constructor picks AIKPath, so it must come after the record and the tables are in place.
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

// ---- Which kind of kit is found: the older kit first, the current one through KitsRoot10 ----

constexpr const char* kOlderKit = "C:\\Program Files\\Windows AIK\\";
// Where the current kit installs itself: the program files folder of 32-bit programs.
constexpr const char* kCurrentKit = "C:\\Program Files (x86)\\Windows Kits\\10\\";
// A 32-bit machine has a single program files folder, and the current kit lands there.
constexpr const char* kCurrentKitOn32 = "C:\\Program Files\\Windows Kits\\10\\";

// Installs a kit on the temp machine with the helper program from the test binary folder. Its
// output is dropped, and a non-zero exit fails the test at once with the command shown.
void InstallWithMachineTool(const std::string& arguments) {
  const std::string command = "'" + qbcd_test::BinDir() + "/qbcd-machine' kit " + arguments + " >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// One machine setup with the kind, folder and imaging tool path expected from it.
struct KindCase {
  const char* name;
  int Bits;
  bool OlderKit;         // the older kit, complete, at its default folder
  bool OlderKitBroken;   // ... without its imaging tool
  bool CurrentKit;       // the current kit at C:\Kits\10, registered in the 32-bit view
  bool CurrentIn64View;  // ... registered in the 64-bit view only
  TKitKind Kind;
  const char* Path;
  const char* ImagingTool;  // below Path
};

class KitKinds : public ::testing::TestWithParam<KindCase> {};

// A complete older kit wins. A missing imagex.exe hands the choice to the current kit, which is
// found through its root value in the 32-bit registry view only. With neither kit present, the
// older kit's default folder is reported.
TEST_P(KitKinds, TheOlderKitFirstThenTheCurrentOne) {
  const KindCase& kase = GetParam();
  qbcd_test::TempMachine machine(kase.Bits);
  if (kase.OlderKit) InstallWithMachineTool("");
  // Deleting only the imaging tool leaves the older kit's folder in place but incomplete.
  if (kase.OlderKitBroken) std::filesystem::remove(machine.Native(std::string(kOlderKit) + "Tools\\x86\\imagex.exe"));
  if (kase.CurrentKit) InstallWithMachineTool("--kind current");
  if (kase.CurrentIn64View) {
    const qbcd::TKitKindDescription& current = qbcd::KitKindOf(TKitKind::kkDeploymentKit);
    // An empty value in the 32-bit view and the kit's folder in the 64-bit view; this case expects
    // the 64-bit value to be ignored.
    ASSERT_TRUE(::RegWriteString(platform::kHkeyLocalMachine, current.RootKey, current.RootValue, "", 32));
    ASSERT_TRUE(::RegWriteString(platform::kHkeyLocalMachine, current.RootKey, current.RootValue, kCurrentKit, 64));
  }
  qbcd::BuildPathTables();
  TAutomatedInstallationKit kit;
  EXPECT_EQ(kit.AIKPath, kase.Path);
  EXPECT_EQ(kit.Kind(), kase.Kind);
  EXPECT_EQ(kit.ToolPath(TAIKTool::atImageX), std::string(kase.Path) + kase.ImagingTool);
  // A chosen current kit is expected to count as ready; the older kind counts only when it was
  // installed and left whole.
  EXPECT_EQ(kit.PrerequisitesFulfilled(),
            kase.Kind == TKitKind::kkDeploymentKit || (kase.OlderKit && !kase.OlderKitBroken));
}

// Imaging tool paths below each kind's folder: DISM from the folder of the machine's architecture,
// imagex from Tools\x86 in every case here.
constexpr const char* kDism64 = "Assessment and Deployment Kit\\Deployment Tools\\amd64\\DISM\\dism.exe";
constexpr const char* kDism32 = "Assessment and Deployment Kit\\Deployment Tools\\x86\\DISM\\dism.exe";
constexpr const char* kImageX = "Tools\\x86\\imagex.exe";

INSTANTIATE_TEST_SUITE_P(
    Machines, KitKinds,
    ::testing::Values(
        KindCase{"Neither", 64, false, false, false, false, TKitKind::kkAutomatedInstallationKit, kOlderKit, kImageX},
        KindCase{"OlderOnly", 64, true, false, false, false, TKitKind::kkAutomatedInstallationKit, kOlderKit, kImageX},
        KindCase{"CurrentOnly64", 64, false, false, true, false, TKitKind::kkDeploymentKit, kCurrentKit, kDism64},
        KindCase{"CurrentOnly32", 32, false, false, true, false, TKitKind::kkDeploymentKit, kCurrentKitOn32, kDism32},
        KindCase{"BothTheOlderWins", 64, true, false, true, false, TKitKind::kkAutomatedInstallationKit, kOlderKit,
                 kImageX},
        KindCase{"BrokenOlderGivesWay", 64, true, true, true, false, TKitKind::kkDeploymentKit, kCurrentKit, kDism64},
        KindCase{"Current64BitViewIsNotRead", 64, false, false, true, true, TKitKind::kkAutomatedInstallationKit,
                 kOlderKit, kImageX}),
    qbcd_test::CaseName());

// What each kind's imaging tool is told, and that a folder typed on page 1 is recognised by its content.
TEST(KitCommandLines, FollowTheKindOfTheKitInTheFolder) {
  qbcd_test::TempMachine machine(64);
  qbcd::BuildPathTables();
  TAutomatedInstallationKit kit;
  // The older kit's imagex takes positional arguments and a relative image name; DISM below takes
  // named options and full paths.
  EXPECT_EQ(kit.MountArguments(), "/mountrw winpe.wim 1 C:\\QuarnyBootCD\\Mount");
  EXPECT_EQ(kit.UnmountArguments(), "/unmount C:\\QuarnyBootCD\\Mount /commit");
  EXPECT_EQ(kit.DiscardArguments(), "/unmount C:\\QuarnyBootCD\\Mount");
  EXPECT_TRUE(kit.HasTool(TAIKTool::atPEImg));

  // Kind is worked out again from AIKPath's content on each call, so assigning the field is enough
  // to switch the command lines.
  InstallWithMachineTool("--kind current 'C:\\Kits\\10'");
  kit.AIKPath = "C:\\Kits\\10";
  EXPECT_EQ(kit.Kind(), TKitKind::kkDeploymentKit);
  EXPECT_EQ(kit.MountArguments(),
            "/Mount-Image /ImageFile:C:\\QuarnyBootCD\\winpe.wim /Index:1 /MountDir:C:\\QuarnyBootCD\\Mount");
  EXPECT_EQ(kit.UnmountArguments(), "/Unmount-Image /MountDir:C:\\QuarnyBootCD\\Mount /Commit");
  EXPECT_EQ(kit.DiscardArguments(), "/Unmount-Image /MountDir:C:\\QuarnyBootCD\\Mount /Discard");
  // The current kit has no PE image tool, so its path is empty rather than a fallback path.
  EXPECT_FALSE(kit.HasTool(TAIKTool::atPEImg));
  EXPECT_EQ(kit.ToolPath(TAIKTool::atPEImg), "");
  EXPECT_EQ(kit.ToolPath(TAIKTool::atOscdImg),
            "C:\\Kits\\10\\Assessment and Deployment Kit\\Deployment Tools\\amd64\\Oscdimg\\oscdimg.exe");
  // For the current kit both x86 and amd64 are offered, in that order.
  EXPECT_EQ(kit.AvailableArchitectures(),
            (std::vector<qbcd::TAIKArchitecture>{qbcd::TAIKArchitecture::archX86, qbcd::TAIKArchitecture::archAMD64}));
  kit.AIKPath = "C:\\Kits\\";
  EXPECT_EQ(kit.Kind(), TKitKind::kkAutomatedInstallationKit) << "a folder holding neither counts as the older kit";
}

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
  // Held by reference, so the wrapped service must outlive this object.
  platform::IFiles& real_;
};

class KitTools : public ::testing::Test {
 protected:
  KitTools() { kit_.AIKPath = "C:\\Kit\\"; }
  // Declared before kit_, so the machine is set up before the kit's constructor runs and torn down
  // after the kit.
  qbcd_test::TempMachine machine_{32};
  TAutomatedInstallationKit kit_;
};

// ToolPath prefers the Tools\PETools copy of peimg once it exists. Otherwise it gives the
// Tools\x86 path even when no file is there. ToolExists needs a file at that path, and a folder
// does not count.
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
  // Only the upper-case placeholder is replaced, here by x86 on this 32-bit machine; the
  // lower-case one stays as written.
  EXPECT_EQ(kit_.ExpandArchitecture("a\\<$architecture>\\<$ARCHITECTURE>"), "a\\<$architecture>\\x86");
}

// With no tool present, every existence question is about imagex, so the check stops at the first
// missing tool. Adding oscdimg below Tools\x86 after imagex and peimg completes the set.
TEST_F(KitTools, PrerequisitesStopAtTheFirstMissingTool) {
  CountingFiles counting(platform::Files());
  {
    // The counting wrapper is active only inside this scope, so the later writes and checks are
    // not counted.
    platform::ScopedOverride<platform::IFiles> use(counting);
    EXPECT_FALSE(kit_.PrerequisitesFulfilled());
  }
  for (const auto& asked : counting.Asked) EXPECT_NE(asked.find("imagex.exe"), std::string::npos) << asked;
  machine_.WriteFile("C:\\Kit\\Tools\\x86\\imagex.exe");
  machine_.WriteFile("C:\\Kit\\Tools\\PETools\\peimg.exe");
  EXPECT_FALSE(kit_.PrerequisitesFulfilled());
  machine_.WriteFile("C:\\Kit\\Tools\\x86\\oscdimg.exe");
  EXPECT_TRUE(kit_.PrerequisitesFulfilled());
  // The separator is still put in: C:\Kit plus Tools\x86\imagex.exe gives the same path as with
  // the trailing backslash.
  kit_.AIKPath = "C:\\Kit";
  EXPECT_EQ(kit_.ToolPath(TAIKTool::atImageX), "C:\\Kit\\Tools\\x86\\imagex.exe");
  EXPECT_TRUE(kit_.PrerequisitesFulfilled()) << "a folder typed without its backslash still holds the kit";
}

// On a 64-bit Windows each tool is taken from Tools\amd64 where the kit has it there, else from
// Tools\x86 as on a 32-bit one: a partial or empty 64-bit folder must not make a complete kit incomplete.
struct SixtyFourBitCase {
  const char* name;
  std::vector<std::string> Files;  // below C:\Kit\, beside the x86 kit
  std::vector<std::string> Tools;  // imagex, peimg, oscdimg, below the kit's Tools folder
};

class SixtyFourBitTools : public ::testing::TestWithParam<SixtyFourBitCase> {};

// The x86 kit is complete and an amd64 folder exists. For each tool the amd64 copy is used only if
// present, and PETools stays ahead of amd64 for peimg and oscdimg.
TEST_P(SixtyFourBitTools, AreTakenToolByTool) {
  qbcd_test::TempMachine machine(64);
  for (const char* tool : {"Tools\\x86\\imagex.exe", "Tools\\PETools\\peimg.exe", "Tools\\PETools\\oscdimg.exe"})
    machine.WriteFile(std::string("C:\\Kit\\") + tool);
  platform::Files().ForceDirectories("C:\\Kit\\Tools\\amd64");
  for (const std::string& file : GetParam().Files) machine.WriteFile("C:\\Kit\\" + file);
  TAutomatedInstallationKit kit;
  kit.AIKPath = "C:\\Kit\\";
  std::vector<std::string> tools;
  for (const TAIKTool tool : {TAIKTool::atImageX, TAIKTool::atPEImg, TAIKTool::atOscdImg})
    tools.push_back(kit.ToolPath(tool).substr(std::string("C:\\Kit\\Tools\\").size()));
  EXPECT_EQ(tools, GetParam().Tools);
  EXPECT_TRUE(kit.PrerequisitesFulfilled());
}

INSTANTIATE_TEST_SUITE_P(
    Kits, SixtyFourBitTools,
    ::testing::Values(
        SixtyFourBitCase{"EmptyAmd64Folder", {}, {"x86\\imagex.exe", "PETools\\peimg.exe", "PETools\\oscdimg.exe"}},
        SixtyFourBitCase{"Amd64ImagingToolOnly",
                         {"Tools\\amd64\\imagex.exe"},
                         {"amd64\\imagex.exe", "PETools\\peimg.exe", "PETools\\oscdimg.exe"}},
        SixtyFourBitCase{"CommonPEToolsFolderStaysFirst",
                         {"Tools\\amd64\\imagex.exe", "Tools\\amd64\\peimg.exe", "Tools\\amd64\\oscdimg.exe"},
                         {"amd64\\imagex.exe", "PETools\\peimg.exe", "PETools\\oscdimg.exe"}}),
    qbcd_test::CaseName());

// Without OnLog set, Log drops the line; only lines logged after the handler is set reach it.
TEST_F(KitTools, LogGoesToTheHandlerWhenOneIsSet) {
  kit_.Log("dropped");
  std::vector<std::string> lines;
  kit_.OnLog = [&](const std::string& line) { lines.push_back(line); };
  kit_.Log("kept");
  EXPECT_EQ(lines, (std::vector<std::string>{"kept"}));
}

}  // namespace
