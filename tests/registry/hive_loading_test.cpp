/*
 * Tests loading a registry hive file under a named key, writing through that key and unloading it
 * again, on a simulated 64-bit machine. The image folder holds byte copies of the machine's SYSTEM
 * and SOFTWARE hives. Results are checked outside the registry by reading the hive files directly
 * with Hivexget, so each test shows what actually reached the disk. LoadHive and UnloadHive answer
 * numeric codes with 0 for success, and tests that load a hive unload it again because the name
 * stays taken until then. The last two tests cover registering an event log source in the
 * machine's own SYSTEM hive.
 */
#include "creator/registry/hive_loading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"
#include "tests/registry/hivex_tool.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

using platform::kHkeyLocalMachine;
using platform::kHkeyUsers;

constexpr const char* kImageSystem = "C:\\Image\\Windows\\System32\\config\\SYSTEM";
constexpr const char* kImageSoftware = "C:\\Image\\Windows\\System32\\config\\SOFTWARE";

// A machine and an image whose hives are copies of the machine's, as a mounted image holds them.
class HiveLoading : public ::testing::Test {
 protected:
  // The copies are made in the constructor, so every test, the parameterised ones included, starts
  // with image hives identical to the machine's.
  HiveLoading() {
    CopyHive("C:\\Windows\\System32\\config\\SYSTEM", kImageSystem);
    CopyHive("C:\\Windows\\System32\\config\\SOFTWARE", kImageSoftware);
  }
  void CopyHive(const std::string& from, const std::string& to) const {
    // The native file's bytes are written unchanged at the Windows path inside the image.
    machine_.WriteFile(to, qbcd_test::FileBytes(machine_.Native(from)));
  }
  std::string Native(const std::string& windowsPath) const { return machine_.Native(windowsPath); }

  qbcd_test::TempMachine machine_{64};
};

TEST_F(HiveLoading, ValuesWrittenIntoALoadedHiveReachItsFileAtUnload) {
  // The hive is mounted under HKLM with this name, so the key paths below begin with it.
  ASSERT_EQ(LoadHive(kHkeyLocalMachine, "_WinPE_SYSTEM", kImageSystem), 0);
  const std::string key = "\\_WinPE_SYSTEM\\ControlSet001\\Control\\WinPE";
  EXPECT_TRUE(RegWriteString(kHkeyLocalMachine, key, "CmdLine", "X:\\Apps\\Applications.exe", 32));
  EXPECT_TRUE(RegWriteDWORD(kHkeyLocalMachine, key, "WinPECacheTreshold", 100, 32));
  // Unloading with the file's path flushes the writes into the image file.
  EXPECT_EQ(UnloadHive(kHkeyLocalMachine, "_WinPE_SYSTEM", kImageSystem), 0);

  // After the unload, the mount name is gone from HKLM.
  EXPECT_FALSE(RegKeyExists(kHkeyLocalMachine, "\\_WinPE_SYSTEM", 0)) << "unloaded";
  const std::string image = Native(kImageSystem);
  EXPECT_EQ(qbcd_test::Hivexget(image, "ControlSet001\\Control\\WinPE", "CmdLine").Output,
            "X:\\Apps\\Applications.exe");
  EXPECT_EQ(qbcd_test::Hivexget(image, "ControlSet001\\Control\\WinPE", "WinPECacheTreshold").Output, "100");
  const std::string own = Native("C:\\Windows\\System32\\config\\SYSTEM");
  // The machine's own SYSTEM hive never gains the WinPE key, which shows the image copy is a
  // separate file.
  EXPECT_NE(qbcd_test::Hivexget(own, "ControlSet001\\Control\\WinPE").Status, 0) << "the machine's hive is untouched";
}

TEST_F(HiveLoading, LoadedHivesAreNeverRedirectedToWow6432Node) {
  ASSERT_EQ(LoadHive(kHkeyLocalMachine, "_WinPE_SOFTWARE", kImageSoftware), 0);
  // The write asks for the 32-bit view, yet a loaded hive takes the value at Qbcd itself and not
  // under Wow6432Node.
  EXPECT_TRUE(RegWriteString(kHkeyLocalMachine, "\\_WinPE_SOFTWARE\\Qbcd", "V", "x", 32));
  // The path here is empty, and the value still reaches the file below.
  ASSERT_EQ(UnloadHive(kHkeyLocalMachine, "_WinPE_SOFTWARE", ""), 0);
  EXPECT_EQ(qbcd_test::Hivexget(Native(kImageSoftware), "Qbcd", "V").Output, "x");
  EXPECT_NE(qbcd_test::Hivexget(Native(kImageSoftware), "Wow6432Node\\Qbcd").Status, 0);
}

