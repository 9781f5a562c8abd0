#include "kit/imagex/mount.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "creator/kit/reproducible.h"
#include "kit/imagex/image_layout.h"
#include "kit/imagex/mount_state.h"
#include "kit/imagex/wim_file.h"
#include "kit/tool/tool.h"

namespace imagex {
namespace {

namespace fs = std::filesystem;

// The mount folder as the table knows it, so that differently written paths meet.
std::string MountFolder(const std::string& folderPath) {
  const std::string native = kit_tool::NativePath(folderPath);
  std::error_code error;
  if (!fs::is_directory(native, error)) throw kit_tool::Failure("the mount folder '" + folderPath + "' does not exist");
  return fs::canonical(native).string();
}

void EmptyFolderEntryByEntry(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) fs::remove_all(entry.path(), error);
  if (error) throw kit_tool::Failure("cannot empty the mount folder '" + folder + "': " + error.message());
}

// The content of an emptied mount folder waits beside it, in a folder of this name plus a unique tail,
// until it is removed.
std::string AsidePrefix(const fs::path& folder) {
  return "." + folder.filename().string() + ".qbcd-aside-";
}

// A run cut off while it removed what it had set aside leaves that behind; it is nobody's any more.
// What cannot be removed now stays for the next mount or unmount.
void RemoveLeftoversAside(const std::string& folder) {
  const fs::path mountFolder(folder);
  const std::string prefix = AsidePrefix(mountFolder);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(mountFolder.parent_path(), error))
    if (entry.path().filename().string().starts_with(prefix)) fs::remove_all(entry.path(), error);
}

// Takes the whole content out of Folder in one step: a new empty folder of the same mode takes its
// name, so the mount folder is there at every moment, even in a run that is cut off. Answers the
// folder that now holds the old content, or nothing when the folders could not be exchanged (a parent
// that cannot be written, a file system without the exchange, a mount folder that is a mount point).
std::optional<std::string> SetContentAside(const std::string& folder) {
  const fs::path mountFolder(folder);
  std::string aside = (mountFolder.parent_path() / (AsidePrefix(mountFolder) + "XXXXXX")).string();
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !mkdtemp(aside.data())) return std::nullopt;
  if (chmod(aside.c_str(), info.st_mode & 07777) == 0 &&
      renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0)
    return aside;
  rmdir(aside.c_str());
  return std::nullopt;
}

void RemoveTree(const std::string& root) {
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

// The output of a process of ours is read to its end, which must not wait for the removal.
void LeaveOutputStreams() {
  const int nowhere = open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream)
    if (nowhere < 0 || dup2(nowhere, stream) < 0) close(stream);
}

// Removing thousands of entries mostly waits for the disk (many file systems discard each freed
// block as it goes), so a process of its own removes what was set aside and the unmount ends at
// once: the creator writes the ISO meanwhile. Where no process can be started, it is removed here.
void RemoveInBackground(const std::string& aside) {
  const pid_t remover = fork();
  if (remover == 0) {
    LeaveOutputStreams();
    RemoveTree(aside);
    _exit(0);
  }
  if (remover < 0) RemoveTree(aside);
}

// What cannot be removed of the old content stays aside for the next mount or unmount.
void EmptyFolder(const std::string& folder) {
  const std::optional<std::string> aside = SetContentAside(folder);
  if (!aside) return EmptyFolderEntryByEntry(folder);
  RemoveInBackground(*aside);
}

std::string ImageFile(const std::string& wimPath) {
  const std::string native = kit_tool::NativePath(wimPath);
  std::error_code error;
  if (!fs::is_regular_file(native, error)) throw kit_tool::Failure("the image file '" + wimPath + "' does not exist");
  return fs::canonical(native).string();
}

