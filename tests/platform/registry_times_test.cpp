// Key times of hive files in a reproducible build: libhivex stamps what it writes with the clock, the
// registry holds those times to SOURCE_DATE_EPOCH after each commit, and the file stays a valid hive.
#include "platform/posix/registry_times.h"

#include <gtest/gtest.h>
#include <hivex.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "tests/registry/hivex_tool.h"
#include "tests/support/temp_machine.h"

namespace {

using namespace std::string_literals;

constexpr int64_t kFileTimeStepsPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

int64_t FileTimeOf(int64_t epoch) {
  return (epoch + kSecondsFrom1601To1970) * kFileTimeStepsPerSecond;
}

class ReproducibleHiveTimes : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }

  std::string UserHive() const { return machine_.Native("C:\\Users\\Tester\\NTUSER.DAT"); }

  // Writes a value into a new key of the user's hive through the registry service, as a build does.
  void WriteKey(const std::string& key) {
    qbcd_test::PutRawValue(platform::kHkeyCurrentUser, key, "Value", platform::kRegSz, "x\0"s);
    platform::ResetServices();
  }

  // The key's time as libhivex reads it from the file; -1 when it cannot.
  int64_t KeyTime(const std::string& key) const {
    hive_h* hive = hivex_open(UserHive().c_str(), 0);
    if (hive == nullptr) return -1;
    hive_node_h node = hivex_root(hive);
    size_t start = 0;
    while (node != 0 && start <= key.size()) {
      const size_t end = std::min(key.find('\\', start), key.size());
      node = hivex_node_get_child(hive, node, key.substr(start, end - start).c_str());
      start = end + 1;
    }
    const int64_t time = node != 0 ? hivex_node_timestamp(hive, node) : -1;
    hivex_close(hive);
    return time;
  }

  qbcd_test::TempMachine machine_{64};
};

TEST_F(ReproducibleHiveTimes, AWrittenKeyCarriesTheBuildsTimeAndTheFileStaysAHive) {
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  WriteKey("Software\\Reproducible");
  EXPECT_EQ(KeyTime("Software\\Reproducible"), FileTimeOf(1700000000));
  // The header's checksum was made anew: an independent reader takes the file.
  EXPECT_EQ(qbcd_test::Hivexget(UserHive(), "Software\\Reproducible", "Value").Output, "x");
}

TEST_F(ReproducibleHiveTimes, WithoutTheVariableAKeyKeepsTheClocksTime) {
  WriteKey("Software\\Ordinary");
  const int64_t now = FileTimeOf(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  EXPECT_GT(KeyTime("Software\\Ordinary"), now - 3600 * kFileTimeStepsPerSecond);
}

// Only times after the build's are lowered: a build time in the future leaves the clock's time.
TEST_F(ReproducibleHiveTimes, AnEarlierTimeIsKept) {
  setenv("SOURCE_DATE_EPOCH", "200000000000", 1);
  WriteKey("Software\\Earlier");
  const int64_t time = KeyTime("Software\\Earlier");
  EXPECT_GT(time, 0);
  EXPECT_LT(time, FileTimeOf(200000000000));
}

TEST_F(ReproducibleHiveTimes, AFileThatIsNoHiveIsLeftAlone) {
  const std::string file = machine_.Native("C:\\notahive.dat");
  std::ofstream(file, std::ios::binary) << std::string(8192, 'x');
  EXPECT_FALSE(platform::ClampHiveTimes(file, static_cast<uint64_t>(FileTimeOf(0))));
  EXPECT_EQ(qbcd_test::FileBytes(file), std::string(8192, 'x'));
}

}  // namespace