TEST_F(HiveLoading, HivesLoadBelowHkeyUsersToo) {
  // The user hive is a copy of the machine's own test user, so the Desktop value read through
  // HKEY_USERS is that user's folder.
  CopyHive("C:\\Users\\Tester\\NTUSER.DAT", "C:\\Image\\Users\\Default\\NTUSER.DAT");
  ASSERT_EQ(LoadHive(kHkeyUsers, "_WinPE_User", "C:\\Image\\Users\\Default\\NTUSER.DAT"), 0);
  std::string desktop;
  EXPECT_TRUE(RegReadString(kHkeyUsers,
                            "\\_WinPE_User\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
                            "Folders",
                            "Desktop", desktop, 32));
  EXPECT_EQ(desktop, "C:\\Users\\Tester\\Desktop");
  EXPECT_EQ(UnloadHive(kHkeyUsers, "_WinPE_User", ""), 0);
}

TEST_F(HiveLoading, AnAlreadyLoadedNameIsRefusedAndTheFirstHiveStays) {
  ASSERT_EQ(LoadHive(kHkeyLocalMachine, "_WinPE_SYSTEM", kImageSystem), 0);
  // The name check ignores case, so _winpe_system collides with the hive already loaded.
  EXPECT_EQ(LoadHive(kHkeyLocalMachine, "_winpe_system", kImageSoftware), 183);
  EXPECT_EQ(LoadHive(kHkeyLocalMachine, "SOFTWARE", kImageSoftware), 183) << "the machine's own hive";
  // Loading the same file a second time under a new name is refused while the file is still open.
  EXPECT_EQ(LoadHive(kHkeyLocalMachine, "_WinPE_Again", kImageSystem), 32) << "the file is in use";
  // None of the refused loads disturbs the hive loaded first.
  EXPECT_TRUE(RegKeyExists(kHkeyLocalMachine, "\\_WinPE_SYSTEM\\ControlSet001", 0));
  EXPECT_EQ(UnloadHive(kHkeyLocalMachine, "_WinPE_SYSTEM", ""), 0);
}

TEST_F(HiveLoading, UnloadingWhatIsNotLoadedAnswersZero) {
  // Unloading a name that is not loaded also answers 0, so a caller cannot tell it apart from a
  // real unload.
  EXPECT_EQ(UnloadHive(kHkeyLocalMachine, "_WinPE_SYSTEM", kImageSystem), 0);
  EXPECT_EQ(UnloadHive(kHkeyUsers, "_WinPE_User", ""), 0);
}

TEST_F(HiveLoading, AMissingFileAnswersNotFound) {
  EXPECT_EQ(LoadHive(kHkeyLocalMachine, "_WinPE_SYSTEM", "C:\\Image\\NoSuchHive"), 2);
}

TEST_F(HiveLoading, HiveStaysLoadedWhileAKeyInItIsOpen) {
  ASSERT_EQ(LoadHive(kHkeyLocalMachine, "_WinPE_SYSTEM", kImageSystem), 0);
  platform::HKEY open = 0;
  // The open handle inside the hive keeps it loaded.
  ASSERT_EQ(platform::Registry().OpenKey(kHkeyLocalMachine, "_WinPE_SYSTEM\\Select", platform::kKeyRead, open), 0);
  // The raw UnLoadKey call reports a failure while the handle is open.
  EXPECT_EQ(platform::Registry().UnLoadKey(kHkeyLocalMachine, "_WinPE_SYSTEM"), 5);
  // UnloadHive drops that failure and answers 0 even though the hive is still loaded.
  EXPECT_EQ(UnloadHive(kHkeyLocalMachine, "_WinPE_SYSTEM", ""), 0) << "the failure is dropped";
  EXPECT_TRUE(RegKeyExists(kHkeyLocalMachine, "\\_WinPE_SYSTEM\\Select", 0));
  platform::Registry().CloseKey(open);
  // Only after CloseKey does unloading actually remove the hive.
  EXPECT_EQ(UnloadHive(kHkeyLocalMachine, "_WinPE_SYSTEM", ""), 0);
  EXPECT_FALSE(RegKeyExists(kHkeyLocalMachine, "\\_WinPE_SYSTEM\\Select", 0));
}

struct DamageCase {
  const char* name;
  std::function<void(std::string&)> Damage;
};

class DamagedHives : public HiveLoading, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedHives, AreRefusedUnchangedAndLeaveNoKeyBehind) {
  std::string bytes = qbcd_test::FileBytes(Native(kImageSystem));
  // The bytes are changed in memory and then written as a separate file, so the intact image hive
  // is kept for the reload below.
  GetParam().Damage(bytes);
  const std::string damaged = "C:\\Image\\Damaged";
  machine_.WriteFile(damaged, bytes);

  // A damaged file must be refused with this code, left byte for byte as written, and leave no key
  // behind.
  EXPECT_EQ(LoadHive(kHkeyLocalMachine, "_WinPE_SYSTEM", damaged), 1017);
  EXPECT_EQ(qbcd_test::FileBytes(Native(damaged)), bytes);
  EXPECT_FALSE(RegKeyExists(kHkeyLocalMachine, "\\_WinPE_SYSTEM", 1));
  // The same name then loads the intact hive, so a failed load does not hold the name.
  EXPECT_EQ(LoadHive(kHkeyLocalMachine, "_WinPE_SYSTEM", kImageSystem), 0) << "the name is free again";
  EXPECT_EQ(UnloadHive(kHkeyLocalMachine, "_WinPE_SYSTEM", ""), 0);
}

