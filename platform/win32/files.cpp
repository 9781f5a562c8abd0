// Files on the Windows API: attribute tests, folder creation, FindFirstFileA/FindNextFileA, whole
// files, exclusive creation, reads and writes at an offset and appends through CreateFileA, the
// folder lock as a file nobody else may open, a second name through CreateHardLinkA (CopyFileA where
// the volume has no hard links), and SHFileOperationA for the shell's copy and delete.
// A folder listed for a mask (ListFolder) is the base class's two searches: only FindFirstFileA
// itself applies Windows' mask rules, short names included.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/text_rules.h"
#include "platform/default_services.h"
#include "platform/win32/text.h"
#include "platform/winerror.h"

namespace platform {
namespace {

constexpr int32_t kErrorCancelled = 1223;

bool HasAttributes(const std::string& path, bool folder) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

// Paths compared as Windows compares names, without regard to case.
std::string FoldedCase(std::string path) {
  if (!path.empty()) CharUpperBuffA(path.data(), static_cast<DWORD>(path.size()));
  return path;
}

// A list of paths as SHFileOperationA takes it: each followed by a NUL, and one more NUL at the end.
std::string PathList(const std::string& path) {
  return path + '\0' + '\0';
}

// Closes a file handle when it goes out of scope.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (Valid()) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Moves a file's pointer to Offset; false for an offset the system refuses.
bool SeekTo(HANDLE file, uint64_t offset) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  return offset <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) &&
         SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
}

// Pieces small enough for one ReadFile or WriteFile call, whose counts are 32 bits.
constexpr size_t kPieceSize = 1 << 20;

