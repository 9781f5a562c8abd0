/*
 * Tests TMyRegistry on a temporary 64-bit machine whose current-user hive holds a REG_SZ "abc" and
 * a DWORD 7 under Software\Qbcd\Inner, written before each test. The tests cover how the bit count
 * moves the WOW64 access flags, read-only opening and its fallback to smaller rights, typed reads
 * and writes, and the table that maps data kinds to Windows value types and back. One test swaps
 * in a registry that refuses notify rights, using a scoped override of the platform's registry
 * service, to drive the fallback path.
 */
#include "creator/registry/my_registry.h"

#include <gtest/gtest.h>

#include "platform/exception.h"
#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/registry/hivex_tool.h"
#include "tests/support/temp_machine.h"

namespace {

using namespace std::string_literals;

class MyRegistry : public ::testing::Test {
 protected:
  // Members are initialized before this body runs, so machine_ already exists and the raw values
  // land in its hive.
  MyRegistry() {
    // The trailing "\0"s stores the terminating NUL as part of the REG_SZ data; "\x07\0\0\0" is
    // the DWORD 7 in little-endian order.
    qbcd_test::PutRawValue(platform::kHkeyCurrentUser, "Software\\Qbcd\\Inner", "Text", platform::kRegSz, "abc\0"s);
    qbcd_test::PutRawValue(platform::kHkeyCurrentUser, "Software\\Qbcd\\Inner", "Number", platform::kRegDword,
                           "\x07\0\0\0"s);
  }
  qbcd_test::TempMachine machine_{64};
  TMyRegistry registry_;
};

// Bits starts at 32. Setting 64 turns the WOW64_32 flag into WOW64_64, a refused 16 leaves the
// bits at 64, and going back to 32 leaves kKeyAllAccess with no view flag at all.
TEST_F(MyRegistry, SetBitsMovesTheWow64FlagsAndRefusesOtherSizes) {
  EXPECT_EQ(registry_.Bits(), 32);
  registry_.SetAccess(platform::kKeyAllAccess | platform::kKeyWow64_32Key);
  registry_.SetBits(64);
  EXPECT_EQ(registry_.Access(), platform::kKeyAllAccess | platform::kKeyWow64_64Key);
  try {
    registry_.SetBits(16);
    FAIL() << "16 bits must raise";
  } catch (const platform::Exception& error) {
    EXPECT_STREQ(error.what(), "Windows Registry only supported with 32 or 64 bits!");
  }
  EXPECT_EQ(registry_.Bits(), 64);
  registry_.SetBits(32);
  EXPECT_EQ(registry_.Access(), platform::kKeyAllAccess);
}

// A leading backslash opens from the root key; a path without one is appended to the open key, so
// "Inner" gives Software\Qbcd\Inner. Opening read-only does not change the access mask that
// Access() reports.
TEST_F(MyRegistry, OpenKeyReadOnlyKeepsTheAccessMaskAndRecordsRelativePaths) {
  registry_.SetRootKey(platform::kHkeyCurrentUser);
  ASSERT_TRUE(registry_.OpenKeyReadOnly("\\Software\\Qbcd"));
  EXPECT_EQ(registry_.Access(), platform::kKeyAllAccess);
  ASSERT_TRUE(registry_.OpenKeyReadOnly("Inner"));
  EXPECT_EQ(registry_.CurrentPath(), "Software\\Qbcd\\Inner");
  EXPECT_EQ(registry_.ReadStringEx("Text"), "abc");
  EXPECT_FALSE(registry_.OpenKeyReadOnly("Missing"));
  EXPECT_EQ(registry_.CurrentPath(), "Software\\Qbcd\\Inner") << "a failed open keeps the open key";
}

// KeyExists takes both relative and root-based paths and does not replace the handle of the open
// key.
TEST_F(MyRegistry, KeyExistsLeavesTheOpenKeyAlone) {
  registry_.SetRootKey(platform::kHkeyCurrentUser);
  ASSERT_TRUE(registry_.OpenKeyReadOnly("\\Software\\Qbcd"));
  const platform::HKEY before = registry_.CurrentKey();
  EXPECT_TRUE(registry_.KeyExists("Inner"));
  EXPECT_FALSE(registry_.KeyExists("\\Software\\Qbcd\\Missing"));
  EXPECT_EQ(registry_.CurrentKey(), before);
}

// A missing value reads as an empty string from both readers, while an existing value of the wrong
// type raises an error that names it.
TEST_F(MyRegistry, ReadMultiStringRefusesOtherTypesAndMissingValuesAreEmpty) {
  registry_.SetRootKey(platform::kHkeyCurrentUser);
  ASSERT_TRUE(registry_.OpenKeyReadOnly("\\Software\\Qbcd\\Inner"));
  EXPECT_EQ(registry_.ReadMultiString("Missing"), "");
  EXPECT_EQ(registry_.ReadStringEx("Missing"), "");
  try {
    registry_.ReadMultiString("Text");
    FAIL() << "a REG_SZ value must raise";
  } catch (const platform::ERegistryException& error) {
    EXPECT_STREQ(error.what(), "Invalid data type for 'Text'");
  }
}

// Each pair is (kind asked, kind reported) for the 4-byte DWORD. The string kind and the two
// integer codes come back unchanged, while rdkInt64 and rdkMultiString come back as rdkInteger.
// Each read returns 4, the byte count.
TEST_F(MyRegistry, ReadDataExReportsTheKindUnlessTypedOrADwordCode) {
  registry_.SetRootKey(platform::kHkeyCurrentUser);
  ASSERT_TRUE(registry_.OpenKeyReadOnly("\\Software\\Qbcd\\Inner"));
  const std::pair<TRegDataKind, TRegDataKind> cases[] = {{rdkString, rdkString},
                                                         {rdkIntegerLittleEndian, rdkIntegerLittleEndian},
                                                         {rdkIntegerSecondCode, rdkIntegerSecondCode},
                                                         {rdkInt64, rdkInteger},
                                                         {rdkMultiString, rdkInteger}};
  for (const auto& [asked, reported] : cases) {
    char buffer[8] = {};
    TRegDataKind kind = asked;
    EXPECT_EQ(registry_.ReadDataEx("Number", buffer, kind, sizeof buffer), 4);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(kind, reported) << int(asked);
  }
  char small[2];
  TRegDataKind kind = rdkBinary;
  // A 2-byte buffer cannot hold the 4-byte DWORD, so the read raises.
  EXPECT_THROW(registry_.ReadDataEx("Number", small, kind, sizeof small), platform::ERegistryException);
}

TEST_F(MyRegistry, WritingThroughAReadOnlyKeyRaisesWithTheValueName) {
  registry_.SetRootKey(platform::kHkeyCurrentUser);
  ASSERT_TRUE(registry_.OpenKeyReadOnly("\\Software\\Qbcd\\Inner"));
  try {
    registry_.WriteStringEx("Blocked", "x", rdkString);
    FAIL() << "a read-only key must refuse the write";
  } catch (const platform::ERegistryException& error) {
    EXPECT_STREQ(error.what(), "Failed to set data for 'Blocked'");
  }
}

// All sixteen kinds are written with the same four bytes, including an embedded NUL. A raw read
// checks the Windows type and confirms that the bytes come back exactly, with no terminator added
// even for string kinds.
TEST_F(MyRegistry, WriteDataExStoresEveryKindWithItsWindowsType) {
  registry_.SetRootKey(platform::kHkeyCurrentUser);
  ASSERT_TRUE(registry_.OpenKey("\\Software\\Qbcd\\Kinds", true));
  for (int kind = 0; kind <= 15; ++kind) {
    const std::string name = "Kind" + std::to_string(kind), bytes = "\x01\x02\0\x7F"s;
    registry_.WriteDataEx(name, bytes.data(), static_cast<TRegDataKind>(kind), static_cast<int>(bytes.size()));
    uint32_t type = 0;
    std::string stored;
    ASSERT_EQ(qbcd_test::GetRawValue(platform::kHkeyCurrentUser, "Software\\Qbcd\\Kinds", name, type, stored), 0);
    EXPECT_EQ(type, WindowsTypeOfKind(static_cast<TRegDataKind>(kind))) << name;
    EXPECT_EQ(stored, bytes) << name << ": the bytes come back exactly";
  }
}

// The machine's registry refusing every opening that asks for change notifications, as Windows
// refuses KEY_READ on a key whose rights leave KEY_NOTIFY out; it counts the openings asked for.
class NotifyRefusingRegistry : public platform::IRegistry {
 public:
  explicit NotifyRefusingRegistry(platform::IRegistry& machine) : machine_(machine) {}