// The cases shorten the file, keep only its first 0x1000 bytes, alter single bytes at fixed
// offsets, empty it, or replace it with text that is not a hive.
INSTANTIATE_TEST_SUITE_P(Damage, DamagedHives,
                         ::testing::Values(DamageCase{"Truncated", [](std::string& b) { b.resize(b.size() - 0x800); }},
                                           DamageCase{"OnlyTheBaseBlock", [](std::string& b) { b.resize(0x1000); }},
                                           DamageCase{"WrongChecksum", [](std::string& b) { b[0x30] ^= 0x55; }},
                                           DamageCase{"BinSignatureBroken", [](std::string& b) { b[0x1000] = 'X'; }},
                                           DamageCase{"RootKeyCellBroken", [](std::string& b) { b[0x1024] = 'X'; }},
                                           DamageCase{"EmptyFile", [](std::string& b) { b.clear(); }},
                                           DamageCase{
                                               "NoHiveAtAll",
                                               [](std::string& b) { b = "Windows Registry Editor Version 5.00\r\n"; }}),
                         qbcd_test::CaseName());

TEST_F(HiveLoading, EventLogSourceHoldsCategoryValuesOnlyWithCategories) {
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
  // One source gets an empty message file and 2 categories; the other gets msg.dll and no
  // categories.
  ASSERT_TRUE(RegisterEventLogSource("Application", "KRT HiveManager", "", 7, 2));
  ASSERT_TRUE(RegisterEventLogSource("Application", "No Categories", "msg.dll", 7, 0));
  uint32_t type = 0;
  std::string data;
  using namespace std::string_literals;
  const struct {
    std::string Source, Name;
    int32_t Error;
    uint32_t Type;
    std::string Data;
  } expected[] = {{"KRT HiveManager", "EventMessageFile", 0, platform::kRegExpandSz, "\0"s},
                  {"KRT HiveManager", "TypesSupported", 0, platform::kRegDword, "\x07\0\0\0"s},
                  {"KRT HiveManager", "CategoryMessageFile", 0, platform::kRegExpandSz, "\0"s},
                  {"KRT HiveManager", "CategoryCount", 0, platform::kRegDword, "\x02\0\0\0"s},
                  {"No Categories", "EventMessageFile", 0, platform::kRegExpandSz, "msg.dll\0"s},
                  {"No Categories", "CategoryMessageFile", 2, 0, ""},
                  {"No Categories", "CategoryCount", 2, 0, ""}};
  for (const auto& e : expected) {
    data.clear();
    // Type and data are reset before each read, so a failed read cannot show the previous entry's
    // values.
    type = 0;
    EXPECT_EQ(qbcd_test::GetRawValue(kHkeyLocalMachine, key + e.Source, e.Name, type, data), e.Error) << e.Name;
    EXPECT_EQ(type, e.Type) << e.Source << " " << e.Name;
    EXPECT_EQ(data, e.Data) << e.Source << " " << e.Name;
  }
  // The value is checked in the SYSTEM file itself, under ControlSet001 rather than the
  // CurrentControlSet path used for writing.
  const std::string system = Native("C:\\Windows\\System32\\config\\SYSTEM");
  EXPECT_EQ(
      qbcd_test::Hivexget(system, "ControlSet001\\Services\\EventLog\\Application\\KRT HiveManager", "TypesSupported")
          .Output,
      "7")
      << "written into the control set that CurrentControlSet names";
}

// Every program start registers the source again; a SYSTEM hive that grew each time would fill the disk.
TEST_F(HiveLoading, RegisteringAnEventLogSourceAgainLeavesTheSystemHiveAsItIs) {
  const std::string system = Native("C:\\Windows\\System32\\config\\SYSTEM");
  ASSERT_TRUE(RegisterEventLogSource("Application", "KRT HiveManager", "", 7, 2));
  // The file after the first registration is the reference that every later start must match
  // exactly.
  const std::string registered = qbcd_test::FileBytes(system);
  for (int start = 0; start < 2; ++start) {
    // Each round resets the services to simulate a new start and then registers with identical
    // arguments.
    platform::ResetServices();  // a new program start reads the hive again
    ASSERT_TRUE(RegisterEventLogSource("Application", "KRT HiveManager", "", 7, 2));
    EXPECT_EQ(qbcd_test::FileBytes(system), registered) << "start " << start;
  }
  // A changed category count must change the file, which shows the checks above compare real
  // writes and not a file that is never touched.
  ASSERT_TRUE(RegisterEventLogSource("Application", "KRT HiveManager", "", 7, 3));
  EXPECT_NE(qbcd_test::FileBytes(system), registered) << "another category count is written";
}

}  // namespace
