// Files on the Windows API: attribute tests, folder creation, FindFirstFileA/FindNextFileA, whole
// files through CreateFileA, and SHFileOperationA for the shell's copy and delete.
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

std::string WithoutTrailingBackslash(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') && path[path.size() - 2] != ':')
    path.pop_back();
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

class Win32Files final : public IFiles {
 public:
  bool FileExists(const std::string& path) override { return HasAttributes(path, false); }
  bool DirectoryExists(const std::string& path) override { return HasAttributes(path, true); }

  bool ForceDirectories(const std::string& path) override {
    const std::string folder = WithoutTrailingBackslash(path);
    if (folder.empty()) return false;
    if (DirectoryExists(folder)) return true;
    const auto cut = folder.find_last_of("\\/");
    if (cut != std::string::npos && cut > 0 && !ForceDirectories(folder.substr(0, cut + 1))) return false;
    CreateDirectoryA(folder.c_str(), nullptr);
    return DirectoryExists(folder);
  }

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

  std::string CurrentDirectory() override {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    return length > 0 && length < sizeof buffer ? WithoutTrailingBackslash(buffer) : "";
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

  int32_t ShellFileOperation(uint32_t operation, const std::string& from, const std::string& to,
                             uint16_t flags) override {
    const std::string sources = PathList(from), destinations = PathList(to);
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
