// File-system services of the platform: existence tests, folders, folder enumeration, whole-file
// reads and writes, exclusive creation, reads and writes at an offset, appends, the lock that keeps one run per working
// folder, a file's second name (a hard link, or a copy), and the shell's copy and delete.
#pragma once

#include <cstdint>
#include <memory>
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

// One entry of a folder listed once for a mask (IFiles::ListFolder): the entry, and whether the
// mask selects it.
struct ListedEntry {
  FindData Data;
  bool Matches = false;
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
// SHFileOperationA's own result for a folder copied into itself or below itself.
constexpr int32_t kDeDestSubtree = 0x76;

// The file inside a locked folder that carries the lock. While the lock is held it must stay: on
// Windows nobody can delete it, and on POSIX a new file of that name would be a second, free lock.
// Clean-ups of the folder leave it alone; it goes (Windows) or stays harmlessly (POSIX) at release.
constexpr const char* kFolderLockFileName = "QuarnyBootCD.lock";

// An exclusive lock on a folder, released when the object ends or its process ends in any way.
class IFolderLock {
 public:
  virtual ~IFolderLock() = default;
};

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
  // The folder of Pattern (as FindFiles takes it) read once: every entry that FindFiles reports
  // for that folder with the mask "*.*", in that order, each marked with whether FindFiles(Pattern)
  // reports it too. "." and ".." stand for other entries (the folder and its parent): they are
  // listed with the folder attribute, any other attribute of theirs may be left out. Answers the
  // code of the folder's "*.*" search (0 with the entries, 2 for an empty drive root, 3 when the
  // folder does not exist). A search that needs both the matches and the subfolders lists each folder once.
  // The base class asks FindFiles twice, which is what Windows itself needs for its mask rules.
  virtual int32_t ListFolder(const std::string& pattern, std::vector<ListedEntry>& entries);
  // Reads a whole file; nullopt when it cannot be read.
  virtual std::optional<std::string> ReadFile(const std::string& path) = 0;
  // Creates or replaces a whole file (its folder must exist); true on success.
  virtual bool WriteFile(const std::string& path, const std::string& bytes) = 0;
  // Appends Bytes at the end of a file in one write (FILE_APPEND_DATA, O_APPEND), so that what was
  // there stays and writers appending at once never overwrite each other. A missing file is created
  // (its folder must exist); empty Bytes only create it. True on success. A fake that does not
  // implement it answers false.
  virtual bool AppendFile(const std::string& path, const std::string& bytes);
  // Creates an empty file at Path only when nothing is there (CREATE_NEW, O_CREAT|O_EXCL): a file, a
  // folder or a link, even one that leads nowhere, counts as something. Two callers asking for the same
  // name at once never both succeed. True on success; else false with Error 80 (ERROR_FILE_EXISTS)
  // when something is at Path, or the Windows code of the failure (3 for a missing folder, 5 for a
  // folder that cannot be written...). A fake that does not implement it answers 120
  // (ERROR_CALL_NOT_IMPLEMENTED).
  virtual bool CreateNewFile(const std::string& path, int32_t& error);
  // Writes Bytes into an existing file at Offset and cuts the file just after them, so that what
  // followed (a line being replaced) goes; an Offset past the end fills the gap with zero bytes. False
  // when the file is missing, is no file, or cannot be written; nothing is created. A fake that does
  // not implement it answers false.
  virtual bool WriteFileAt(const std::string& path, uint64_t offset, const std::string& bytes);
  // Up to Count bytes of a file from Offset on: fewer at the end of the file, none from its end on.
  // Only what is there is held in memory, whatever Count asks. nullopt when the file cannot be opened
  // or read (missing, a folder). A fake that does not implement it answers nullopt.
  virtual std::optional<std::string> ReadFileAt(const std::string& path, uint64_t offset, size_t count);
  // One run per working folder: creates Folder with its missing parents, then takes an exclusive lock
  // on it without waiting, through the file kFolderLockFileName inside it. The lock holds until the
  // answered object ends or its process ends in any way, so a killed holder blocks nobody. On failure
  // answers nullptr and sets Error: 32 (ERROR_SHARING_VIOLATION) while another holder has the lock,
  // else the Windows code of the folder or file that could not be made (3, 5, 123, 183...). A fake
  // that does not implement it answers 120 (ERROR_CALL_NOT_IMPLEMENTED).
  virtual std::unique_ptr<IFolderLock> LockFolder(const std::string& folder, int32_t& error);
  // The process's current folder, as a Windows path without trailing backslash (except a root).
  virtual std::string CurrentDirectory() = 0;
  // Sets the current folder; true on success.
  virtual bool SetCurrentDirectory(const std::string& path) = 0;
  // Makes Path absolute against the current folder and removes "." and ".." (GetFullPathName).
  virtual std::string FullPath(const std::string& path) = 0;

  // Gives the file From (a file, not a folder, no mask) a second name To, replacing a file there: a
  // hard link where the file system allows, else a copy. After a link both names are one file, so a
  // write into either shows in both: the caller replaces or deletes such a file, never writes into it.
  // Answers 0 or the Windows error code of the copy. The base class copies through
  // ShellFileOperation.
  virtual int32_t LinkOrCopyFile(const std::string& from, const std::string& to) {
    return ShellFileOperation(kFoCopy, from, to, kFofSilent | kFofNoConfirmation | kFofNoErrorUi);
  }

  // SHFileOperationA with one source and (for copy and move) one destination; each list holds
  // one path here, the extra NUL of the Windows call being implied. Rules as Windows applies them:
  // - copy of a file: onto an existing folder puts it inside, else the destination is the new
  //   file's name (existing files are overwritten with kFofNoConfirmation; missing parent folders
  //   are created);
  // - copy of a folder: a missing destination becomes the copy; an existing destination folder
  //   receives the folder as a subfolder;
  // - a source whose last component holds "*" or "?" copies every match into the destination folder;
  // - a folder is never copied into itself or below itself: 118 (DE_DESTSUBTREE, the shell's code);
  // - delete removes a file, or a folder with all its content.
  // Answers 0 on success or a Windows error code; UI flags have no effect besides that. A copy that
  // fails partway (a full disk, an entry that cannot be read) answers a code, never 0.
  // On the simulated machine such a copy goes on with the other entries, removes a file it could not
  // complete, and answers the first failure's code. Copies never reach beyond the machine's own
  // folder: an entry that is a symbolic link is copied as its target (what Windows does with a link)
  // only when the link leads to an existing file or folder inside the machine's folder, Z: not
  // counting; a link that dangles or leads out, and a FIFO, device or socket, fail the copy with 1920
  // (ERROR_CANT_ACCESS_FILE), and a link back to a folder being copied with 1921
  // (ERROR_CANT_RESOLVE_FILENAME). A file or folder that the copy makes never takes the place of, or
  // writes through, a symbolic link already there: 1921. An existing destination folder that the
  // caller names is used as it is.
  virtual int32_t ShellFileOperation(uint32_t operation, const std::string& from, const std::string& to,
                                     uint16_t flags) = 0;
};

}  // namespace platform
