// The registry of the simulated machine on its hive files, at the platform interface.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "machine/layout.h"
#include "platform/platform.h"
#include "platform/posix/registry_hives.h"
#include "platform/shell.h"
#include "tests/registry/hivex_tool.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

using namespace std::string_literals;
using platform::HKEY;
using platform::kHkeyCurrentUser;
using platform::kHkeyLocalMachine;
using platform::kKeyAllAccess;
using platform::kKeyRead;

// Gtest builds a new fixture for each test, so each test gets its own 64-bit TempMachine. Hive and
// UserHive turn the Windows paths of the hive files into native paths. Tests then read those files
// with the hivex tool, or compare their bytes, to see what actually reached the disk rather than
// what the registry holds in memory.
class HiveRegistry : public ::testing::Test {
 protected:
  std::string Hive(const std::string& name) const { return machine_.Native("C:\\Windows\\System32\\config\\" + name); }
  std::string UserHive() const { return machine_.Native("C:\\Users\\Tester\\NTUSER.DAT"); }

  qbcd_test::TempMachine machine_{64};
};

// These are standard Windows error codes. 2 is file not found, 5 is access denied, 161 is bad
// pathname, 87 is invalid parameter and 6 is invalid handle.
TEST_F(HiveRegistry, AnswersWindowsErrorCodes) {
  HKEY key = 0;
  uint32_t type;
  std::string data;
  EXPECT_EQ(platform::Registry().OpenKey(kHkeyLocalMachine, "SOFTWARE\\NoSuchKey", kKeyRead, key), 2);
  // HARDWARE answers 2 just like a missing key below SOFTWARE.
  EXPECT_EQ(platform::Registry().OpenKey(kHkeyLocalMachine, "HARDWARE", kKeyRead, key), 2);
  EXPECT_EQ(platform::Registry().CreateKey(kHkeyLocalMachine, "NewTopLevel\\Below", kKeyAllAccess, key), 5)
      << "the top level of HKLM holds only hives";
  // A doubled backslash leaves an empty name part and a leading backslash an empty first part;
  // both answer 161 rather than the not-found 2.
  EXPECT_EQ(platform::Registry().OpenKey(kHkeyLocalMachine, "SOFTWARE\\\\Microsoft", kKeyRead, key), 161);
  EXPECT_EQ(platform::Registry().OpenKey(kHkeyLocalMachine, "\\SOFTWARE", kKeyRead, key), 161);
  // A single name part of 256 characters answers 87 rather than 2.
  EXPECT_EQ(platform::Registry().OpenKey(kHkeyLocalMachine, "SOFTWARE\\" + std::string(256, 'k'), kKeyRead, key), 87);
  // An unknown handle answers 6 for opening and for closing. So does the performance-data root,
  // which this registry does not serve.
  EXPECT_EQ(platform::Registry().OpenKey(0x1234, "SOFTWARE", kKeyRead, key), 6);
  EXPECT_EQ(platform::Registry().QueryValue(platform::kHkeyPerformanceData, "Global", type, data), 6);
  EXPECT_EQ(platform::Registry().CloseKey(0x1234), 6);
  // A predefined root such as HKCU can be queried directly, without OpenKey; only the missing
  // value makes this call answer 2.
  EXPECT_EQ(platform::Registry().QueryValue(kHkeyCurrentUser, "NoSuchValue", type, data), 2);
}

// Each handle carries the access mask it was opened with. A kKeyRead handle refuses SetValue with
// 5, and a kKeySetValue handle refuses QueryValue with 5, even for PATH, which a new machine's
// Environment does hold.
TEST_F(HiveRegistry, ReadOnlyHandlesCannotWriteAndWriteOnlyHandlesCannotRead) {
  HKEY key = 0;
  ASSERT_EQ(platform::Registry().OpenKey(kHkeyCurrentUser, "Environment", kKeyRead, key), 0);
  // The s literal keeps the embedded NUL. A REG_SZ value carries its terminator as part of its
  // bytes.
  EXPECT_EQ(platform::Registry().SetValue(key, "X", platform::kRegSz, "x\0"s), 5);
  platform::Registry().CloseKey(key);
  ASSERT_EQ(platform::Registry().OpenKey(kHkeyCurrentUser, "Environment", platform::kKeySetValue, key), 0);
  uint32_t type;
  std::string data;
  EXPECT_EQ(platform::Registry().QueryValue(key, "PATH", type, data), 5);
  platform::Registry().CloseKey(key);
}

