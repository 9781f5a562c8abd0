/*
 * Tests the free registry helpers on temporary machines: reading and writing strings and DWORDs by
 * root, key path and value name, splitting "ROOT\key\value" paths, naming roots, key existence in
 * the 32- and 64-bit views, and hive loading and event-source registration for a user who is not
 * an administrator. Results are checked either through the raw put and get helpers or by running
 * hivexget on the hive file, so a check does not rely on the helper being tested. Helper key paths
 * start with a backslash, while raw paths and hivexget keys have none.
 */
#include "creator/registry/registry_helpers.h"

#include <gtest/gtest.h>

#include <fstream>

#include "creator/registry/hive_loading.h"
#include "platform/exception.h"
#include "platform/platform.h"
#include "tests/registry/hivex_tool.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

using platform::kHkeyCurrentUser;
using platform::kHkeyLocalMachine;
using namespace std::string_literals;

// The leading and trailing backslashes match the key form the helpers accept.
constexpr const char* kCurrentVersion = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";

class RegistryHelpers : public ::testing::Test {
 protected:
  // Both map a path on the machine to the host file that backs that hive, so hivexget can read it.
  std::string UserHive() const { return machine_.Native("C:\\Users\\Tester\\NTUSER.DAT"); }
  std::string SoftwareHive() const { return machine_.Native("C:\\Windows\\System32\\config\\SOFTWARE"); }

  qbcd_test::TempMachine machine_{64};
};

// name doubles as the test case name; Stored holds the exact raw bytes, Read the expected result
// and Expected the text returned on success.
struct ReadCase {
  const char* name;
  uint32_t Type;
  std::string Stored;
  bool Read;
  std::string Expected;
};

class RegReadStringCases : public RegistryHelpers, public ::testing::WithParamInterface<ReadCase> {};

// The "untouched" preset shows that a read that fails or is refused leaves the output string
// alone.
TEST_P(RegReadStringCases, AnswersTextKindsOnlyAndLeavesValueOtherwise) {
  const ReadCase& c = GetParam();
  qbcd_test::PutRawValue(kHkeyCurrentUser, "Software\\Qbcd\\Read", c.name, c.Type, c.Stored);
  std::string value = "untouched";
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, "\\Software\\Qbcd\\Read\\", c.name, value, 32), c.Read);
  EXPECT_EQ(value, c.Read ? c.Expected : "untouched");
}

// A MULTI_SZ value "a\0b\0\0" reads as "a\r\nb\r\n", with each item followed by CRLF. An SZ value
// stops at its first NUL, and an EXPAND_SZ value is returned unexpanded.
INSTANTIATE_TEST_SUITE_P(Values, RegReadStringCases,
                         ::testing::Values(ReadCase{"DwordIsNoText", platform::kRegDword, "\x01\0\0\0"s, false, ""},
                                           ReadCase{"BinaryIsNoText", platform::kRegBinary, "a\0b\0"s, false, ""},
                                           ReadCase{"MultiSzItemsEndInCrLf", platform::kRegMultiSz, "a\0b\0\0"s, true,
                                                    "a\r\nb\r\n"},
                                           ReadCase{"EmptyMultiSz", platform::kRegMultiSz, ""s, true, ""},
                                           ReadCase{"SzOfOnlyItsNul", platform::kRegSz, "\0"s, true, ""},
                                           ReadCase{"SzCutAtFirstNul", platform::kRegSz, "abc\0def\0"s, true, "abc"},
                                           ReadCase{"ExpandSzAsStored", platform::kRegExpandSz, "%SystemRoot%\\x\0"s,
                                                    true, "%SystemRoot%\\x"}),
                         qbcd_test::CaseName());

TEST_F(RegistryHelpers, MissingValueOrKeyAnswersFalseAndLeavesValue) {
  std::string value = "untouched";
  EXPECT_FALSE(RegReadString(kHkeyLocalMachine, kCurrentVersion, "NoSuchValue", value, 32));
  EXPECT_FALSE(RegReadString(kHkeyLocalMachine, "\\SOFTWARE\\NoSuchKey\\", "", value, 32));
  EXPECT_EQ(value, "untouched");
}

