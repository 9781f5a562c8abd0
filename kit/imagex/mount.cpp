#include "kit/imagex/mount.h"

#include <fcntl.h>
#include <sys/stat.h>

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

void EmptyFolder(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) fs::remove_all(entry.path(), error);
  if (error) throw kit_tool::Failure("cannot empty the mount folder '" + folder + "': " + error.message());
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

void LayOut(const std::string& wimFile, const std::string& wimPath, int image, const std::string& folder) {
  WimFile wim(wimFile, wimPath);
  if (image < 1 || image > wim.ImageCount())
    throw kit_tool::Failure("the image file '" + wimPath + "' has no image " + std::to_string(image));
  try {
    LayOutImage(wim, image, folder);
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
  const TreeChanges changes = CompareSnapshots(record.LaidOut, TakeSnapshot(folder));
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
  WimLibrary library;
  LayOut(wimFile, wimPath, image, folder);
  SaveRecord(wimFile, MountRecord{image, folder, TakeSnapshot(folder)});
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
  kit_tool::Progress progress("Unmounting image");
  EmptyFolder(folder);
  fs::remove(RecordFileOf(*wimFile));
  table.Remove(folder);
  progress.Finish();
}

}  // namespace imagex
