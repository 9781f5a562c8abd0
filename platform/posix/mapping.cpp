// File mapping on POSIX: open/ftruncate/pread/mmap on the native file behind a Windows path of the
// simulated machine. Windows sharing rules are kept between openers through open-file-description
// locks on marker bytes far beyond any real file content: each opener holds a shared lock on the
// markers of the access it has and of the access it denies, and checks the others' markers first.
#include "platform/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "machine/machine.h"
#include "machine/native_file.h"
#include "platform/posix/errors.h"
#include "platform/winerror.h"

namespace platform {
namespace {

// Marker bytes of the sharing locks. The order puts the markers that the usual reader (read
// access, others denied writing) holds side by side, and those it checks likewise, so that one
// lock call covers each group.
constexpr off_t kMarkerBase = 0x7fffffff00000000;
enum Marker { kHasRead, kDeniesWrite, kHasWrite, kDeniesRead, kMarkers };
using MarkerSet = unsigned;

constexpr MarkerSet Bit(Marker marker) {
  return 1u << marker;
}

thread_local uint32_t lastError = 0;

void Fail(uint32_t code) {
  lastError = code;
}
void FailWithErrno() {
  Fail(static_cast<uint32_t>(WindowsErrorOf(errno)));
}

// Shared by the open handle and the mappings made over it: as on Windows, a mapping keeps the file
// open, with its sharing locks, after the handle is closed.
struct PosixFile {
  int fd = -1;
  int lockFd = -1;  // the readable description that carries the sharing locks; -1 when none could be had
  std::atomic<int> users{1};
  // No opener may change the size of a file opened for reading only that denies others writing,
  // so the size seen at the open stays good.
  bool sizeFixed = false;
  uint64_t size = 0;
};

struct PosixMapping {
  PosixFile* file = nullptr;
  size_t size = 0;
  bool writable = false;
};

bool HasAccess(FileAccess access, bool write) {
  return access == FileAccess::ReadWrite || (write ? access == FileAccess::Write : access == FileAccess::Read);
}
bool Allows(FileSharing sharing, bool write) {
  return sharing == FileSharing::ReadWrite || (write ? sharing == FileSharing::Write : sharing == FileSharing::Read);
}

// The lock request of type Type on the markers [First, First + Count).
struct flock MarkerLock(short type, int first, int count) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarkerBase + first;
  lock.l_len = count;
  return lock;
}

// True when Call answers true for every run of adjacent markers of the set, given as first marker
// and count; stops at the first false.
template <typename Call>
bool EveryRun(MarkerSet markers, Call call) {
  for (int first = 0; first < kMarkers;) {
    int end = first;
    while (end < kMarkers && (markers & (1u << end)) != 0) ++end;
    if (end > first && !call(first, end - first)) return false;
    first = end + 1;
  }
  return true;
}

// True when another open description holds a lock on any marker of the set.
bool AnyMarkerHeld(int fd, MarkerSet markers) {
  return !EveryRun(markers, [fd](int first, int count) {
    struct flock probe = MarkerLock(F_WRLCK, first, count);
    return fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK;
  });
}

bool HoldMarkers(int fd, MarkerSet markers) {
  return EveryRun(markers, [fd](int first, int count) {
    const struct flock lock = MarkerLock(F_RDLCK, first, count);
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
  });
}

// Checks the other openers' markers against this open and takes this open's markers; false on a
// sharing violation.
bool ClaimSharing(int lockFd, FileAccess access, FileSharing sharing) {
  MarkerSet checked = 0, held = 0;
  if (HasAccess(access, false)) checked |= Bit(kDeniesRead), held |= Bit(kHasRead);
  if (HasAccess(access, true)) checked |= Bit(kDeniesWrite), held |= Bit(kHasWrite);
  if (!Allows(sharing, false)) checked |= Bit(kHasRead), held |= Bit(kDeniesRead);
  if (!Allows(sharing, true)) checked |= Bit(kHasWrite), held |= Bit(kDeniesWrite);
  return !AnyMarkerHeld(lockFd, checked) && HoldMarkers(lockFd, held);
}

int OpenFlags(FileAccess access, bool create) {
  int flags = 0;
  if (access == FileAccess::Read) flags |= O_RDONLY;
  if (access == FileAccess::Write) flags |= O_WRONLY;
  if (access == FileAccess::ReadWrite) flags |= O_RDWR;
  if (create) flags |= O_CREAT;
  return flags;
}

class PosixFileMapping : public IFileMapping {
 public:
  OsHandle OpenFile(const std::string& path, FileAccess access, FileSharing sharing, bool create) override {
    std::string native;
    if (int32_t error = Machine::Current().ToNative(path, native)) {
      Fail(static_cast<uint32_t>(error));
      return kInvalidOsHandle;
    }
    struct stat info {};
    // Plugin files are read through here: a FIFO in their place must not block the program.
    Descriptor opened = OpenRegularFile(native, OpenFlags(access, create), 0666, info);
    if (!opened.Valid()) {
      FailWithErrno();
      return kInvalidOsHandle;
    }
    auto* file = new PosixFile;
    file->fd = opened.Release();
    file->size = static_cast<uint64_t>(info.st_size);
    file->sizeFixed = access == FileAccess::Read && !Allows(sharing, true) && !create;
    // A readable description carries the locks itself; a write-only one needs a readable companion.
    file->lockFd = access == FileAccess::Write ? open(native.c_str(), O_RDONLY | O_CLOEXEC) : file->fd;
    if (file->lockFd >= 0 && !ClaimSharing(file->lockFd, access, sharing)) return Refuse(file, kErrorSharingViolation);
    // A created file replaces the old one only once the sharing rules allowed the open.
    if (create && ftruncate(file->fd, 0) != 0) {
      FailWithErrno();
      return Refuse(file, lastError);
    }
    return reinterpret_cast<OsHandle>(file);
  }