struct WriteCase {
  const char* name;
  TRegDataKind Kind;
  std::string Text;
  bool Written;
  uint32_t Type;
  std::string Stored;
};

class RegWriteStringExCases : public RegistryHelpers, public ::testing::WithParamInterface<WriteCase> {};

// A refused kind must leave no value behind, which the raw read reports as error 2. A written
// value must read back as the text that was written, so "a\0b\0" with no closing double NUL reads
// as "a\r\nb".
TEST_P(RegWriteStringExCases, StoresTheKindsTypeAndBytesAndReadsBack) {
  const WriteCase& c = GetParam();
  EXPECT_EQ(RegWriteStringEx(kHkeyCurrentUser, "\\Software\\Qbcd\\Write", c.name, c.Text, c.Kind, 32), c.Written);
  uint32_t type = 0;
  std::string stored;
  const int32_t error = qbcd_test::GetRawValue(kHkeyCurrentUser, "Software\\Qbcd\\Write", c.name, type, stored);
  if (!c.Written) {
    EXPECT_EQ(error, 2) << "nothing is written for this kind";
    return;
  }
  ASSERT_EQ(error, 0);
  EXPECT_EQ(type, c.Type);
  EXPECT_EQ(stored, c.Stored);
  std::string back;
  EXPECT_TRUE(RegReadString(kHkeyCurrentUser, "\\Software\\Qbcd\\Write", c.name, back, 32));
  EXPECT_EQ(back, c.Text);
}

// Each CRLF in multi-string text becomes a NUL. A final CRLF adds the list's closing NUL
// ("a\0b\0\0"); without it the last item ends with a single NUL ("a\0b\0"). An empty SZ is one NUL
// byte.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RegWriteStringExCases,
    ::testing::Values(
        WriteCase{"EmptySzIsOneNul", rdkString, "", true, platform::kRegSz, "\0"s},
        WriteCase{"Sz", rdkString, "C:\\Tools", true, platform::kRegSz, "C:\\Tools\0"s},
        WriteCase{"ExpandSz", rdkExpandString, "%TEMP%\\x", true, platform::kRegExpandSz, "%TEMP%\\x\0"s},
        WriteCase{"MultiSzEndingInCrLf", rdkMultiString, "a\r\nb\r\n", true, platform::kRegMultiSz, "a\0b\0\0"s},
        WriteCase{"MultiSzWithoutFinalCrLf", rdkMultiString, "a\r\nb", true, platform::kRegMultiSz, "a\0b\0"s},
        WriteCase{"BinaryKindRefused", rdkBinary, "x", false, 0, ""},
        WriteCase{"DwordKindRefused", rdkInteger, "1", false, 0, ""}),
    qbcd_test::CaseName());

// The fresh machine has no Software\Qbcd, so the write has to create two missing parent keys. -2
// is stored in two's complement, little-endian: FE FF FF FF. RegReadString then refuses the DWORD.
TEST_F(RegistryHelpers, RegWriteDwordCreatesParentsAndStoresFourLittleEndianBytes) {
  ASSERT_FALSE(RegKeyExists(kHkeyCurrentUser, "\\Software\\Qbcd", 0));
  EXPECT_TRUE(RegWriteDWORD(kHkeyCurrentUser, "\\Software\\Qbcd\\Deep\\Er", "Cache", -2, 32));
  EXPECT_TRUE(RegKeyExists(kHkeyCurrentUser, "\\Software\\Qbcd\\Deep", 0));
  uint32_t type = 0;
  std::string stored;
  ASSERT_EQ(qbcd_test::GetRawValue(kHkeyCurrentUser, "Software\\Qbcd\\Deep\\Er", "Cache", type, stored), 0);
  EXPECT_EQ(type, platform::kRegDword);
  EXPECT_EQ(stored, "\xFE\xFF\xFF\xFF"s);
  std::string text = "untouched";
  EXPECT_FALSE(RegReadString(kHkeyCurrentUser, "\\Software\\Qbcd\\Deep\\Er", "Cache", text, 32));
}