TEST_F(HiveRegistry, ValuesOfEveryTypeKeepTheirExactBytes) {
  // Each value is named after its type. REG_MULTI_SZ, which is 7, becomes T7, the name the hivex
  // check at the end reads.
  const auto nameOf = [](uint32_t type) { return std::string("T").append(std::to_string(type)); };
  // The cases cover the extremes of a value. There is empty data under kRegNone, bytes including
  // 0x00 and 0xFF, and a type number no Windows constant names; each must come back with its type
  // and every byte unchanged.
  const std::pair<uint32_t, std::string> values[] = {{platform::kRegBinary, "\0\x01\xFE\xFF"s},
                                                     {platform::kRegQword, "\x01\0\0\0\0\0\0\x80"s},
                                                     {platform::kRegNone, ""s},
                                                     {platform::kRegDwordBigEndian, "\0\0\0\x09"s},
                                                     {0x12345u, "custom"s},
                                                     {platform::kRegMultiSz, "one\0two\0\0"s}};
  for (const auto& [storedType, bytes] : values)
    qbcd_test::PutRawValue(kHkeyCurrentUser, "Software\\Types", nameOf(storedType), storedType, bytes);
  platform::ResetServices();  // read back from the file, not from memory
  for (const auto& [storedType, bytes] : values) {
    uint32_t type = 0;
    std::string data;
    ASSERT_EQ(qbcd_test::GetRawValue(kHkeyCurrentUser, "Software\\Types", nameOf(storedType), type, data), 0);
    EXPECT_EQ(type, storedType);
    EXPECT_EQ(data, bytes) << storedType;
  }
  // The 8-bit strings were converted to UTF-16 on the way into the file. Hivex prints the strings
  // of a multi-string one per line, so only the first seven characters, "one\ntwo", are compared.
  EXPECT_EQ(qbcd_test::Hivexget(UserHive(), "Software\\Types", "T7").Output.substr(0, 7), "one\ntwo")
      << "stored as UTF-16";
}

// No ResetServices is needed here. CloseKey alone must have written the value, because Hivexget
// reads the hive file directly.
TEST_F(HiveRegistry, WrittenKeyReachesTheFileWhenClosed) {
  HKEY key = 0;
  ASSERT_EQ(platform::Registry().CreateKey(kHkeyCurrentUser, "Software\\Closed", kKeyAllAccess, key), 0);
  ASSERT_EQ(platform::Registry().SetValue(key, "V", platform::kRegSz, "done\0"s), 0);
  ASSERT_EQ(platform::Registry().CloseKey(key), 0);
  EXPECT_EQ(qbcd_test::Hivexget(UserHive(), "Software\\Closed", "V").Output, "done");
}

// libhivex never reuses freed space: a rewritten value would grow the file on every program start.
TEST_F(HiveRegistry, RewritingWhatAHiveHoldsLeavesItsFileAsItIs) {
  // The first writes create both values. The byte snapshots are taken only after them, so the loop
  // checks rewrites of values that already exist with the same type and bytes.
  const std::string system = Hive("SYSTEM"), user = UserHive();
  qbcd_test::PutRawValue(kHkeyLocalMachine, "SYSTEM\\Setup", "Probe", platform::kRegDword, "\x01\0\0\0"s);
  ASSERT_EQ(platform::Registry().SetValue(kHkeyCurrentUser, "Probe", platform::kRegSz, "root\0"s), 0);
  const std::string systemBytes = qbcd_test::FileBytes(system), userBytes = qbcd_test::FileBytes(user);

  // There are two rounds. The first writes through the services as they stand; the second writes
  // after ResetServices has reloaded the files, as a later program start would.
  for (int start = 0; start < 2; ++start) {
    // The names differ from the first writes only in letter case. Registry names compare without
    // case, so these rewrite the very same values.
    qbcd_test::PutRawValue(kHkeyLocalMachine, "SYSTEM\\SETUP", "PROBE", platform::kRegDword, "\x01\0\0\0"s);
    // This value sits directly on the predefined HKCU root, with no subkey opened.
    ASSERT_EQ(platform::Registry().SetValue(kHkeyCurrentUser, "probe", platform::kRegSz, "root\0"s), 0);
    EXPECT_EQ(qbcd_test::FileBytes(system), systemBytes) << "through a key it opened, start " << start;
    EXPECT_EQ(qbcd_test::FileBytes(user), userBytes) << "through a predefined key, start " << start;
    platform::ResetServices();  // the next program start reads the files again
  }

  // The bytes are the same but the type is now binary. That must count as a change, both in the
  // file and in what is read back.
  qbcd_test::PutRawValue(kHkeyLocalMachine, "SYSTEM\\Setup", "Probe", platform::kRegBinary, "\x01\0\0\0"s);
  EXPECT_NE(qbcd_test::FileBytes(system), systemBytes) << "the same bytes of another type are a change";
  uint32_t type = 0;
  std::string data;
  ASSERT_EQ(qbcd_test::GetRawValue(kHkeyLocalMachine, "SYSTEM\\Setup", "Probe", type, data), 0);
  EXPECT_EQ(type, platform::kRegBinary);
}

