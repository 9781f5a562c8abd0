// The machine's files with one fault injected: every shell file operation of one kind whose source
// or destination ends with a given tail fails with a Windows error code, as a full disk or a file held
// open by another program would make it fail; either at once or, as a disk that fills up halfway,
// after the operation did its work.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace qbcd_test {

class FaultyFiles : public platform::IFiles {
 public:
  enum class TWhen { AtOnce, AfterTheWork };

  FaultyFiles(platform::IFiles& machine, uint32_t operation, std::string tail, int32_t error,
              TWhen when = TWhen::AtOnce)
      : machine_(machine), operation_(operation), tail_(std::move(tail)), error_(error), when_(when) {}

  bool FileExists(const std::string& path) override { return machine_.FileExists(path); }
  bool DirectoryExists(const std::string& path) override { return machine_.DirectoryExists(path); }
  bool ForceDirectories(const std::string& path) override { return machine_.ForceDirectories(path); }
  bool DeleteFile(const std::string& path) override { return machine_.DeleteFile(path); }
  int32_t FindFiles(const std::string& pattern, std::vector<platform::FindData>& entries) override {
    return machine_.FindFiles(pattern, entries);
  }
  std::optional<std::string> ReadFile(const std::string& path) override { return machine_.ReadFile(path); }
  bool WriteFile(const std::string& path, const std::string& bytes) override { return machine_.WriteFile(path, bytes); }
  bool AppendFile(const std::string& path, const std::string& bytes) override {
    return machine_.AppendFile(path, bytes);
  }
  bool CreateNewFile(const std::string& path, int32_t& error) override { return machine_.CreateNewFile(path, error); }
  bool WriteFileAt(const std::string& path, uint64_t offset, const std::string& bytes) override {
    return machine_.WriteFileAt(path, offset, bytes);
  }
  std::optional<std::string> ReadFileAt(const std::string& path, uint64_t offset, size_t count) override {
    return machine_.ReadFileAt(path, offset, count);
  }
  std::string CurrentDirectory() override { return machine_.CurrentDirectory(); }
  bool SetCurrentDirectory(const std::string& path) override { return machine_.SetCurrentDirectory(path); }
  std::string FullPath(const std::string& path) override { return machine_.FullPath(path); }
  std::unique_ptr<platform::IFolderLock> LockFolder(const std::string& folder, int32_t& error) override {
    return machine_.LockFolder(folder, error);
  }
  int32_t ShellFileOperation(uint32_t operation, const std::string& from, const std::string& to,
                             uint16_t flags) override {
    if (operation != operation_ || (!EndsWithTail(from) && !EndsWithTail(to)))
      return machine_.ShellFileOperation(operation, from, to, flags);
    if (when_ == TWhen::AfterTheWork) machine_.ShellFileOperation(operation, from, to, flags);
    return error_;
  }

 private:
  bool EndsWithTail(const std::string& path) const {
    return path.size() >= tail_.size() && path.compare(path.size() - tail_.size(), tail_.size(), tail_) == 0;
  }

  platform::IFiles& machine_;
  uint32_t operation_;
  std::string tail_;
  int32_t error_;
  TWhen when_;
};

}  // namespace qbcd_test