// The key is written with no leading backslash and read back with leading and trailing
// backslashes; both name the same key.
TEST_F(RegistryHelpers, KeyPathWithAndWithoutLeadingBackslashNameTheSameKey) {
  ASSERT_TRUE(RegWriteString(kHkeyCurrentUser, "Software\\Qbcd\\Forms", "V", "relative", 32));
  std::string value;
  EXPECT_TRUE(RegReadString(kHkeyCurrentUser, "\\Software\\Qbcd\\Forms\\", "V", value, 32));
  EXPECT_EQ(value, "relative");
}

// The second write, spelled in other cases, updates the same key and value. hivexget shows one
// value, which keeps the spelling of the first write and holds the second write's data.
TEST_F(RegistryHelpers, NamesMatchWithoutCaseAndKeepTheirStoredSpelling) {
  ASSERT_TRUE(RegWriteString(kHkeyCurrentUser, "\\Software\\CamelKey", "MixedName", "one", 32));
  ASSERT_TRUE(RegWriteString(kHkeyCurrentUser, "\\SOFTWARE\\camelkey", "MIXEDNAME", "two", 32));
  std::string value;
  EXPECT_TRUE(RegReadString(kHkeyCurrentUser, "\\software\\CAMELKEY", "mixedname", value, 32));
  EXPECT_EQ(value, "two");
  const auto listed = qbcd_test::Hivexget(UserHive(), "Software\\CamelKey");
  EXPECT_EQ(listed.Output, "\"MixedName\"=\"two\"");
}

// Key names that differ only in the case of non-ASCII letters match. Multi-byte UTF-8 text reads
// back byte for byte, both through the helper and through hivexget, which takes the key without
// its leading backslash.
TEST_F(RegistryHelpers, NonAsciiNamesAndTextRoundTripAndMatchWithoutCase) {
  const std::string key =
      "\\Software\\\xC3\x9Cn\xC3\xAF"
      "code K\xC3\xA4y";  // "Ünïcode Käy"
  const std::string other =
      "\\SOFTWARE\\\xC3\xBCN\xC3\x8F"
      "CODE K\xC3\x84Y";  // "üNÏCODE KÄY"
  const std::string name =
                        "Gr\xC3\xBC\xC3\x9F"
                        "e",
                    text =
                        "Stra\xC3\x9F"
                        "e \xE2\x82\xAC \xF0\x9D\x84\x9E";
  ASSERT_TRUE(RegWriteString(kHkeyCurrentUser, key, name, text, 32));
  std::string value;
  EXPECT_TRUE(RegReadString(kHkeyCurrentUser, other, name, value, 32));
  EXPECT_EQ(value, text);
  EXPECT_EQ(qbcd_test::Hivexget(UserHive(), key.substr(1), name).Output, text);
}

// The two failures surface differently: a key name with an invalid byte makes the write return
// false, while invalid value text raises an error that names the value.
TEST_F(RegistryHelpers, TextThatIsNoValidMachineTextIsRefused) {
  EXPECT_FALSE(RegWriteString(kHkeyCurrentUser, "\\Software\\Bad\xFF", "V", "x", 32));
  try {
    RegWriteString(kHkeyCurrentUser, "\\Software\\Qbcd", "Bad", "\xFF", 32);
    FAIL() << "a value that cannot be stored must raise";
  } catch (const platform::ERegistryException& error) {
    EXPECT_STREQ(error.what(), "Failed to set data for 'Bad'");
  }
}

struct SplitCase {
  const char* name;
  std::string FullPath;
  bool Split;
  platform::HKEY Root;
  std::string Key;
  std::string ValueName;
};

class SplitRegPathCases : public ::testing::TestWithParam<SplitCase> {};