  // Counts only OpenKey calls; CreateKey and the other calls pass through uncounted.
  int Openings = 0;

  int32_t OpenKey(platform::HKEY parent, const std::string& subKey, uint32_t access, platform::HKEY& result) override {
    ++Openings;
    // Any mask that includes the notify bit is refused before it reaches the machine; every other
    // mask is passed on unchanged.
    if ((access & kKeyNotify) != 0) return platform::kErrorAccessDenied;
    return machine_.OpenKey(parent, subKey, access, result);
  }
  int32_t CreateKey(platform::HKEY parent, const std::string& subKey, uint32_t access,
                    platform::HKEY& result) override {
    return machine_.CreateKey(parent, subKey, access, result);
  }
  int32_t QueryValue(platform::HKEY key, const std::string& name, uint32_t& type, std::string& data) override {
    return machine_.QueryValue(key, name, type, data);
  }
  int32_t SetValue(platform::HKEY key, const std::string& name, uint32_t type, const std::string& data) override {
    return machine_.SetValue(key, name, type, data);
  }
  int32_t CloseKey(platform::HKEY key) override { return machine_.CloseKey(key); }
  int32_t EnableRestorePrivilege() override { return machine_.EnableRestorePrivilege(); }
  int32_t LoadKey(platform::HKEY root, const std::string& subKey, const std::string& fileName) override {
    return machine_.LoadKey(root, subKey, fileName);
  }
  int32_t UnLoadKey(platform::HKEY root, const std::string& subKey) override {
    return machine_.UnLoadKey(root, subKey);
  }

