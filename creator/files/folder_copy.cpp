/*
 * Wraps the platform's shell file operation for copies and deletions without confirmation. On top
 * of it are folder helpers: a merging copy, an emptiness test that ignores the dot entries, and an
 * emptying step that checks its own result.
 */
#include "creator/files/folder_copy.h"

#include <algorithm>
#include <vector>

#include "base/text_rules.h"
#include "creator/files/file_names.h"
#include "platform/platform.h"

namespace qbcd {
namespace {

constexpr uint16_t kCopyFlags = platform::kFofNoConfirmation | platform::kFofNoErrorUi;

}  // namespace

int32_t ShellCopy(const std::string& From, const std::string& Destination) {
  return platform::Files().ShellFileOperation(platform::kFoCopy, From, Destination, kCopyFlags);
}

int32_t ShellDelete(const std::string& Path) {
  return platform::Files().ShellFileOperation(platform::kFoDelete, Path, "", platform::kFofNoConfirmation);
}

int32_t CopyFolderMerging(const std::string& From, const std::string& Destination) {
  const std::string to = text_rules::ExcludeTrailingBackslash(Destination);
  // A missing destination is created by copying From as a whole; an existing one receives From's
  // contents through "From\*".
  if (!platform::Files().DirectoryExists(to)) return ShellCopy(From, to);
  // A source folder without entries has nothing to merge; the shell answers "not found" for its mask.
  return FolderEmpty(From) ? 0 : ShellCopy(IncludeTrailingBackslash(From) + "*", to);
}

std::string CopyFailedLine(const std::string& From, const std::string& Destination, int32_t Error) {
  return "Could not copy " + From + " to " + Destination + " (error " + std::to_string(Error) + ").";
}

bool FolderEmpty(const std::string& Folder) {
  std::vector<platform::FindData> entries;
  platform::Files().FindFiles(IncludeTrailingBackslash(Folder) + "*", entries);
  // all_of holds for an empty listing, so a listing with no entries at all also counts as empty.
  return std::all_of(entries.begin(), entries.end(),
                     [](const platform::FindData& entry) { return entry.Name == "." || entry.Name == ".."; });
}

bool EmptyFolder(const std::string& Folder) {
  // The shell's answer to the deletion is not used; the second emptiness test decides the result.
  if (FolderEmpty(Folder)) return true;
  ShellDelete(IncludeTrailingBackslash(Folder) + "*");
  return FolderEmpty(Folder);
}

}  // namespace qbcd
