// A folder of its own for one piece of work, removed with everything in it when the work is done or
// abandoned: the sample kit's image tree, an installation medium read from an ISO file, a kit
// folder being built beside the one it replaces.
#pragma once

#include <filesystem>
#include <string>

namespace kit_tool {

class TemporaryFolder {
 public:
  // A new folder named Prefix plus a unique tail in the native folder Parent; throws Failure.
  TemporaryFolder(const std::filesystem::path& parent, const std::string& prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The folder was moved elsewhere and is no longer this object's to remove.
  void Release() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

}  // namespace kit_tool
