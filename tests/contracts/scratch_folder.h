// Where the contract suites of the platform services work: every test program that compiles a
// contract defines NewScratchFolder for its own implementation (a folder of a fresh simulated machine,
// a folder below the Windows temporary folder), so that one set of cases checks them all.
#pragma once

#include <memory>
#include <string>

namespace qbcd_contract {

// An empty folder for one test, gone with the object.
class IScratchFolder {
 public:
  virtual ~IScratchFolder() = default;
  // The folder as a Windows path without a trailing backslash.
  virtual const std::string& Path() const = 0;
};

std::unique_ptr<IScratchFolder> NewScratchFolder();

}  // namespace qbcd_contract
