// The registry service and the registry helpers on the Windows registry itself: value round trips,
// Windows' error codes, the 32-bit view's redirection, hive loading codes and the start-up
// registration.
#include <gtest/gtest.h>

#include "creator/registry/hive_loading.h"
#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "platform/winerror.h"
#include "tests/support/case_names.h"
#include "tests/win32/win32_test_support.h"

namespace {

using namespace platform;
using qbcd_win32_test::KeyCleanup;
using qbcd_win32_test::UniqueName;

// A fresh key below HKCU\Software for one test, deleted after it.
class RegistryTest : public ::testing::Test {
 protected:
  // path_ is declared before cleanup_ and so is built first; cleanup_ is handed the finished path
  // of this test's key.
  RegistryTest() : path_("Software\\" + UniqueName("QbcdTest")), cleanup_(kHkeyCurrentUser, path_) {}

  // Callers close the handle returned here; on failure the expectation fails and key stays 0.
  HKEY CreateTestKey(uint32_t access = kKeyAllAccess) {
    HKEY key = 0;
    EXPECT_EQ(Registry().CreateKey(kHkeyCurrentUser, path_, access, key), kErrorSuccess);
    return key;
  }

  std::string path_;
  KeyCleanup cleanup_;
};

// Data holds the raw value bytes, text types with their terminating NUL, so a round trip can be
// compared byte for byte.
struct RawValue {
  const char* Label;
  std::string Name;
  uint32_t Type;
  std::string Data;
};

TEST_F(RegistryTest, ValuesComeBackWithTheirTypeAndExactBytes) {
  using namespace std::string_literals;
  // The s literals keep embedded NULs: "a\0b\0\0"s is 5 bytes, the list's two terminated entries
  // and its closing NUL, so the service must neither add nor drop a terminator.
  const RawValue values[] = {
      {"text", "Text", kRegSz, "C:\\Program Files\\App\0"s},
      {"expandable text stays unexpanded", "Expand", kRegExpandSz, "%SystemRoot%\\x\0"s},
      {"list of texts", "List", kRegMultiSz, "a\0b\0\0"s},
      {"32-bit number", "Number", kRegDword, "\x60\0\0\0"s},
      {"binary with NULs", "Binary", kRegBinary, "\0\1\0\xff"s},
      {"default value", "", kRegSz, "default\0"s},
      {"empty text", "Empty", kRegSz, "\0"s},
  };
  const HKEY key = CreateTestKey();
  for (const auto& value : values) {
    // The label names the failing value; the ASSERTs stop the loop at the first value that cannot
    // be written or read.
    SCOPED_TRACE(value.Label);
    ASSERT_EQ(Registry().SetValue(key, value.Name, value.Type, value.Data), kErrorSuccess);
    uint32_t type = 0;
    std::string data;
    ASSERT_EQ(Registry().QueryValue(key, value.Name, type, data), kErrorSuccess);
    EXPECT_EQ(type, value.Type);
    EXPECT_EQ(data, value.Data);
  }
  Registry().CloseKey(key);
}

TEST_F(RegistryTest, MissingKeysAndValuesAnswerWindowsCodes) {
  HKEY key = 0;
  EXPECT_EQ(Registry().OpenKey(kHkeyCurrentUser, path_ + "\\Missing", kKeyRead, key), kErrorFileNotFound);
  key = CreateTestKey();
  uint32_t type = 0;
  // A failed query must leave the output untouched, which the preset text proves.
  std::string data = "untouched";
  EXPECT_EQ(Registry().QueryValue(key, "Missing", type, data), kErrorFileNotFound);
  EXPECT_EQ(data, "untouched");
  Registry().CloseKey(key);
}

TEST_F(RegistryTest, CreateKeyMakesMissingParentsAndReadOnlyKeysRefuseWrites) {
  HKEY created = 0;
  // The trailing backslash is accepted, and both missing levels, One and Two, are created in one
  // call.
  ASSERT_EQ(Registry().CreateKey(kHkeyCurrentUser, path_ + "\\One\\Two\\", kKeyAllAccess, created), kErrorSuccess);
  Registry().CloseKey(created);
  HKEY readOnly = 0;
  ASSERT_EQ(Registry().OpenKey(kHkeyCurrentUser, path_ + "\\One\\Two", kKeyRead, readOnly), kErrorSuccess);
  EXPECT_EQ(Registry().SetValue(readOnly, "Name", kRegSz, std::string("x\0", 2)), kErrorAccessDenied);
  Registry().CloseKey(readOnly);
}

TEST_F(RegistryTest, ClosedHandlesAreRefused) {
  const HKEY key = CreateTestKey();
  ASSERT_EQ(Registry().CloseKey(key), kErrorSuccess);
  uint32_t type = 0;
  std::string data;
  // The handle was closed above, so the same value must now be refused as an invalid handle.
  EXPECT_EQ(Registry().QueryValue(key, "", type, data), kErrorInvalidHandle);
}

TEST_F(RegistryTest, HelpersReadAndWriteTheLiveRegistry) {
  // The helpers take paths with leading and trailing backslashes, unlike the Registry() calls;
  // their last argument, 32 or 64 here, selects the registry view.
  const std::string key = "\\" + path_ + "\\Helpers\\Deeper\\";
  std::string value = "untouched";
  ASSERT_TRUE(RegWriteDWORD(kHkeyCurrentUser, key, "Number", 96, 32));
  // A number read as text fails and leaves value as it was.
  EXPECT_FALSE(RegReadString(kHkeyCurrentUser, key, "Number", value, 32));
  EXPECT_EQ(value, "untouched");

  ASSERT_TRUE(RegWriteStringEx(kHkeyCurrentUser, key, "List", "a\r\nb\r\n", 9, 32));
  ASSERT_TRUE(RegReadString(kHkeyCurrentUser, key, "List", value, 32));
  EXPECT_EQ(value, "a\r\nb\r\n");

  // An empty text is stored as a REG_SZ holding a single NUL, as the direct query below checks,
  // and read back by the helper as an empty string.
  ASSERT_TRUE(RegWriteString(kHkeyCurrentUser, key, "Empty", "", 32));
  ASSERT_TRUE(RegReadString(kHkeyCurrentUser, key, "Empty", value, 32));
  EXPECT_EQ(value, "");
  HKEY opened = 0;
  ASSERT_EQ(Registry().OpenKey(kHkeyCurrentUser, path_ + "\\Helpers\\Deeper", kKeyRead, opened), kErrorSuccess);
  uint32_t type = 0;
  std::string stored;
  ASSERT_EQ(Registry().QueryValue(opened, "Empty", type, stored), kErrorSuccess);
  Registry().CloseKey(opened);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(stored, std::string(1, '\0'));
}

// Where a key lands when created in one view, and where it is seen from the other.
TEST(RegistryViews, The32BitViewOfMachineSoftwareIsRedirectedToWow6432Node) {
  if (!platform::Shell().Is64BitWindows()) GTEST_SKIP() << "a 32-bit Windows has a single registry view";
  // The helpers' 32-bit view is the process's own view, as in the creator, which is a 32-bit program.
  if (sizeof(void*) == 8) GTEST_SKIP() << "a 64-bit program's own view of HKLM\\SOFTWARE is not redirected";
  const std::string name = UniqueName("QbcdView");
  // A key is removed in both views, since the test writes to the 32-bit and to the 64-bit one.
  KeyCleanup cleanup32(kHkeyLocalMachine, "SOFTWARE\\" + name);
  KeyCleanup cleanup64(kHkeyLocalMachine, "SOFTWARE\\" + name, kKeyWow64_64Key);

  // A key written through the 32-bit view is expected under Wow6432Node, and not at its own path
  // when checked with RegKeyExists' last argument 1.
  ASSERT_TRUE(RegWriteString(kHkeyLocalMachine, "\\SOFTWARE\\" + name, "Where", "32-bit view", 32));
  EXPECT_TRUE(RegKeyExists(kHkeyLocalMachine, "\\SOFTWARE\\Wow6432Node\\" + name, 1));
  EXPECT_FALSE(RegKeyExists(kHkeyLocalMachine, "\\SOFTWARE\\" + name, 1));

  const std::string only64 = name + "\\Only64";
  // Written through the 64-bit view, the key is found at its plain path with the last argument 1
  // but not with 0.
  ASSERT_TRUE(RegWriteString(kHkeyLocalMachine, "\\SOFTWARE\\" + only64, "Where", "64-bit view", 64));
  EXPECT_TRUE(RegKeyExists(kHkeyLocalMachine, "\\SOFTWARE\\" + only64, 1));
  EXPECT_FALSE(RegKeyExists(kHkeyLocalMachine, "\\SOFTWARE\\" + only64, 0));

  std::string value;
  // Read back through the 32-bit view, the plain path reaches the value written through that view.
  ASSERT_TRUE(RegReadString(kHkeyLocalMachine, "\\SOFTWARE\\" + name, "Where", value, 32));
  EXPECT_EQ(value, "32-bit view");
}

TEST(RegistryViews, KeysOutsideMachineSoftwareAreSharedByBothViews) {
  const std::string key = "\\Software\\" + UniqueName("QbcdShared");
  // KeyCleanup takes the path without the helpers' leading backslash.
  KeyCleanup cleanup(kHkeyCurrentUser, key.substr(1));
  ASSERT_TRUE(RegWriteString(kHkeyCurrentUser, key, "Where", "user", 32));
  std::string value;
  // Written in the 32-bit view and read in the 64-bit view: a key below HKCU\Software is the same
  // in both.
  ASSERT_TRUE(RegReadString(kHkeyCurrentUser, key, "Where", value, 64));
  EXPECT_EQ(value, "user");
}

// Wine cannot load binary hives, so only the codes that reach the callers are checked here.
class HiveCodes : public ::testing::Test {
 protected:
  // The name is where a hive would be mounted below HKLM; cleanup_ removes anything left there.
  HiveCodes() : name_(UniqueName("_QbcdHive")), cleanup_(kHkeyLocalMachine, name_) {}
  qbcd_win32_test::TempFolder folder_;
  std::string name_;
  KeyCleanup cleanup_;
};

TEST_F(HiveCodes, ThePrivilegeStepSucceedsForAnAdministrator) {
  EXPECT_EQ(Registry().EnableRestorePrivilege(), kErrorSuccess);
}

TEST_F(HiveCodes, AMissingHiveFileAnswersFileNotFound) {
  EXPECT_EQ(LoadHive(kHkeyLocalMachine, name_, folder_ / "missing"), kErrorFileNotFound);
}

TEST_F(HiveCodes, AFileThatIsNoHiveAnswersNotRegistryFileAndARepeatAnswersTheSystemsCodeUnchanged) {
  // 8192 bytes of one letter, a file that is not a hive.
  folder_.WriteFile("garbage", std::string(8192, 'g'));
  EXPECT_EQ(LoadHive(kHkeyLocalMachine, name_, folder_ / "garbage"), kErrorNotRegistryFile);
  // A direct LoadKey on the same file answers some failure, and a repeated LoadHive is expected to
  // answer that same code, while the first LoadHive answered kErrorNotRegistryFile.
  const int32_t direct = Registry().LoadKey(kHkeyLocalMachine, name_, folder_ / "garbage");
  EXPECT_NE(direct, kErrorSuccess);
  EXPECT_EQ(LoadHive(kHkeyLocalMachine, name_, folder_ / "garbage"), direct);
}

TEST_F(HiveCodes, UnloadingWhatIsNotLoadedAnswersZero) {
  // Unloading a name that is not loaded answers success below both HKLM and HKU.
  EXPECT_EQ(UnloadHive(kHkeyLocalMachine, name_, ""), kErrorSuccess);
  EXPECT_EQ(UnloadHive(kHkeyUsers, name_, ""), kErrorSuccess);
}

// CategoryCount is passed to the registration; WritesCategories says whether the category values
// are expected afterwards.
struct EventSourceCase {
  const char* name;
  uint32_t CategoryCount;
  bool WritesCategories;
};

class EventLogSource : public ::testing::TestWithParam<EventSourceCase> {};

TEST_P(EventLogSource, WritesTheMessageFileAndTypesAndTheCategoriesOnlyWhenCounted) {
  const std::string source = UniqueName("QbcdSource");
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + source;
  KeyCleanup cleanup(kHkeyLocalMachine, key);
  // Registers the source below the Application log with message file msg.dll and types 7.
  ASSERT_TRUE(RegisterEventLogSource("Application", source, "msg.dll", 7, GetParam().CategoryCount));

  HKEY opened = 0;
  ASSERT_EQ(Registry().OpenKey(kHkeyLocalMachine, key, kKeyRead, opened), kErrorSuccess);
  uint32_t type = 0;
  std::string data;
  EXPECT_EQ(Registry().QueryValue(opened, "EventMessageFile", type, data), kErrorSuccess);
  EXPECT_EQ(type, kRegExpandSz);
  // The message file is stored as expandable text with its terminating NUL.
  EXPECT_EQ(data, std::string("msg.dll\0", 8));
  EXPECT_EQ(Registry().QueryValue(opened, "TypesSupported", type, data), kErrorSuccess);
  // TypesSupported is stored as four bytes holding 7.
  EXPECT_EQ(data, std::string("\7\0\0\0", 4));
  // Both category values exist only when a category count was given; with a count of 0 each query
  // answers file not found.
  const int32_t expected = GetParam().WritesCategories ? kErrorSuccess : kErrorFileNotFound;
  EXPECT_EQ(Registry().QueryValue(opened, "CategoryMessageFile", type, data), expected);
  EXPECT_EQ(Registry().QueryValue(opened, "CategoryCount", type, data), expected);
  Registry().CloseKey(opened);
}

INSTANTIATE_TEST_SUITE_P(Counts, EventLogSource,
                         ::testing::Values(EventSourceCase{"NoCategories", 0, false},
                                           EventSourceCase{"TwoCategories", 2, true}),
                         qbcd_test::CaseName());

}  // namespace
