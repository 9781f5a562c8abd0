// File-system services of the platform: existence tests, folders, folder enumeration, whole-file
// reads and writes, and the shell's copy and delete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One entry of a folder enumeration, as FindFirstFile/FindNextFile report it.
struct FindData {
  std::string Name;  // the entry's own name, as stored
  uint32_t Attributes = 0;
  uint64_t Size = 0;
};

// SHFileOperationA operations and flags, with their Windows values.
constexpr uint32_t kFoMove = 1;
constexpr uint32_t kFoCopy = 2;
constexpr uint32_t kFoDelete = 3;
constexpr uint32_t kFoRename = 4;
constexpr uint16_t kFofSilent = 0x0004;
constexpr uint16_t kFofNoConfirmation = 0x0010;
constexpr uint16_t kFofAllowUndo = 0x0040;
constexpr uint16_t kFofNoConfirmMkdir = 0x0200;
constexpr uint16_t kFofNoErrorUi = 0x0400;

class IFiles {
 public:
  virtual ~IFiles() = default;

  // True when a file (not a folder) exists at Path.
  virtual bool FileExists(const std::string& path) = 0;
  // True when a folder exists at Path (a bare drive "C:" or "C:\" counts when the drive exists).
  virtual bool DirectoryExists(const std::string& path) = 0;
  // Creates the folder and every missing parent; true when the folder exists afterwards.
  virtual bool ForceDirectories(const std::string& path) = 0;
  // Deletes one file; true on success.
  virtual bool DeleteFile(const std::string& path) = 0;
  // FindFirstFile/FindNextFile over Pattern (a folder path whose last component is a mask with
  // "*" and "?"), in the order the file system lists the folder, "." and ".." included for
  // folder masks as Windows reports them. Answers a Windows error code: 0 with the entries, or
  // 2 / 3 when nothing matches or the folder does not exist.
  virtual int32_t FindFiles(const std::string& pattern, std::vector<FindData>& entries) = 0;
  // Reads a whole file; nullopt when it cannot be read.
  virtual std::optional<std::string> ReadFile(const std::string& path) = 0;
  // Creates or replaces a whole file (its folder must exist); true on success.
  virtual bool WriteFile(const std::string& path, const std::string& bytes) = 0;
  // The process's current folder, as a Windows path without trailing backslash (except a root).
  virtual std::string CurrentDirectory() = 0;
  // Sets the current folder; true on success.
  virtual bool SetCurrentDirectory(const std::string& path) = 0;
  // Makes Path absolute against the current folder and removes "." and ".." (GetFullPathName).
  virtual std::string FullPath(const std::string& path) = 0;

  // SHFileOperationA with one source and (for copy and move) one destination; each list holds
  // one path here, the extra NUL of the Windows call being implied. Rules as Windows applies them:
  // - copy of a file: onto an existing folder puts it inside, else the destination is the new
  //   file's name (existing files are overwritten with kFofNoConfirmation; missing parent folders
  //   are created);
  // - copy of a folder: a missing destination becomes the copy; an existing destination folder
  //   receives the folder as a subfolder;
  // - a source whose last component holds "*" or "?" copies every match into the destination folder;
  // - delete removes a file, or a folder with all its content.
  // Answers 0 on success or a Windows error code; UI flags have no effect besides that.
  virtual int32_t ShellFileOperation(uint32_t operation, const std::string& from, const std::string& to,
                                     uint16_t flags) = 0;
};

}  // namespace platform
