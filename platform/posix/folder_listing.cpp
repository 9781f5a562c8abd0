#include "platform/posix/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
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

// The attributes of the entries of one open folder. Hidden and system follow Samba's
// user.DOSATTRIB ("0x..." form) when present, a leading "." hides; read-only is what the process
// may not write, which the superuser always may.
class EntryDescriber {
 public:
  EntryDescriber(int folderFd, const std::string& folder)
      : folderFd_(folderFd), path_(folder + "/"), folderLength_(path_.size()) {}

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
    // Extended attributes have no call relative to a folder here: the entry's path is built in place.
    path_.resize(folderLength_);
    path_ += name;
    char buffer[64] = {};
    const ssize_t length = getxattr(path_.c_str(), "user.DOSATTRIB", buffer, sizeof buffer - 1);
    if (length > 2 && buffer[0] == '0' && (buffer[1] == 'x' || buffer[1] == 'X'))
      attributes |= static_cast<uint32_t>(std::strtoul(buffer + 2, nullptr, 16)) &
                    (kFileAttributeHidden | kFileAttributeSystem | kFileAttributeReadOnly);
    return attributes;
  }

  int folderFd_;
  std::string path_;
  size_t folderLength_;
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
  while (const dirent64* entry = listing.Next()) {
    const std::string name = entry->d_name;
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
