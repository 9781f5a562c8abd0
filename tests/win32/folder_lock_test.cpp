// The lock that keeps one run per working folder on Windows, beyond what every implementation gives
// (tests/contracts): its file nobody else may delete and gone with the lock, exclusive between
// processes, gone with a killed holder, never inherited by started tools; and, with the lock as the
// witness, ending a tool ends the helper it started. The other processes are the platform tests'
// child program.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/win32/win32_test_support.h"

namespace {

using namespace platform;
using qbcd_win32_test::TempFolder;

class FolderLockTest : public ::testing::Test {
 protected:
  std::string Work() const { return temp_ / "QuarnyBootCD\\Work"; }

  std::unique_ptr<IFolderLock> Lock(int32_t expectedError) {
    int32_t error = -1;
    auto lock = Files().LockFolder(Work(), error);
    EXPECT_EQ(error, expectedError);
    EXPECT_EQ(lock != nullptr, expectedError == 0);
    return lock;
  }

  std::unique_ptr<IProcess> StartChild(const std::string& arguments) {
    int32_t error = -1;
    const std::string child = qbcd_win32_test::ProgramFolder() + "\\qbcd_test_child.exe";
    EXPECT_TRUE(Files().ForceDirectories(Work()));
    auto process = Processes().Start(QuoteArgument(child) + " " + arguments, Work(), ProcessOptions{}, error);
    EXPECT_EQ(error, kErrorSuccess);
    return process;
  }

  // Waits until the child made Marker in the working folder, or ended; a generous bound keeps a broken
  // child from hanging the suite.
  bool WaitForMarker(IProcess& process, const std::string& marker) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Files().FileExists(Work() + "\\" + marker)) {
      if (process.Wait(20) == kWaitObject0 || std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
  }

  // The system closes a dead holder's handles a moment after its end.
  std::unique_ptr<IFolderLock> LockOnceFree() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int32_t error = 0;
    auto lock = Files().LockFolder(Work(), error);
    while (!lock && error == kErrorSharingViolation && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      lock = Files().LockFolder(Work(), error);
    }
    EXPECT_EQ(error, kErrorSuccess);
    return lock;
  }

  TempFolder temp_;
};

TEST_F(FolderLockTest, NobodyCanTakeTheLocksFileAwayAndItGoesWithTheLock) {
  auto lock = Lock(kErrorSuccess);
  EXPECT_FALSE(Files().DeleteFile(Work() + "\\" + kFolderLockFileName));
  EXPECT_TRUE(Files().FileExists(Work() + "\\" + kFolderLockFileName));
  lock.reset();
  EXPECT_FALSE(Files().FileExists(Work() + "\\" + kFolderLockFileName));
}

TEST_F(FolderLockTest, AnotherProcessHoldsItUntilItIsEnded) {
  auto holder = StartChild("lock " + QuoteArgument(Work()) + " record held.txt sleep 600000");
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(WaitForMarker(*holder, "held.txt")) << "the child could not take the lock";
  EXPECT_EQ(Lock(kErrorSharingViolation), nullptr);
  ASSERT_TRUE(holder->Terminate(9));
  ASSERT_EQ(holder->Wait(kInfinite), kWaitObject0);
  EXPECT_NE(LockOnceFree(), nullptr);
}

TEST_F(FolderLockTest, AStartedToolDoesNotInheritIt) {
  auto lock = Lock(kErrorSuccess);
  auto tool = StartChild("sleep 600000");
  ASSERT_NE(tool, nullptr);
  lock.reset();
  EXPECT_NE(Lock(kErrorSuccess), nullptr) << "released although the tool still runs";
  tool->Terminate(1);
  tool->Wait(kInfinite);
}

// A tool stopped at its time-out must not leave a helper of its own running: here the helper holds
// the lock, which is free again only once the helper has ended.
TEST_F(FolderLockTest, EndingAToolEndsWhatItStarted) {
  const std::string helper = "lock " + QuoteArgument(Work()) + " record held.txt sleep 600000";
  auto tool = StartChild("start " + QuoteArgument(helper) + " sleep 600000");
  ASSERT_NE(tool, nullptr);
  ASSERT_TRUE(WaitForMarker(*tool, "held.txt")) << "the tool's helper could not take the lock";
  EXPECT_EQ(tool->Wait(20), kWaitTimeout);
  ASSERT_TRUE(tool->Terminate(1));
  ASSERT_EQ(tool->Wait(kInfinite), kWaitObject0);
  EXPECT_NE(LockOnceFree(), nullptr) << "the helper outlived the tool";
}

}  // namespace