// Writes all of Bytes at the file's pointer, piece by piece.
bool WriteAll(HANDLE file, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min(bytes.size() - done, kPieceSize));
    if (!::WriteFile(file, bytes.data() + done, piece, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

// Reads up to Count bytes from the file's pointer on, growing the answer only by what was read.
std::optional<std::string> ReadUpTo(HANDLE file, size_t count) {
  std::string content;
  std::string piece;
  while (content.size() < count) {
    piece.resize(std::min(count - content.size(), kPieceSize));
    DWORD read = 0;
    if (!::ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &read, nullptr)) return std::nullopt;
    if (read == 0) break;
    content.append(piece, 0, read);
  }
  return content;
}

// Creates the folder and its missing parents; answers 0 when it exists afterwards, else the code of
// the CreateDirectoryA that failed (183 for a file in the folder's place).
DWORD CreateFolders(const std::string& path) {
  const std::string folder = text_rules::ExcludeTrailingBackslash(path);
  if (folder.empty()) return ERROR_PATH_NOT_FOUND;
  if (HasAttributes(folder, true)) return ERROR_SUCCESS;
  // Only a missing parent is made: a file in its place makes this folder's creation fail with 3.
  const auto cut = folder.find_last_of("\\/");
  const std::string parent = cut != std::string::npos && cut > 0 ? folder.substr(0, cut) : "";
  if (!parent.empty() && GetFileAttributesA(parent.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (const DWORD error = CreateFolders(parent)) return error;
  }
  if (CreateDirectoryA(folder.c_str(), nullptr)) return ERROR_SUCCESS;
  const DWORD error = GetLastError();
  return HasAttributes(folder, true) ? ERROR_SUCCESS : error;
}

// Share mode 0 keeps every other opener out, and the system closes the handle of a holder that dies;
// the file goes with the handle.
class Win32FolderLock final : public IFolderLock {
 public:
  explicit Win32FolderLock(HANDLE file) : file_(file) {}

 private:
  FileHandle file_;
};

class Win32Files final : public IFiles {
 public:
  bool FileExists(const std::string& path) override { return HasAttributes(path, false); }
  bool DirectoryExists(const std::string& path) override { return HasAttributes(path, true); }

  bool ForceDirectories(const std::string& path) override { return CreateFolders(path) == ERROR_SUCCESS; }

  bool DeleteFile(const std::string& path) override { return DeleteFileA(path.c_str()) != 0; }

  int32_t FindFiles(const std::string& pattern, std::vector<FindData>& entries) override {
    entries.clear();
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return static_cast<int32_t>(GetLastError());
    do {
      entries.push_back({found.cFileName, found.dwFileAttributes,
                         (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return kErrorSuccess;
  }

  std::optional<std::string> ReadFile(const std::string& path) override {
    FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.Valid() || !GetFileSizeEx(file.Get(), &size)) return std::nullopt;
    std::string content(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!content.empty() && !::ReadFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &read, nullptr))
      return std::nullopt;
    content.resize(read);
    return content;
  }

  bool WriteFile(const std::string& path, const std::string& bytes) override {
    FileHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return false;
    DWORD written = 0;
    if (bytes.empty()) return true;
    return ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }

  bool AppendFile(const std::string& path, const std::string& bytes) override {
    FileHandle file(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return false;
    DWORD written = 0;
    return bytes.empty() ||
           (::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size());
  }

  bool CreateNewFile(const std::string& path, int32_t& error) override {
    FileHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    error = file.Valid() ? kErrorSuccess : static_cast<int32_t>(GetLastError());
    // A folder in the file's place is refused as access denied; it is something there all the same.
    if (error == kErrorAccessDenied && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
      error = kErrorFileExists;
    return file.Valid();
  }

  bool WriteFileAt(const std::string& path, uint64_t offset, const std::string& bytes) override {
    FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid() && SeekTo(file.Get(), offset) && WriteAll(file.Get(), bytes) && SetEndOfFile(file.Get());
  }

  std::optional<std::string> ReadFileAt(const std::string& path, uint64_t offset, size_t count) override {
    FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return std::nullopt;
    // Windows moves the pointer past the end without complaint; only an offset it cannot hold is refused.
    if (!SeekTo(file.Get(), offset)) return std::string();
    return ReadUpTo(file.Get(), count);
  }

  std::unique_ptr<IFolderLock> LockFolder(const std::string& folder, int32_t& error) override {
    if ((error = static_cast<int32_t>(CreateFolders(folder)))) return nullptr;
    const std::string lockFile = text_rules::ExcludeTrailingBackslash(folder) + "\\" + kFolderLockFileName;
    HANDLE file = CreateFileA(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error = static_cast<int32_t>(GetLastError());
      return nullptr;
    }
    return std::make_unique<Win32FolderLock>(file);
  }

  std::string CurrentDirectory() override {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    return length > 0 && length < sizeof buffer ? text_rules::ExcludeTrailingBackslash(buffer) : "";
  }

  bool SetCurrentDirectory(const std::string& path) override { return SetCurrentDirectoryA(path.c_str()) != 0; }

  std::string FullPath(const std::string& path) override {
    const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return "";
    std::string full(needed, '\0');
    const DWORD length = GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
    full.resize(length < needed ? length : 0);
    return full;
  }

  int32_t LinkOrCopyFile(const std::string& from, const std::string& to) override {
    // A link never replaces a file; the old one goes first, and the copy takes over when it stays.
    DeleteFileA(to.c_str());
    if (CreateHardLinkA(to.c_str(), from.c_str(), nullptr) || CopyFileA(from.c_str(), to.c_str(), FALSE))
      return kErrorSuccess;
    return static_cast<int32_t>(GetLastError());
  }

  // Windows' shell refuses a folder copied into itself or below itself with DE_DESTSUBTREE; Wine's
  // answers 0 without copying, so the rule is kept here for both.
  bool CopiesIntoItself(const std::string& from, const std::string& to) {
    if (!DirectoryExists(from)) return false;
    const std::string source = FoldedCase(text_rules::ExcludeTrailingBackslash(FullPath(from)));
    const auto name = source.find_last_of('\\');
    if (name == std::string::npos) return false;
    std::string target = FoldedCase(text_rules::ExcludeTrailingBackslash(FullPath(to)));
    if (DirectoryExists(to)) target += source.substr(name);
    return target.size() > source.size() && target.starts_with(source + "\\");
  }

  int32_t ShellFileOperation(uint32_t operation, const std::string& from, const std::string& to,
                             uint16_t flags) override {
    if (operation == kFoCopy && CopiesIntoItself(from, to)) return kDeDestSubtree;
    // Wine's shell takes a missing destination spelt with a trailing backslash for a folder to copy
    // into; without it, the destination becomes the copy, as IFiles has it for every platform.
    const std::string sources = PathList(from), destinations = PathList(text_rules::ExcludeTrailingBackslash(to));
    SHFILEOPSTRUCTA request{};
    request.wFunc = operation;
    request.pFrom = sources.c_str();
    request.pTo = operation == kFoDelete ? nullptr : destinations.c_str();
    request.fFlags = flags;
    const int result = SHFileOperationA(&request);
    if (result == 0 && request.fAnyOperationsAborted) return kErrorCancelled;
    return result;
  }
};

}  // namespace

std::unique_ptr<IFiles> MakeDefaultFiles() {
  return std::make_unique<Win32Files>();
}

}  // namespace platform
