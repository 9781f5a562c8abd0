#include "kit/imagex/image_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iterator>
#include <thread>
#include <vector>

#include "base/text_rules.h"
#include "kit/tool/tool.h"

namespace imagex {
namespace {

// The hives: the machine's under the configuration folder, the default user's profile hive.
constexpr const char* kHiveFolder = "windows/system32/config/";
constexpr const char* kDefaultUserHive = "users/default/ntuser.dat";
// The boot files signed for the 2023 certificate, which the creator copies out of the image for the
// CD's UEFI boot: a few small files.
constexpr const char* kBootFolders2023[] = {"windows/boot/efi_ex/", "windows/boot/dvd_ex/"};
// More threads than this only wait for each other on the file system's locks.
constexpr unsigned kMostThreads = 4;

TreeEntry CreatePlaceholder(const std::string& file, uint64_t size) {
  const int descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  struct statx info;
  const bool made = descriptor >= 0 && ftruncate(descriptor, static_cast<off_t>(size)) == 0 &&
                    ReadStatus(descriptor, "", AT_EMPTY_PATH, info);
  const int error = errno;
  if (descriptor >= 0) close(descriptor);
  if (!made) throw kit_tool::Failure("cannot create '" + file + "': " + std::strerror(error));
  return PlaceholderEntry(info);
}

// Creating a file is mostly the file system's work on its new inode, which goes on in parallel in
// different folders: the placeholders are shared out among a few threads in runs of the image's
// order, which keeps each folder's files together. Answers their entries in the order given.
std::vector<TreeEntry> CreatePlaceholders(const std::string& folder, const std::vector<ImageEntry>& placeholders) {
  std::vector<TreeEntry> entries(placeholders.size());
  std::vector<std::exception_ptr> failures(std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads));
  const size_t share = (placeholders.size() + failures.size() - 1) / failures.size();
  auto createShare = [&](size_t thread) {
    try {
      for (size_t i = thread * share; i < std::min(placeholders.size(), (thread + 1) * share); ++i)
        entries[i] = CreatePlaceholder(folder + "/" + placeholders[i].Path, placeholders[i].Size);
    } catch (...) {
      failures[thread] = std::current_exception();
    }
  };
  std::vector<std::jthread> threads;
  for (size_t thread = 1; thread < failures.size(); ++thread) threads.emplace_back(createShare, thread);
  createShare(0);
  threads.clear();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return entries;
}

// Each folder of an image comes before its content, so its parent is there already.
void CreateFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0755) != 0)
    throw kit_tool::Failure("cannot create the folder '" + folder + "': " + std::strerror(errno));
}

}  // namespace

bool IsReadInPlace(const std::string& path) {
  const std::string lower = text_rules::LowerAscii(path);
  const size_t folderLength = std::strlen(kHiveFolder);
  const bool inHiveFolder = lower.size() > folderLength && lower.starts_with(kHiveFolder) &&
                            lower.find('/', folderLength) == std::string::npos;
  const bool bootFile2023 = std::any_of(std::begin(kBootFolders2023), std::end(kBootFolders2023),
                                        [&lower](const char* folder) { return lower.starts_with(folder); });
  return inHiveFolder || lower == kDefaultUserHive || bootFile2023;
}

Snapshot LayOutImage(WimFile& wim, int image, const std::string& folder) {
  Snapshot laidOut;
  std::vector<ImageEntry> placeholders;
  std::vector<std::string> readInPlace;
  wim.ForEachEntry(image, [&](const ImageEntry& entry) {
    if (entry.Directory) {
      CreateFolder(folder + "/" + entry.Path);
      laidOut.emplace(entry.Path, TreeEntry{.Directory = true});
    } else if (IsReadInPlace(entry.Path)) {
      readInPlace.push_back(entry.Path);
    } else {
      placeholders.push_back(entry);
    }
  });
  // The placeholders go first: they are quick, and the extraction's progress then ends the mount's.
  kit_tool::Progress progress("Extracting image");
  const std::vector<TreeEntry> created = CreatePlaceholders(folder, placeholders);
  for (size_t i = 0; i < placeholders.size(); ++i) laidOut.emplace(placeholders[i].Path, created[i]);
  wim.ExtractPaths(image, folder, readInPlace, progress);
  for (const std::string& path : readInPlace) laidOut.emplace(path, EntryAt(folder + "/" + path));
  progress.Finish();
  return laidOut;
}

}  // namespace imagex
