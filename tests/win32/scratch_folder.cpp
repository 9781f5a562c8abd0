// The contract suites' scratch folder on Windows: a fresh folder below the system's temporary folder.
#include "tests/contracts/scratch_folder.h"

#include "tests/win32/win32_test_support.h"

namespace qbcd_contract {
namespace {

class TempScratchFolder final : public IScratchFolder {
 public:
  const std::string& Path() const override { return folder_.Path(); }

 private:
  qbcd_win32_test::TempFolder folder_;
};

}  // namespace

std::unique_ptr<IScratchFolder> NewScratchFolder() {
  return std::make_unique<TempScratchFolder>();
}

}  // namespace qbcd_contract
