// Files of the simulated machine: Windows paths resolved through the machine, native calls below.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>

#include "machine/machine.h"
#include "machine/native_file.h"
#include "platform/default_services.h"
#include "platform/posix/errors.h"
#include "platform/posix/folder_listing.h"
#include "platform/posix/tree_copy.h"
#include "platform/winerror.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

bool IsFile(const std::string& native) {
  struct stat info;
  return stat(native.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// What a Windows path names, links followed: nothing, a folder, or another entry. The resolution
// already looked at the entry, so only a link needs a second look.
enum class PathKind { kNone, kFolder, kOther };

PathKind KindAt(const std::string& path) {
  std::string native;
  NativeEntry entry;
  if (Machine::Current().ToNative(path, native, entry) != kErrorSuccess || !entry.Found) return PathKind::kNone;
  struct stat& info = entry.Status;
  if (S_ISLNK(info.st_mode) && stat(native.c_str(), &info) != 0) return PathKind::kNone;
  return S_ISDIR(info.st_mode) ? PathKind::kFolder : PathKind::kOther;
}

std::string LastComponent(const std::string& path) {
  auto cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ParentPart(const std::string& path) {
  auto cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : "";
  return path.substr(0, cut + 1);
}

bool HasWildcard(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

bool Exists(const std::string& native) {
  struct stat info;
  return lstat(native.c_str(), &info) == 0;
}

// Creates a native folder with its missing parents; answers 0 when it exists afterwards.
int32_t CreateFolders(const std::string& native) {
  std::error_code error;
  fs::create_directories(native, error);
  if (IsNativeFolder(native)) return kErrorSuccess;
  // What CreateDirectory answers for a file in the folder's place.
  if (Exists(native)) return kErrorAlreadyExists;
  return error ? WindowsErrorOf(error.value()) : kErrorPathNotFound;
}

// What CreateFile with CREATE_NEW answers for the errno of an O_CREAT|O_EXCL open.
int32_t CreateNewErrorOf(int errnoValue) {
  if (errnoValue == EEXIST) return kErrorFileExists;
  if (errnoValue == ENOENT) return kErrorPathNotFound;
  return WindowsErrorOf(errnoValue);
}

// An offset that off_t cannot carry lies past the end of every file.
bool FitsOffset(uint64_t offset) {
  return offset <= static_cast<uint64_t>(std::numeric_limits<off_t>::max());
}

// Writes all of Bytes at Offset, however many calls the system needs.
bool WriteAllAt(int file, uint64_t offset, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t count = pwrite(file, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (count < 0 && errno != EINTR) return false;
    if (count > 0) done += static_cast<size_t>(count);
  }
  return true;
}

// Reads up to Count bytes from Offset on in pieces, so that a Count far beyond the file's end costs
// no memory of its own.
std::optional<std::string> ReadAllAt(int file, uint64_t offset, size_t count) {
  std::string content;
  char buffer[65536];
  while (content.size() < count && FitsOffset(offset + content.size())) {
    const size_t wanted = std::min(count - content.size(), sizeof buffer);
    const ssize_t got = pread(file, buffer, wanted, static_cast<off_t>(offset + content.size()));
    if (got == 0) break;
    if (got < 0 && errno != EINTR) return std::nullopt;
    if (got > 0) content.append(buffer, static_cast<size_t>(got));
  }
  return content;
}

// Links Source under Destination's name when both are plain files or Destination is missing; what the
// copy's rules refuse (a symbolic link at either end, a folder) is left to the copy to answer.
bool LinkInPlaceOf(const std::string& source, const std::string& destination) {
  struct stat info;
  if (lstat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (lstat(destination.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || unlink(destination.c_str()) != 0))
    return false;
  return link(source.c_str(), destination.c_str()) == 0;
}

// The lock is an open file description: flock ends with the last descriptor, which the system closes
// when the holder dies, and O_CLOEXEC keeps the tools it starts from inheriting it.
class PosixFolderLock final : public IFolderLock {
 public:
  explicit PosixFolderLock(Descriptor file) : file_(std::move(file)) {}

 private:
  Descriptor file_;
};

class PosixFiles final : public IFiles {
 public:
  bool FileExists(const std::string& path) override { return KindAt(path) == PathKind::kOther; }
  bool DirectoryExists(const std::string& path) override { return KindAt(path) == PathKind::kFolder; }

  bool ForceDirectories(const std::string& path) override {
    const std::string native = Native(path);
    return !native.empty() && CreateFolders(native) == kErrorSuccess;
  }

  bool DeleteFile(const std::string& path) override {
    std::string native = Native(path);
    return !native.empty() && IsFile(native) && unlink(native.c_str()) == 0;
  }

  int32_t FindFiles(const std::string& pattern, std::vector<FindData>& entries) override {
    entries.clear();
    std::vector<ListedEntry> listed;
    if (int32_t error = ReadPatternFolder(pattern, true, listed)) return error;
    for (ListedEntry& entry : listed) entries.push_back(std::move(entry.Data));
    return entries.empty() ? kErrorFileNotFound : kErrorSuccess;
  }

  int32_t ListFolder(const std::string& pattern, std::vector<ListedEntry>& entries) override {
    if (int32_t error = ReadPatternFolder(pattern, false, entries)) return error;
    return entries.empty() ? kErrorFileNotFound : kErrorSuccess;
  }

  std::optional<std::string> ReadFile(const std::string& path) override {
    const std::string native = Native(path);
    if (native.empty()) return std::nullopt;
    return ReadRegularFile(native);
  }

  bool WriteFile(const std::string& path, const std::string& bytes) override {
    const std::string native = Native(path);
    if (native.empty() || IsNativeFolder(native)) return false;
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
  }

  bool AppendFile(const std::string& path, const std::string& bytes) override {
    const std::string native = Native(path);
    struct stat info;
    const Descriptor file =
        native.empty() ? Descriptor() : OpenRegularFile(native, O_WRONLY | O_APPEND | O_CREAT, 0666, info);
    return file.Valid() && write(file.Get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  bool CreateNewFile(const std::string& path, int32_t& error) override {
    std::string native;
    if ((error = Machine::Current().ToNative(path, native))) return false;
    // O_EXCL refuses any entry at the name, a link included, without following it.
    const Descriptor file(open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    error = file.Valid() ? kErrorSuccess : CreateNewErrorOf(errno);
    return file.Valid();
  }

  bool WriteFileAt(const std::string& path, uint64_t offset, const std::string& bytes) override {
    const std::string native = Native(path);
    if (native.empty() || !FitsOffset(offset) || !FitsOffset(offset + bytes.size())) return false;
    struct stat info;
    const Descriptor file = OpenRegularFile(native, O_WRONLY, 0, info);
    return file.Valid() && WriteAllAt(file.Get(), offset, bytes) &&
           ftruncate(file.Get(), static_cast<off_t>(offset + bytes.size())) == 0;
  }

  std::optional<std::string> ReadFileAt(const std::string& path, uint64_t offset, size_t count) override {
    const std::string native = Native(path);
    struct stat info;
    const Descriptor file = native.empty() ? Descriptor() : OpenRegularFile(native, O_RDONLY, 0, info);
    if (!file.Valid()) return std::nullopt;
    return ReadAllAt(file.Get(), offset, count);
  }

  std::unique_ptr<IFolderLock> LockFolder(const std::string& folder, int32_t& error) override {
    std::string native;
    if ((error = Machine::Current().ToNative(folder, native)) || (error = CreateFolders(native))) return nullptr;
    const std::string lockFile = native + "/" + kFolderLockFileName;
    Descriptor file(open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!file.Valid() || flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
      error = errno == EWOULDBLOCK ? kErrorSharingViolation : WindowsErrorOf(errno);
      return nullptr;
    }
    return std::make_unique<PosixFolderLock>(std::move(file));
  }

  std::string CurrentDirectory() override {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? Machine::Current().ToWindows(buffer) : "";
  }

  bool SetCurrentDirectory(const std::string& path) override {
    const std::string native = Native(path);
    return !native.empty() && chdir(native.c_str()) == 0;
  }

  std::string FullPath(const std::string& path) override {
    std::string full;
    return Machine::Current().FullWindowsPath(path, full) == kErrorSuccess ? full : "";
  }

  int32_t LinkOrCopyFile(const std::string& from, const std::string& to) override {
    const std::string source = Native(from), destination = Native(to);
    if (!source.empty() && !destination.empty() && LinkInPlaceOf(source, destination)) return kErrorSuccess;
    return Copy(from, to);
  }

  int32_t ShellFileOperation(uint32_t operation, const std::string& from, const std::string& to,
                             uint16_t /*flags*/) override {
    switch (operation) {
      case kFoCopy:
        return Copy(from, to);
      case kFoMove:
        return Move(from, to);
      case kFoDelete:
        return Delete(from);
      default:
        return kErrorInvalidParameter;
    }
  }

 private:
  static std::string Native(const std::string& path) {
    std::string native;
    return Machine::Current().ToNative(path, native) == kErrorSuccess ? native : "";
  }

  // FindFiles wants the matches, described in full; ListFolder every entry, "." and ".." by name. The
  // shell's own work on the matches wants their native names. FolderNative receives the folder's native path.
  static int32_t ReadPatternFolder(const std::string& pattern, bool matchesOnly, std::vector<ListedEntry>& entries,
                                   bool nativeNames = false, std::string* folderNative = nullptr) {
    entries.clear();
    const std::string parent = ParentPart(pattern);
    std::string folder;
    if (int32_t error = Machine::Current().ToNative(parent.empty() ? "." : parent, folder)) return error;
    if (folderNative != nullptr) *folderNative = folder;
    return ReadFolder(folder, {LastComponent(pattern), matchesOnly, IsDriveRoot(parent), matchesOnly, nativeNames},
                      entries);
  }

  static bool IsDriveRoot(const std::string& path) {
    std::string full;
    return Machine::Current().FullWindowsPath(path.empty() ? "." : path, full) == kErrorSuccess && full.size() == 3;
  }

  // Native paths of the entries a source names: itself, or every match of a mask in its last component.
  int32_t Sources(const std::string& from, std::vector<std::string>& sources) {
    if (!HasWildcard(LastComponent(from))) {
      std::string native = Native(from);
      // A link that leads nowhere is still an entry: the copy refuses it by the link rules.
      if (native.empty() || !Exists(native)) return kErrorFileNotFound;
      sources.push_back(native);
      return kErrorSuccess;
    }
    // The matches by their stored names: a Windows name does not always lead back to one entry.
    std::vector<ListedEntry> entries;
    std::string folder;
    if (int32_t error = ReadPatternFolder(from, true, entries, true, &folder)) return error;
    if (entries.empty()) return kErrorFileNotFound;
    for (const auto& entry : entries)
      if (entry.Data.Name != "." && entry.Data.Name != "..") sources.push_back(folder + "/" + entry.Data.Name);
    return kErrorSuccess;
  }

  int32_t Copy(const std::string& from, const std::string& to) {
    std::vector<std::string> sources;
    if (int32_t error = Sources(from, sources)) return error;
    std::string destination = Native(to);
    if (destination.empty()) return kErrorPathNotFound;
    while (destination.size() > 1 && destination.back() == '/') destination.pop_back();
    const bool many = HasWildcard(LastComponent(from));
    if (many) {
      std::error_code error;
      fs::create_directories(destination, error);
    }
    int32_t firstError = kErrorSuccess;
    for (const auto& source : sources) {
      if (source == destination) continue;
      const bool intoFolder = many || IsNativeFolder(destination);
      const std::string target = intoFolder ? destination + "/" + fs::path(source).filename().string() : destination;
      const int32_t error = CopyTree(source, target, Machine::Current().Folder());
      if (firstError == kErrorSuccess) firstError = error;
    }
    return firstError;
  }

  int32_t Move(const std::string& from, const std::string& to) {
    if (int32_t error = Copy(from, to)) return error;
    return Delete(from);
  }

  int32_t Delete(const std::string& from) {
    std::vector<std::string> sources;
    if (int32_t error = Sources(from, sources)) return error;
    for (const auto& source : sources) {
      std::error_code error;
      fs::remove_all(source, error);
      if (error) return WindowsErrorOf(error.value());
    }
    return kErrorSuccess;
  }
};

}  // namespace

std::unique_ptr<IFiles> MakeDefaultFiles() {
  return std::make_unique<PosixFiles>();
}

}  // namespace platform