  uint64_t FileSize(OsHandle handle) override {
    const PosixFile* file = FileOf(handle);
    if (file->sizeFixed) return file->size;
    struct stat info {};
    if (fstat(file->fd, &info) != 0) {
      FailWithErrno();
      return 0;
    }
    return static_cast<uint64_t>(info.st_size);
  }

  bool SetFileSize(OsHandle handle, uint64_t size) override {
    if (ftruncate(FileOf(handle)->fd, static_cast<off_t>(size)) == 0) return true;
    FailWithErrno();
    return false;
  }

  void CloseFile(OsHandle handle) override { Release(FileOf(handle)); }

  int64_t ReadFromStart(OsHandle handle, void* buffer, uint64_t size) override {
    auto* bytes = static_cast<char*>(buffer);
    uint64_t done = 0;
    while (done < size) {
      const ssize_t count = pread(FileOf(handle)->fd, bytes + done, size - done, static_cast<off_t>(done));
      if (count == 0) break;
      if (count > 0) {
        done += static_cast<uint64_t>(count);
      } else if (errno != EINTR) {
        // A descriptor opened for writing only answers EBADF; Windows refuses such a read as denied.
        Fail(errno == EBADF ? kErrorAccessDenied : static_cast<uint32_t>(WindowsErrorOf(errno)));
        return -1;
      }
    }
    return static_cast<int64_t>(done);
  }

  // Mapping names belong to the Windows object namespace; views of one file already share their
  // pages here, so the name is not needed to share the content.
  OsHandle CreateMapping(OsHandle handle, bool writable, uint64_t size, const std::string& /*name*/) override {
    if (size == 0) {
      Fail(kErrorInvalidParameter);
      return kInvalidOsHandle;
    }
    if (FileSize(handle) < size && !SetFileSize(handle, size)) return kInvalidOsHandle;
    PosixFile* file = FileOf(handle);
    ++file->users;
    return reinterpret_cast<OsHandle>(new PosixMapping{file, static_cast<size_t>(size), writable});
  }

  void* MapView(OsHandle handle, bool writable) override {
    auto* mapping = reinterpret_cast<PosixMapping*>(handle);
    if (writable && !mapping->writable) {
      Fail(kErrorAccessDenied);
      return nullptr;
    }
    const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    void* view = mmap(nullptr, mapping->size, protection, MAP_SHARED, mapping->file->fd, 0);
    if (view == MAP_FAILED) {
      FailWithErrno();
      return nullptr;
    }
    std::lock_guard<std::mutex> guard(viewsLock_);
    views_[view] = mapping->size;
    return view;
  }

  void UnmapView(void* view) override {
    std::lock_guard<std::mutex> guard(viewsLock_);
    auto found = views_.find(view);
    if (found == views_.end()) return;
    munmap(view, found->second);
    views_.erase(found);
  }

  void CloseMapping(OsHandle handle) override {
    auto* mapping = reinterpret_cast<PosixMapping*>(handle);
    Release(mapping->file);
    delete mapping;
  }

  uint32_t LastError() override { return lastError; }

  std::string ErrorText(uint32_t code) override {
    switch (code) {
      case kErrorFileNotFound:
        return "The system cannot find the file specified.";
      case kErrorPathNotFound:
        return "The system cannot find the path specified.";
      case kErrorAccessDenied:
        return "Access is denied.";
      case kErrorInvalidHandle:
        return "The handle is invalid.";
      case kErrorNotEnoughMemory:
        return "Not enough storage is available to process this command.";
      case kErrorSharingViolation:
        return "The process cannot access the file because it is being used by another process.";
      case kErrorLockViolation:
        return "The process cannot access the file because another process has locked a portion of the file.";
      case kErrorDiskFull:
        return "There is not enough space on the disk.";
      case kErrorInvalidName:
        return "The filename, directory name, or volume label syntax is incorrect.";
      case kErrorInvalidParameter:
        return "The parameter is incorrect.";
      default:
        return "";
    }
  }

 private:
  static PosixFile* FileOf(OsHandle handle) { return reinterpret_cast<PosixFile*>(handle); }

  static void Release(PosixFile* file) {
    if (--file->users > 0) return;
    close(file->fd);
    if (file->lockFd >= 0 && file->lockFd != file->fd) close(file->lockFd);
    delete file;
  }

  OsHandle Refuse(PosixFile* file, uint32_t code) {
    CloseFile(reinterpret_cast<OsHandle>(file));
    Fail(code);
    return kInvalidOsHandle;
  }

  std::mutex viewsLock_;
  std::map<void*, size_t> views_;
};

}  // namespace

IFileMapping& DefaultFileMapping() {
  static PosixFileMapping mapping;
  return mapping;
}

}  // namespace platform
