#include "platform/posix/tree_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "machine/native_file.h"
#include "platform/files.h"
#include "platform/posix/errors.h"
#include "platform/winerror.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr size_t kBufferSize = size_t{1} << 20;

// The path with every link resolved; empty when it does not lead to an existing entry.
std::string RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string result = resolved;
  std::free(resolved);
  return result;
}

// Resolves the part of the path that exists; a destination is usually still missing.
std::string ResolvedDestination(const std::string& path) {
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(path, error);
  return error ? path : resolved.string();
}

bool IsWithin(const std::string& path, const std::string& folder) {
  return path == folder || path.starts_with(folder.ends_with('/') ? folder : folder + "/");
}

// The names in a folder, read before anything is copied so that a deep tree holds one open folder
// at a time.
int32_t FolderNames(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return WindowsErrorOf(errno);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return kErrorSuccess;
}

int32_t MakeFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0777) == 0) return kErrorSuccess;
  const int error = errno;
  struct stat info;
  if (error != EEXIST || lstat(folder.c_str(), &info) != 0) return WindowsErrorOf(error);
  if (S_ISDIR(info.st_mode)) return kErrorSuccess;
  // A link in the destination is never written through: it could lead anywhere.
  return S_ISLNK(info.st_mode) ? kErrorCantResolveFilename : kErrorAlreadyExists;
}

class TreeCopy {
 public:
  explicit TreeCopy(const std::string& machineFolder) : machine_(RealPath(machineFolder)), buffer_(kBufferSize) {}

  int32_t Run(const std::string& source, const std::string& destination) {
    std::error_code ignored;
    fs::create_directories(fs::path(destination).parent_path(), ignored);
    Entry(source, destination);
    return error_;
  }

 private:
  void Fail(int32_t code) {
    if (error_ == kErrorSuccess) error_ = code;
  }

  void Entry(const std::string& source, const std::string& destination) {
    struct stat info;
    if (lstat(source.c_str(), &info) != 0) return Fail(WindowsErrorOf(errno));
    std::string from = source;
    if (S_ISLNK(info.st_mode)) {
      // Windows copies a link as its target; here only a target inside the machine is taken.
      from = RealPath(source);
      if (from.empty() || machine_.empty() || !IsWithin(from, machine_) || stat(from.c_str(), &info) != 0)
        return Fail(kErrorCantAccessFile);
    }
    if (S_ISDIR(info.st_mode)) return Folder(from, destination);
    if (S_ISREG(info.st_mode)) return File(from, destination);
    Fail(kErrorCantAccessFile);  // a FIFO, device or socket has no Windows counterpart
  }

  void Folder(const std::string& source, const std::string& destination) {
    const std::string real = RealPath(source);
    if (IsWithin(ResolvedDestination(destination), real)) return Fail(kDeDestSubtree);
    // A link back to a folder being copied would repeat the tree without end.
    if (std::find(copying_.begin(), copying_.end(), real) != copying_.end()) return Fail(kErrorCantResolveFilename);
    std::vector<std::string> names;
    if (int32_t error = FolderNames(source, names)) return Fail(error);
    if (int32_t error = MakeFolder(destination)) return Fail(error);
    copying_.push_back(real);
    for (const auto& name : names) Entry(source + "/" + name, destination + "/" + name);
    copying_.pop_back();
  }

  void File(const std::string& source, const std::string& destination) {
    struct stat info, existing;
    const Descriptor in = OpenRegularFile(source, O_RDONLY, 0, info);
    if (!in.Valid()) return Fail(WindowsErrorOf(errno));
    const bool present = lstat(destination.c_str(), &existing) == 0;
    if (present && existing.st_dev == info.st_dev && existing.st_ino == info.st_ino) return;  // onto itself
    // O_NOFOLLOW: a link in the destination is never written through (ELOOP, 1921).
    const Descriptor out(
        open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, info.st_mode & 07777));
    if (!out.Valid()) return Fail(WindowsErrorOf(errno));
    if (int32_t error = Transfer(in.Get(), out.Get())) {
      // A truncated copy must not pass for the file.
      unlink(destination.c_str());
      Fail(error);
    }
  }

  // The kernel copies without the bytes passing through here (and shares them, on file systems that
  // can); where it cannot, the bytes go through the buffer.
  int32_t Transfer(int in, int out) {
    if (const std::optional<int32_t> copied = CopyInKernel(in, out)) return *copied;
    return CopyThroughBuffer(in, out);
  }

  // Nothing when the kernel cannot copy between these two files and nothing was copied yet.
  static std::optional<int32_t> CopyInKernel(int in, int out) {
    for (bool copiedAny = false;;) {
      const ssize_t count = copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
      if (count == 0) return kErrorSuccess;
      if (count > 0) {
        copiedAny = true;
        continue;
      }
      if (errno == EINTR) continue;
      const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
      if (unsupported && !copiedAny) return std::nullopt;
      return WindowsErrorOf(errno);
    }
  }

  int32_t CopyThroughBuffer(int in, int out) {
    while (true) {
      const ssize_t count = read(in, buffer_.data(), buffer_.size());
      if (count == 0) return kErrorSuccess;
      if (count < 0 && errno != EINTR) return WindowsErrorOf(errno);
      for (ssize_t done = 0; done < count;) {
        const ssize_t written = write(out, buffer_.data() + done, static_cast<size_t>(count - done));
        if (written < 0 && errno != EINTR) return WindowsErrorOf(errno);
        if (written > 0) done += written;
      }
    }
  }

  std::string machine_;
  std::vector<char> buffer_;
  std::vector<std::string> copying_;  // the folders being copied, from the top down
  int32_t error_ = kErrorSuccess;
};

}  // namespace

int32_t CopyTree(const std::string& source, const std::string& destination, const std::string& machineFolder) {
  return TreeCopy(machineFolder).Run(source, destination);
}

}  // namespace platform
