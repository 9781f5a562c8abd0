#include "kit/imagex/image_layout.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <vector>

#include "base/text_rules.h"
#include "kit/tool/tool.h"

namespace imagex {
namespace {

namespace fs = std::filesystem;

// The hives: the machine's under the configuration folder, the default user's profile hive.
constexpr const char* kHiveFolder = "windows/system32/config/";
constexpr const char* kDefaultUserHive = "users/default/ntuser.dat";
// The boot files signed for the 2023 certificate, which the creator copies out of the image for the
// CD's UEFI boot: a few small files.
constexpr const char* kBootFolders2023[] = {"windows/boot/efi_ex/", "windows/boot/dvd_ex/"};

void CreatePlaceholder(const std::string& file, uint64_t size) {
  const int descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  const bool sized = descriptor >= 0 && ftruncate(descriptor, static_cast<off_t>(size)) == 0;
  const int error = errno;
  if (descriptor >= 0) close(descriptor);
  if (!sized) throw kit_tool::Failure("cannot create '" + file + "': " + std::strerror(error));
}

void CreateFolder(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw kit_tool::Failure("cannot create the folder '" + folder + "': " + error.message());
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

void LayOutImage(WimFile& wim, int image, const std::string& folder) {
  std::vector<ImageEntry> placeholders;
  std::vector<std::string> readInPlace;
  wim.ForEachEntry(image, [&](const ImageEntry& entry) {
    if (entry.Directory)
      CreateFolder(folder + "/" + entry.Path);
    else if (IsReadInPlace(entry.Path))
      readInPlace.push_back(entry.Path);
    else
      placeholders.push_back(entry);
  });
  // The placeholders go first: they are quick, and the extraction's progress then ends the mount's.
  kit_tool::Progress progress("Extracting image");
  for (const ImageEntry& placeholder : placeholders)
    CreatePlaceholder(folder + "/" + placeholder.Path, placeholder.Size);
  wim.ExtractPaths(image, folder, readInPlace, progress);
  progress.Finish();
}

}  // namespace imagex
