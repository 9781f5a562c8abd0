// The lock that keeps one run per working folder on the simulated machine, beyond what every
// implementation gives (tests/contracts): exclusive between processes, gone with a killed holder
// while its file stays, never inherited by started tools; and the machine's drive table.
#include <gtest/gtest.h>

#include <chrono>

#include "machine/machine.h"
#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/support/temp_machine.h"

namespace {

using platform::Files;

constexpr const char* kWork = "C:\\QuarnyBootCD\\Work";

class FolderLockTest : public ::testing::Test {
 protected:
  std::unique_ptr<platform::IFolderLock> Lock(int32_t expectedError) {
    int32_t error = -1;
    auto lock = Files().LockFolder(kWork, error);
    EXPECT_EQ(error, expectedError);
    EXPECT_EQ(lock != nullptr, expectedError == 0);
    return lock;
  }

  // Starts the platform tests' child program with Arguments in the working folder.
  std::unique_ptr<platform::IProcess> StartChild(const std::string& arguments) {
    int32_t error = -1;
    const std::string child = platform::WindowsPathOf(qbcd_test::BinDir() + "/qbcd_test_child");
    EXPECT_TRUE(Files().ForceDirectories(kWork));
    auto process = platform::Processes().Start(platform::QuoteArgument(child) + " " + arguments, kWork, {}, error);
    EXPECT_EQ(error, 0);
    return process;
  }

  // Waits until the child made Marker, or ended; a generous bound keeps a broken child from hanging
  // the suite.
  bool WaitForMarker(platform::IProcess& process, const std::string& marker) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Files().FileExists(std::string(kWork) + "\\" + marker)) {
      if (process.Wait(20) == platform::kWaitObject0 || std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
  }

  qbcd_test::TempMachine machine_;
};

TEST_F(FolderLockTest, AFolderOnAnUnknownDriveAnswersPathNotFound) {
  int32_t error = 0;
  EXPECT_EQ(Files().LockFolder("Q:\\Work", error), nullptr);
  EXPECT_EQ(error, platform::kErrorPathNotFound);
}

TEST_F(FolderLockTest, AnotherProcessHoldsItUntilItIsKilled) {
  const std::string marker = "held.txt";
  auto holder = StartChild(std::string("lock ") + kWork + " record " + marker + " sleep 600000");
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(WaitForMarker(*holder, marker)) << "the child could not take the lock";
  EXPECT_EQ(Lock(platform::kErrorSharingViolation), nullptr);
  ASSERT_TRUE(holder->Terminate(9));
  ASSERT_EQ(holder->Wait(platform::kInfinite), platform::kWaitObject0);
  EXPECT_TRUE(Files().FileExists(std::string(kWork) + "\\" + platform::kFolderLockFileName))
      << "the file a killed holder left is no lock";
  EXPECT_NE(Lock(0), nullptr);
}

TEST_F(FolderLockTest, AStartedToolDoesNotInheritIt) {
  auto lock = Lock(0);
  auto tool = StartChild("sleep 600000");
  ASSERT_NE(tool, nullptr);
  lock.reset();
  EXPECT_NE(Lock(0), nullptr) << "released although the tool still runs";
  tool->Terminate(1);
  tool->Wait(platform::kInfinite);
}

}  // namespace