// The presets show which outputs a refused split leaves alone. An unknown root sets root to 0 but
// keeps key and name, while a path with no backslash keeps all three. On success the key keeps its
// leading and trailing backslashes, and the text after the last backslash is the value name, which
// is empty for the default value.
TEST_P(SplitRegPathCases, SplitsAtFirstAndLastBackslash) {
  const SplitCase& c = GetParam();
  platform::HKEY root = 12345;
  std::string key = "k", name = "n";
  EXPECT_EQ(SplitRegPath(c.FullPath, root, key, name), c.Split);
  EXPECT_EQ(root, c.Root);
  EXPECT_EQ(key, c.Key);
  EXPECT_EQ(name, c.ValueName);
}

INSTANTIATE_TEST_SUITE_P(Paths, SplitRegPathCases,
                         ::testing::Values(SplitCase{"Value", "HKLM\\SOFTWARE\\Vendor\\App\\InstallDir", true,
                                                     kHkeyLocalMachine, "\\SOFTWARE\\Vendor\\App\\", "InstallDir"},
                                           SplitCase{"DefaultValue", "HKLM\\X\\", true, kHkeyLocalMachine, "\\X\\", ""},
                                           SplitCase{"ValueDirectlyBelowRoot", "HKEY_CURRENT_USER\\Name", true,
                                                     kHkeyCurrentUser, "\\", "Name"},
                                           SplitCase{"LowerCaseRootRefused", "hklm\\X\\Y", false, 0, "k", "n"},
                                           SplitCase{"UnknownRootRefused", "HKU\\X\\Y", false, 0, "k", "n"},
                                           SplitCase{"NoBackslashLeavesAll", "HKLM", false, 12345, "k", "n"}),
                         qbcd_test::CaseName());

// Only the exact-case long names and their four-letter short forms are known. "HKU", mixed case
// and the empty string all give 0.
TEST(RegRootFromName, KnowsEveryRootByBothNamesInExactCase) {
  const std::pair<const char*, platform::HKEY> names[] = {{"HKEY_CLASSES_ROOT", platform::kHkeyClassesRoot},
                                                          {"HKCR", platform::kHkeyClassesRoot},
                                                          {"HKEY_CURRENT_USER", kHkeyCurrentUser},
                                                          {"HKCU", kHkeyCurrentUser},
                                                          {"HKEY_LOCAL_MACHINE", kHkeyLocalMachine},
                                                          {"HKLM", kHkeyLocalMachine},
                                                          {"HKEY_USERS", platform::kHkeyUsers},
                                                          {"HKUS", platform::kHkeyUsers},
                                                          {"HKEY_PERFORMANCE_DATA", platform::kHkeyPerformanceData},
                                                          {"HKPD", platform::kHkeyPerformanceData},
                                                          {"HKEY_CURRENT_CONFIG", platform::kHkeyCurrentConfig},
                                                          {"HKCC", platform::kHkeyCurrentConfig},
                                                          {"HKEY_DYN_DATA", platform::kHkeyDynData},
                                                          {"HKDD", platform::kHkeyDynData},
                                                          {"HKU", 0},
                                                          {"hkcu", 0},
                                                          {"HKEY_Local_Machine", 0},
                                                          {"", 0}};
  for (const auto& [name, root] : names) EXPECT_EQ(RegRootFromName(name), root) << name;
}

// The two views on machines of both word sizes.
class RegistryViews : public ::testing::TestWithParam<int> {
 protected:
  // The parameter, 32 or 64, is the machine's word size and also sizes machine_.
  bool Is64() const { return GetParam() == 64; }
  qbcd_test::TempMachine machine_{GetParam()};
};

// On a 64-bit machine the 32-bit view sees the x86 folder and a Wow6432Node key exists. On a
// 32-bit machine both views see the same folder and there is no Wow6432Node.
TEST_P(RegistryViews, ProgramFilesDirAsEachViewSeesIt) {
  std::string view32, view64;
  ASSERT_TRUE(RegReadString(kHkeyLocalMachine, kCurrentVersion, "ProgramFilesDir", view32, 32));
  ASSERT_TRUE(RegReadString(kHkeyLocalMachine, kCurrentVersion, "ProgramFilesDir", view64, 64));
  EXPECT_EQ(view32, Is64() ? "C:\\Program Files (x86)" : "C:\\Program Files");
  EXPECT_EQ(view64, "C:\\Program Files");
  EXPECT_EQ(RegKeyExists(kHkeyLocalMachine, "\\Software\\Wow6432Node\\", 0), Is64());
}

