#include "platform/posix/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "machine/names.h"
#include "machine/native_file.h"
#include "platform/winerror.h"

namespace platform {
namespace {

bool IsDotEntry(const std::string& name) {
  return name == "." || name == "..";
}

// A folder's entries read straight from the kernel in large batches. opendir would take one more
// status per folder for its buffer's size, and a search reads thousands of folders.
class FolderEntries {
 public:
  explicit FolderEntries(const std::string& native)
      : folder_(open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

  bool Opened() const { return folder_.Valid(); }
  int Fd() const { return folder_.Get(); }

  // The next entry; nullptr at the end, or when the folder cannot be read further.
  const dirent64* Next() {
    if (offset_ == filled_) {
      const ssize_t got = getdents64(folder_.Get(), buffer_, sizeof buffer_);
      if (got <= 0) return nullptr;
      filled_ = static_cast<size_t>(got);
      offset_ = 0;
    }
    const auto* entry = reinterpret_cast<const dirent64*>(buffer_ + offset_);
    offset_ += entry->d_reclen;
    return entry;
  }

 private:
  Descriptor folder_;
  alignas(dirent64) char buffer_[32768];
  size_t filled_ = 0;
  size_t offset_ = 0;
};

// The process's user never changes while it runs, and asking costs a system call per folder.
bool IsSuperuser() {
  static const bool superuser = getuid() == 0;
  return superuser;
}

// Reads the value of the extended attribute Name of the entry Entry of the open folder FolderFd into
// Buffer, following links as a search does; the value's length, or -1. Kernels from 6.13 look the
// entry up relative to the open folder, which spares walking its whole path once per entry; older
// ones answer that the call does not exist, and the entry's full path is then looked up instead.
class ExtendedAttributeReader {
 public:
  explicit ExtendedAttributeReader(const std::string& folder) : folder_(folder) {}

  ssize_t Read(int folderFd, const char* entry, const char* name, char* buffer, size_t size) {
    if (relativeCallAvailable_.load(std::memory_order_relaxed)) {
      const ssize_t length = ReadRelative(folderFd, entry, name, buffer, size);
      if (length >= 0 || (errno != ENOSYS && errno != EPERM)) return length;
      // A kernel without the call, or a filter that forbids it: the answer is the same by path.
      relativeCallAvailable_.store(false, std::memory_order_relaxed);
    }
    path_.assign(folder_).append("/").append(entry);
    return getxattr(path_.c_str(), name, buffer, size);
  }

 private:
  // The call's argument block and number, which the C library's headers may not know yet.
  struct Arguments {
    uint64_t Value;
    uint32_t Size;
    uint32_t Flags;
  };
#ifdef SYS_getxattrat
  static constexpr long kGetXattrAt = SYS_getxattrat;
#else
  static constexpr long kGetXattrAt = 464;  // one number on every architecture but Alpha
#endif

  static ssize_t ReadRelative(int folderFd, const char* entry, const char* name, char* buffer, size_t size) {
    Arguments arguments{reinterpret_cast<uintptr_t>(buffer), static_cast<uint32_t>(size), 0};
    return syscall(kGetXattrAt, folderFd, entry, 0, name, &arguments, sizeof arguments);
  }

  // Shared by every reader: the kernel's answer does not change while the process runs.
  static inline std::atomic<bool> relativeCallAvailable_{true};
  const std::string& folder_;
  std::string path_;  // built only for kernels without the relative call
};

// The attributes of the entries of one open folder. Hidden and system follow Samba's
// user.DOSATTRIB ("0x..." form) when present, a leading "." hides; read-only is what the process
// may not write, which the superuser always may.
class EntryDescriber {
 public:
  EntryDescriber(int folderFd, const std::string& folder) : folderFd_(folderFd), attributes_(folder) {}

  // The entry's attributes and size; its name is the caller's to give.
  FindData Describe(const std::string& name, unsigned char listedType) {
    FindData data;
    EntryKind kind;
    if (!KindOfListedEntry(folderFd_, name.c_str(), listedType, kind)) return data;
    data.Attributes = DosAttributes(name) | (kind.Folder ? kFileAttributeDirectory : kFileAttributeArchive);
    data.Size = kind.Size;
    if (!IsSuperuser() && faccessat(folderFd_, name.c_str(), W_OK, 0) != 0) data.Attributes |= kFileAttributeReadOnly;
    return data;
  }

 private:
  uint32_t DosAttributes(const std::string& name) {
    uint32_t attributes = 0;
    if (!IsDotEntry(name) && name[0] == '.') attributes |= kFileAttributeHidden;
    char buffer[64] = {};
    const ssize_t length = attributes_.Read(folderFd_, name.c_str(), "user.DOSATTRIB", buffer, sizeof buffer - 1);
    if (length > 2 && buffer[0] == '0' && (buffer[1] == 'x' || buffer[1] == 'X'))
      attributes |= static_cast<uint32_t>(std::strtoul(buffer + 2, nullptr, 16)) &
                    (kFileAttributeHidden | kFileAttributeSystem | kFileAttributeReadOnly);
    return attributes;
  }

  int folderFd_;
  ExtendedAttributeReader attributes_;
};

// The code of a folder that cannot be opened: missing unless it is there and refuses to be read.
int32_t OpenError(const std::string& native, int error) {
  if (error == ENOENT || error == ENOTDIR) return kErrorPathNotFound;
  return IsNativeFolder(native) ? kErrorAccessDenied : kErrorPathNotFound;
}

}  // namespace

bool IsNativeFolder(const std::string& native) {
  struct stat info;
  return stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool KindOfListedEntry(int folderFd, const char* name, unsigned char listedType, EntryKind& kind) {
  kind = {};
  if (listedType == DT_DIR) {
    kind.Folder = true;
    return true;
  }
  struct stat info;
  if (fstatat(folderFd, name, &info, 0) != 0) return false;
  kind.Folder = S_ISDIR(info.st_mode);
  if (!kind.Folder) kind.Size = static_cast<uint64_t>(info.st_size);
  return true;
}

int32_t ReadFolder(const std::string& folder, const FolderReading& how, std::vector<ListedEntry>& entries) {
  entries.clear();
  FolderEntries listing(folder);
  if (!listing.Opened()) return OpenError(folder, errno);
  EntryDescriber describer(listing.Fd(), folder);
  // One buffer for every native name: most names are copied no further than into their entry.
  std::string name;
  while (const dirent64* entry = listing.Next()) {
    name.assign(entry->d_name);
    if (how.AtRoot && IsDotEntry(name)) continue;
    std::string windowsName = WindowsName(name);
    const bool matches = MatchesFileMask(windowsName, how.Mask);
    if (how.MatchesOnly && !matches) continue;
    ListedEntry listed{{}, matches};
    if (IsDotEntry(name) && !how.DescribeDotEntries)
      listed.Data.Attributes = kFileAttributeDirectory;
    else
      listed.Data = describer.Describe(name, entry->d_type);
    listed.Data.Name = how.NativeNames ? name : std::move(windowsName);
    entries.push_back(std::move(listed));
  }
  return kErrorSuccess;
}

}  // namespace platform