void CheckMountable(const std::string& wimFile, const std::string& wimPath, const std::string& folder,
                    const std::string& folderPath) {
  if (fs::exists(RecordFileOf(wimFile)))
    throw kit_tool::Failure("the image file '" + wimPath + "' is mounted already; unmount it first");
  if (MountTable().ImageAt(folder))
    throw kit_tool::Failure("an image is mounted at '" + folderPath + "' already; unmount it first");
  if (!fs::is_empty(folder)) throw kit_tool::Failure("the mount folder '" + folderPath + "' is not empty");
}

Snapshot LayOut(const std::string& wimFile, const std::string& wimPath, int image, const std::string& folder) {
  WimFile wim(wimFile, wimPath);
  if (image < 1 || image > wim.ImageCount())
    throw kit_tool::Failure("the image file '" + wimPath + "' has no image " + std::to_string(image));
  try {
    return LayOutImage(wim, image, folder);
  } catch (...) {
    EmptyFolder(folder);
    throw;
  }
}

void SetTimes(const fs::path& entry, int64_t epoch) {
  const timespec times[2] = {{epoch, 0}, {epoch, 0}};
  if (utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw kit_tool::Failure("cannot set the times of '" + entry.string() + "'");
}

// What the commit adds to the image takes its times from the tree: in a reproducible build they are
// the build's time, not the moment each file was written. Set only after the changes are known,
// since the comparison reads the times.
void SetAddedTimes(const std::string& folder, const TreeChanges& changes, int64_t epoch) {
  // Listed first and set afterwards: reading a folder would move the access time just set.
  std::vector<fs::path> entries;
  for (const std::string& path : changes.Added) {
    entries.push_back(fs::path(folder) / path);
    if (fs::is_directory(fs::symlink_status(entries.back())))
      for (const auto& entry : fs::recursive_directory_iterator(entries.back())) entries.push_back(entry.path());
  }
  for (const fs::path& entry : entries) SetTimes(entry, epoch);
}

void Commit(const std::string& wimFile, const std::string& folder) {
  const MountRecord record = LoadRecord(wimFile);
  const TreeChanges changes = CompareSnapshots(record.LaidOut, TakeSnapshot(folder, record.LaidOut));
  const std::optional<int64_t> epoch = reproducible::SourceDateEpoch();
  WimLibrary library;
  if (!changes.Empty()) {
    if (epoch) SetAddedTimes(folder, changes, *epoch);
    WimFile wim(wimFile, wimFile);
    wim.Commit(record.Image, folder, changes);
    if (epoch) wim.MakeReproducible(record.Image, *epoch);
  }
  std::printf("Committed %zu added or changed and %zu deleted entries\n", changes.Added.size(), changes.Deleted.size());
}

}  // namespace

void MountWritable(const std::string& wimPath, int image, const std::string& folderPath) {
  const std::string wimFile = ImageFile(wimPath);
  const std::string folder = MountFolder(folderPath);
  CheckMountable(wimFile, wimPath, folder, folderPath);
  RemoveLeftoversAside(folder);
  WimLibrary library;
  SaveRecord(wimFile, MountRecord{image, folder, LayOut(wimFile, wimPath, image, folder)});
  MountTable().Add(folder, wimFile);
  std::printf("Mounted image %d of %s at %s\n", image, wimPath.c_str(), folderPath.c_str());
}

void Unmount(const std::string& folderPath, bool commit) {
  const std::string folder = MountFolder(folderPath);
  MountTable table;
  const auto wimFile = table.ImageAt(folder);
  if (!wimFile) throw kit_tool::Failure("no image is mounted at '" + folderPath + "'");
  // Discarding needs neither the image file nor its record: the clean-up of a run that follows a
  // killed one may have removed both, and the folder must still be released.
  if (commit) Commit(*wimFile, folder);
  RemoveLeftoversAside(folder);
  kit_tool::Progress progress("Unmounting image");
  // The record goes before the tree: a run cut off from here on leaves a mount that can be discarded
  // but never committed as the empty or half-emptied tree it may leave.
  fs::remove(RecordFileOf(*wimFile));
  EmptyFolder(folder);
  table.Remove(folder);
  progress.Finish();
}

}  // namespace imagex