// Only view 1 is the 64-bit view; 0, 7 and any other value are treated as the 32-bit view, which
// on a 64-bit machine does not see a key written natively.
TEST_P(RegistryViews, KeyOnlyIn64BitViewIsFoundWithViewOneOnly) {
  ASSERT_TRUE(RegWriteString(kHkeyLocalMachine, "\\SOFTWARE\\QbcdNative", "V", "64", 64));
  EXPECT_TRUE(RegKeyExists(kHkeyLocalMachine, "\\SOFTWARE\\QbcdNative", 1));
  EXPECT_EQ(RegKeyExists(kHkeyLocalMachine, "\\SOFTWARE\\QbcdNative", 0), !Is64());
  EXPECT_EQ(RegKeyExists(kHkeyLocalMachine, "\\SOFTWARE\\QbcdNative", 7), !Is64()) << "other views are 32-bit";
}

// hivexget reads the hive file itself, so the services must be reset before it runs. An exit
// status of 0 means hivexget found the value at that path.
TEST_P(RegistryViews, ThirtyTwoBitWritesLandInWow6432NodeOn64BitMachines) {
  ASSERT_TRUE(RegWriteString(kHkeyLocalMachine, "\\SOFTWARE\\QbcdView", "V", "32", 32));
  platform::ResetServices();  // the process ends: every change is in the file
  const std::string hive = machine_.Native("C:\\Windows\\System32\\config\\SOFTWARE");
  EXPECT_EQ(qbcd_test::Hivexget(hive, "Wow6432Node\\QbcdView", "V").Status == 0, Is64());
  EXPECT_EQ(qbcd_test::Hivexget(hive, "QbcdView", "V").Status == 0, !Is64());
}

INSTANTIATE_TEST_SUITE_P(Bits, RegistryViews, ::testing::Values(32, 64), qbcd_test::NumberedCaseName("Machine"));

// A machine whose user is no administrator.
class NonAdministrator : public ::testing::Test {
 protected:
  // Overwrites the machine.ini written for machine_ with Administrator=0, then resets the services
  // so the registry used afterwards follows these settings.
  NonAdministrator() {
    std::ofstream ini(machine_.Folder() + "/machine.ini", std::ios::trunc);
    ini << "[Machine]\nBits=64\nUser=Tester\nAdministrator=0\n[Drives]\nC=fixed,drive_c\nZ=remote,/\n";
    ini.close();
    platform::ResetServices();
  }
  qbcd_test::TempMachine machine_{64};
};

// Reads of the local machine still succeed, writes of both kinds there are refused, and the user's
// own hive stays writable.
TEST_F(NonAdministrator, ReadsEverywhereWritesOnlyTheUsersHive) {
  std::string value;
  EXPECT_TRUE(RegReadString(kHkeyLocalMachine, kCurrentVersion, "ProgramFilesDir", value, 32));
  EXPECT_FALSE(RegWriteString(kHkeyLocalMachine, "\\SOFTWARE\\Qbcd", "V", "x", 32));
  EXPECT_FALSE(RegWriteDWORD(kHkeyLocalMachine, "\\SOFTWARE\\Qbcd", "V", 1, 32));
  EXPECT_TRUE(RegWriteString(kHkeyCurrentUser, "\\Software\\Qbcd", "V", "x", 32));
}

// Loading a hive fails with code 1314, and the refused event-source registration leaves no key in
// the event-log tree.
TEST_F(NonAdministrator, CannotLoadHivesNorRegisterTheEventSource) {
  EXPECT_EQ(LoadHive(kHkeyLocalMachine, "_WinPE_SYSTEM", "C:\\Windows\\System32\\config\\DEFAULT"), 1314);
  EXPECT_FALSE(RegisterEventLogSource("Application", "KRT HiveManager", "", 7, 2));
  EXPECT_FALSE(RegKeyExists(kHkeyLocalMachine,
                            "\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\KRT "
                            "HiveManager",
                            0));
}

}  // namespace