TEST_F(HiveRegistry, ChangesOfKeysLeftOpenReachTheFileWhenTheProcessEnds) {
  // The child writes through a key it never closes and leaves by std::exit. std::exit does not
  // destroy automatic objects, so the child's copy of machine_ leaves the machine folder alone for
  // the parent to read. Exit code 1 reports a failed write, which the parent asserts against.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HKEY key = 0;
    const bool written =
        platform::Registry().CreateKey(kHkeyCurrentUser, "Software\\LeftOpen", kKeyAllAccess, key) == 0 &&
        platform::Registry().SetValue(key, "V", platform::kRegSz, "kept\0"s) == 0;
    std::exit(written ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The value is found in the file although CloseKey was never called. So the change is written
  // when the process ends.
  EXPECT_EQ(qbcd_test::Hivexget(UserHive(), "Software\\LeftOpen", "V").Output, "kept");
}

TEST_F(HiveRegistry, SeesWhatAnotherProcessWroteSinceItsLastRead) {
  uint32_t type;
  std::string data;
  // This first read makes the registry load the user hive, so the later read must notice that the
  // file has since changed.
  ASSERT_EQ(qbcd_test::GetRawValue(kHkeyCurrentUser, "Environment", "PATH", type, data), 0);
  {
    // A second HiveRegistry over the same machine folder stands in for another process writing the
    // user hive.
    platform::HiveRegistry other{platform::Machine(machine_.Folder())};
    HKEY key = 0;
    ASSERT_EQ(other.CreateKey(kHkeyCurrentUser, "Environment", kKeyAllAccess, key), 0);
    ASSERT_EQ(other.SetValue(key, "PATH", platform::kRegSz, "D:\\Other\0"s), 0);
    ASSERT_EQ(other.CloseKey(key), 0);
  }
  // This read must return the other writer's PATH and not the copy loaded before.
  ASSERT_EQ(qbcd_test::GetRawValue(kHkeyCurrentUser, "Environment", "PATH", type, data), 0);
  EXPECT_EQ(data, "D:\\Other\0"s);
}

// Another writer's way of putting new bytes of the same size in a hive file's place, each leaving
// only one part of the file's status changed: the registry's check of the file must catch each.
struct HiveChangeCase {
  const char* name;
  void (*Replace)(const std::string& hive, const std::string& bytes);
};

void WriteBytes(const std::string& path, const std::string& bytes) {
  // The temporary ofstream is closed at the end of this statement. Any time set afterwards is
  // therefore not disturbed by a late flush.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A new file renamed over the hive, its time Shift after the hive's.
void RenameOver(const std::string& hive, const std::string& bytes, std::chrono::seconds shift) {
  // The new file is made next to the hive, so the rename stays within one file system and replaces
  // the hive at once.
  const std::string fresh = hive + ".new";
  WriteBytes(fresh, bytes);
  // The time is set before the rename, and the renamed file keeps it. A shift of 0 copies the
  // hive's time exactly.
  std::filesystem::last_write_time(fresh, std::filesystem::last_write_time(hive) + shift);
  std::filesystem::rename(fresh, hive);
}

// With the hive's own time: only the file's identity changes.
void RenamedOverWithTheSameTime(const std::string& hive, const std::string& bytes) {
  // The size, contents length and time all match the old hive. Only the file's identity tells the
  // two apart.
  RenameOver(hive, bytes, std::chrono::seconds(0));
}

// The same file written over: only the time changes (set a second on, which no clock's coarseness hides).
void RewrittenInPlace(const std::string& hive, const std::string& bytes) {
  // The file keeps its identity and size. Setting the time one second after the old one makes the
  // time the only sign of the change.
  const auto before = std::filesystem::last_write_time(hive);
  WriteBytes(hive, bytes);
  std::filesystem::last_write_time(hive, before + std::chrono::seconds(1));
}

// Read and Write go through the raw value helpers on value V under Software\Probe of the user
// hive.
class ChangedHive : public HiveRegistry, public ::testing::WithParamInterface<HiveChangeCase> {
 protected:
  std::string Read() {
    uint32_t type = 0;
    std::string data;
    EXPECT_EQ(qbcd_test::GetRawValue(kHkeyCurrentUser, "Software\\Probe", "V", type, data), 0);
    return data;
  }
  void Write(const std::string& value) {
    qbcd_test::PutRawValue(kHkeyCurrentUser, "Software\\Probe", "V", platform::kRegSz, value);
  }
};

// "first\0" and "other\0" are both six bytes. Writing either should leave hive files of one size,
// which the assertion below confirms before the case can mean anything.
TEST_P(ChangedHive, IsReadAgainAtTheNextRead) {
  Write("first\0"s);
  const std::string first = qbcd_test::FileBytes(UserHive());
  Write("other\0"s);
  const std::string other = qbcd_test::FileBytes(UserHive());
  ASSERT_EQ(first.size(), other.size()) << "the case needs two hives of one size";
  ASSERT_NE(first, other);
  // The first hive is put back with a new identity and a time two seconds later. Any check of the
  // file sees this change, so the registry's copy of the file matches the first hive again before
  // the case under test runs.
  RenameOver(UserHive(), first, std::chrono::seconds(2));
  ASSERT_EQ(Read(), "first\0"s) << "the registry took in the first hive";

  // The parameter's writer now changes only one part of the file's status. Read must still see the
  // other bytes.
  GetParam().Replace(UserHive(), other);
  EXPECT_EQ(Read(), "other\0"s);
  EXPECT_EQ(Read(), "other\0"s) << "and keeps it while the file stays as it is";
}

INSTANTIATE_TEST_SUITE_P(Writers, ChangedHive,
                         ::testing::Values(HiveChangeCase{"RenamedOverWithTheSameTime", &RenamedOverWithTheSameTime},
                                           HiveChangeCase{"RewrittenInPlace", &RewrittenInPlace}),
                         qbcd_test::CaseName());

TEST_F(HiveRegistry, CurrentControlSetFollowsSelectCurrent) {
  // The marker is written under ControlSet002 directly.
  qbcd_test::PutRawValue(kHkeyLocalMachine, "SYSTEM\\ControlSet002\\Control\\Marker", "", platform::kRegSz, "2\0"s);
  HKEY key = 0;
  EXPECT_EQ(
      platform::Registry().OpenKey(kHkeyLocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Marker", kKeyRead, key), 2);
  // "\x02\0\0\0" is the little-endian DWORD 2. Select\Current now names ControlSet002, so
  // CurrentControlSet leads to the marker, and a lower-case path finds it as well.
  qbcd_test::PutRawValue(kHkeyLocalMachine, "SYSTEM\\Select", "Current", platform::kRegDword, "\x02\0\0\0"s);
  ASSERT_EQ(
      platform::Registry().OpenKey(kHkeyLocalMachine, "system\\currentcontrolset\\Control\\Marker", kKeyRead, key), 0);
  platform::Registry().CloseKey(key);
}

TEST_F(HiveRegistry, ClassesRootIsTheSoftwareHivesClasses) {
  // A write through HKCR must land under SOFTWARE\Classes of HKLM.
  qbcd_test::PutRawValue(platform::kHkeyClassesRoot, ".qbcd", "", platform::kRegSz, "QbcdFile\0"s);
  uint32_t type;
  std::string data;
  ASSERT_EQ(qbcd_test::GetRawValue(kHkeyLocalMachine, "SOFTWARE\\Classes\\.qbcd", "", type, data), 0);
  EXPECT_EQ(data, "QbcdFile\0"s);
  platform::ResetServices();
  // The SOFTWARE hive file holds the key once the services are reset, as the hivex tool's status
  // of 0 shows.
  EXPECT_EQ(qbcd_test::Hivexget(Hive("SOFTWARE"), "Classes\\.qbcd", "").Status, 0);
}

TEST_F(HiveRegistry, ThirtyTwoBitViewTwinsOnlyTheRedirectedClassTrees) {
  uint32_t type;
  std::string view32, view64;
  const std::string clsid = "SOFTWARE\\Classes\\CLSID\\{21EC2020-3AEA-1069-A2DD-08002B30309D}";
  // The same CLSID key is read once with the default access and once with kKeyWow64_64Key; both
  // must exist.
  ASSERT_EQ(qbcd_test::GetRawValue(kHkeyLocalMachine, clsid, "", type, view32, kKeyRead), 0);
  ASSERT_EQ(qbcd_test::GetRawValue(kHkeyLocalMachine, clsid, "", type, view64, kKeyRead | platform::kKeyWow64_64Key),
            0);
  EXPECT_EQ(view32, "Control Panel\0"s);
  qbcd_test::PutRawValue(kHkeyLocalMachine, "SOFTWARE\\Classes\\CLSID\\{Only64}", "", platform::kRegSz, "x\0"s,
                         kKeyAllAccess | platform::kKeyWow64_64Key);
  qbcd_test::PutRawValue(kHkeyLocalMachine, "SOFTWARE\\Classes\\.shared", "", platform::kRegSz, "x\0"s,
                         kKeyAllAccess | platform::kKeyWow64_64Key);
  HKEY key = 0;
  // A key made only in the 64-bit view under Classes\CLSID is missing from the default view, which
  // is redirected there.
  EXPECT_EQ(platform::Registry().OpenKey(kHkeyLocalMachine, "SOFTWARE\\Classes\\CLSID\\{Only64}", kKeyRead, key), 2);
  // A key made directly under Classes is shared, so the default view sees it.
  ASSERT_EQ(platform::Registry().OpenKey(kHkeyLocalMachine, "SOFTWARE\\Classes\\.shared", kKeyRead, key), 0);
  platform::Registry().CloseKey(key);
}

// What a new machine's hives hold, read with the independent tool.
class NewMachineHives : public ::testing::TestWithParam<int> {
 protected:
  std::string Software() const { return machine_.Native("C:\\Windows\\System32\\config\\SOFTWARE"); }
  bool Is64() const { return GetParam() == 64; }
  // Gtest allows GetParam in the fixture's members, so each case builds a 32- or 64-bit machine.
  qbcd_test::TempMachine machine_{GetParam()};
};

TEST_P(NewMachineHives, HoldProgramFilesAndTheirWow6432NodeTwinsAsRealOnesDo) {
  const std::string key = "Microsoft\\Windows\\CurrentVersion";
  EXPECT_EQ(qbcd_test::Hivexget(Software(), key, "ProgramFilesDir").Output, "C:\\Program Files");
  EXPECT_EQ(qbcd_test::Hivexget(Software(), key, "CommonFilesDir").Output, "C:\\Program Files\\Common Files");
  // The Wow6432Node twin exists only on a 64-bit machine. On a 32-bit machine hivex fails and
  // prints nothing, which the two checks below both demand.
  const auto twin = qbcd_test::Hivexget(Software(), "Wow6432Node\\" + key, "ProgramFilesDir");
  EXPECT_EQ(twin.Status == 0, Is64());
  EXPECT_EQ(twin.Output, Is64() ? "C:\\Program Files (x86)" : "");
  const std::string system = machine_.Native("C:\\Windows\\System32\\config\\SYSTEM");
  EXPECT_EQ(
      qbcd_test::Hivexget(system, "ControlSet001\\Control\\Session Manager\\Environment", "PROCESSOR_ARCHITECTURE")
          .Output,
      Is64() ? "AMD64" : "x86");
}

TEST_P(NewMachineHives, ShellFoldersAgreeWithTheShellsFolders) {
  const std::string user = machine_.Native("C:\\Users\\Tester\\NTUSER.DAT");
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  const std::pair<int, const char*> folders[] = {{platform::kCsidlDesktopDirectory, "Desktop"},
                                                 {platform::kCsidlAppData, "AppData"},
                                                 {platform::kCsidlPersonal, "Personal"}};
  // Only the three folders named in the table are compared. Each is matched by its CSIDL against
  // the machine's known folders for its bitness and the user Tester.
  for (const auto& known : platform::KnownFolders(GetParam(), "Tester"))
    for (const auto& [csidl, name] : folders)
      if (known.Csidl == csidl) {
        EXPECT_EQ(qbcd_test::Hivexget(user, key, name).Output, known.Path) << name;
      }
  // key.substr(9) drops the nine characters of "Software\\". The SOFTWARE hive's root already is
  // HKLM\SOFTWARE, so the path within that file is the rest.
  EXPECT_EQ(qbcd_test::Hivexget(Software(), key.substr(9), "Common Desktop").Output, "C:\\Users\\Public\\Desktop");
  EXPECT_EQ(qbcd_test::Hivexget(Software(), "Microsoft\\Windows NT\\CurrentVersion", "SystemRoot").Output,
            "C:\\Windows");
  // A status of 0 means the user hive holds a PATH value at all.
  EXPECT_EQ(qbcd_test::Hivexget(user, "Environment", "PATH").Status, 0);
}

INSTANTIATE_TEST_SUITE_P(Bits, NewMachineHives, ::testing::Values(32, 64), qbcd_test::NumberedCaseName("Machine"));

}  // namespace