 private:
  static constexpr uint32_t kKeyNotify = 0x0010;
  platform::IRegistry& machine_;
};

// The first open asks for KEY_READ, which includes the notify bit, so it is refused, and the retry
// with smaller rights succeeds: two openings. For a missing key the retry reports file-not-found
// and no third attempt follows, so the count is again 2.
TEST_F(MyRegistry, OpenKeyReadOnlyTriesSmallerRightsForARefusedKeyButNotForAMissingOne) {
  NotifyRefusingRegistry refusing(platform::Registry());
  // While this override lives, the platform registry service answers through refusing, which is
  // how registry_'s openings get counted.
  platform::ScopedOverride<platform::IRegistry> override(refusing);
  registry_.SetRootKey(platform::kHkeyCurrentUser);
  ASSERT_TRUE(registry_.OpenKeyReadOnly("\\Software\\Qbcd\\Inner"));
  EXPECT_EQ(refusing.Openings, 2) << "KEY_READ refused, the next rights granted";
  EXPECT_EQ(registry_.ReadStringEx("Text"), "abc");
  // The fallback rights are not saved into the access mask that Access() reports.
  EXPECT_EQ(registry_.Access(), platform::kKeyAllAccess);

  refusing.Openings = 0;
  EXPECT_FALSE(registry_.OpenKeyReadOnly("\\Software\\Qbcd\\Missing"));
  EXPECT_EQ(refusing.Openings, 2) << "refused, then missing: smaller rights cannot find it either";
  EXPECT_EQ(registry_.LastOpenError(), platform::kErrorFileNotFound);
  EXPECT_EQ(registry_.CurrentPath(), "Software\\Qbcd\\Inner") << "a failed open keeps the open key";
}

// The mapping is not one-to-one. Kinds 0 and 1 both store type 0, which reads back as kind 1.
// Kinds 5, 6 and 15 store type 4, which reads back as 5. Kinds 12 and 13 store type 11, which
// reads back as 13. Types from 12 up, including large values, read back as rdkUnknown.
TEST(RegDataKinds, WindowsTypesOfTheKindTableAndBack) {
  const uint32_t stored[] = {0, 0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 11, 4};
  for (int kind = 0; kind <= 15; ++kind) EXPECT_EQ(WindowsTypeOfKind(static_cast<TRegDataKind>(kind)), stored[kind]);
  const TRegDataKind read[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13};
  for (uint32_t type = 0; type <= 11; ++type) EXPECT_EQ(KindOfWindowsType(type), read[type]) << type;
  EXPECT_EQ(KindOfWindowsType(12), rdkUnknown);
  EXPECT_EQ(KindOfWindowsType(0xFFFF0001), rdkUnknown);
}

}  // namespace
