// The lock that keeps one run per working folder, as every implementation of IFiles::LockFolder
// gives it within one process: the folder made with its parents, one holder at a time, free again
// once released, and the Windows code of a folder that cannot be made. The cases with other
// processes stay in each platform's tests, which start their own child program.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/contracts/scratch_folder.h"

namespace {

using namespace platform;

class FolderLockContract : public ::testing::Test {
 protected:
  std::string Work() const { return scratch_->Path() + "\\QuarnyBootCD\\Work"; }

  std::unique_ptr<IFolderLock> Lock(const std::string& folder, int32_t expectedError) {
    int32_t error = -1;
    auto lock = Files().LockFolder(folder, error);
    EXPECT_EQ(error, expectedError) << folder;
    EXPECT_EQ(lock != nullptr, expectedError == kErrorSuccess) << folder;
    return lock;
  }

  std::unique_ptr<qbcd_contract::IScratchFolder> scratch_ = qbcd_contract::NewScratchFolder();
};

TEST_F(FolderLockContract, CreatesTheFolderAndAdmitsOneHolderAtATime) {
  auto first = Lock(Work(), kErrorSuccess);
  EXPECT_TRUE(Files().DirectoryExists(Work())) << "made with its parents";
  EXPECT_TRUE(Files().FileExists(Work() + "\\" + kFolderLockFileName)) << "the lock's file while it is held";
  EXPECT_EQ(Lock(Work(), kErrorSharingViolation), nullptr);
  EXPECT_EQ(Lock(Work() + "\\", kErrorSharingViolation), nullptr) << "the same folder with a trailing backslash";
  first.reset();
  EXPECT_NE(Lock(Work(), kErrorSuccess), nullptr) << "free again once released";
}

TEST_F(FolderLockContract, AFolderThatCannotBeMadeAnswersItsCode) {
  ASSERT_TRUE(Files().WriteFile(scratch_->Path() + "\\file.txt", "x"));
  EXPECT_EQ(Lock(scratch_->Path() + "\\file.txt", kErrorAlreadyExists), nullptr);
  EXPECT_EQ(Lock(scratch_->Path() + "\\file.txt\\Work", kErrorPathNotFound), nullptr);
}

}  // namespace
