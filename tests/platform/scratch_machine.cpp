// The contract suites' scratch folder on the simulated machine: C:\Scratch of a fresh machine.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/contracts/scratch_folder.h"
#include "tests/support/temp_machine.h"

namespace qbcd_contract {
namespace {

class MachineScratchFolder final : public IScratchFolder {
 public:
  MachineScratchFolder() { EXPECT_TRUE(platform::Files().ForceDirectories(path_)); }
  const std::string& Path() const override { return path_; }

 private:
  qbcd_test::TempMachine machine_;
  std::string path_ = "C:\\Scratch";
};

}  // namespace

std::unique_ptr<IScratchFolder> NewScratchFolder() {
  return std::make_unique<MachineScratchFolder>();
}

}  // namespace qbcd_contract
