/*
 * Wraps one open WIM file and libwim's process-wide setup. The constructor opens the file for
 * writing and the destructor frees it; each libwim call goes through Check, which turns a nonzero
 * code into a kit_tool::Failure naming the file as shown. Commit turns a TreeChanges into libwim
 * update commands and appends the result. MakeReproducible then hashes every image into the GUID,
 * pins Image's modification time and rebuilds the file.
 */
#include "kit/imagex/wim_file.h"

#include <wimlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "creator/kit/checksum.h"
#include "creator/kit/reproducible.h"
#include "kit/tool/tool.h"
#include "kit/tool/wim_progress.h"

namespace imagex {
namespace {

// Snapshot paths carry no leading slash, while image paths start at the root: "a/b" becomes
// "/a/b".
std::string InImage(const std::string& relative) {
  return "/" + relative;
}

// libwim takes mutable strings; Texts keeps them alive until the update is done.
std::vector<wimlib_update_command> UpdateCommands(const std::string& folder, const TreeChanges& changes,
                                                  std::vector<std::string>& texts) {
  // Commands keep raw pointers into these strings, so Texts must never reallocate: one string per
  // deletion and two per addition are reserved up front.
  texts.reserve(changes.Deleted.size() + 2 * changes.Added.size());
  std::vector<wimlib_update_command> commands;
  // A path whose kind changed is in both lists, so deletions go first and the old entry is gone
  // before the new one is added.
  for (const auto& path : changes.Deleted) {
    wimlib_update_command command{};
    command.op = WIMLIB_UPDATE_OP_DELETE;
    command.delete_.wim_path = texts.emplace_back(InImage(path)).data();
    // Recursive, because a deleted folder is named once without its content.
    command.delete_.delete_flags = WIMLIB_DELETE_FLAG_RECURSIVE;
    commands.push_back(command);
  }
  for (const auto& path : changes.Added) {
    wimlib_update_command command{};
    command.op = WIMLIB_UPDATE_OP_ADD;
    // Taken from the same relative path below the native folder.
    command.add.fs_source_path = texts.emplace_back(folder + "/" + path).data();
    command.add.wim_target_path = texts.emplace_back(InImage(path)).data();
    commands.push_back(command);
  }
  return commands;
}

// Feeds one entry of an image into the digest the file's GUID is made of: its path, attributes,
// write time and the hashes of its data streams.
int AddToDigest(const wimlib_dir_entry* entry, void* context) {
  // The context is the digest that MakeReproducible passes to the directory walk.
  auto& digest = *static_cast<checksum::TSha256*>(context);
  // The terminating zero is hashed too, so it marks where the path ends before the attribute bytes
  // follow.
  digest.Update(entry->full_path, std::strlen(entry->full_path) + 1);
  digest.Update(&entry->attributes, sizeof entry->attributes);
  digest.Update(&entry->last_write_time.tv_sec, sizeof entry->last_write_time.tv_sec);
  // streams[0] is the unnamed stream and the named ones follow it, so a file with 2 named streams
  // hashes 3 SHA-1 values.
  for (uint32_t stream = 0; stream <= entry->num_named_streams; ++stream)
    digest.Update(entry->streams[stream].resource.sha1_hash, sizeof entry->streams[stream].resource.sha1_hash);
  return 0;
}

// What a commit appends (the applications, the hives, the image's folder records) is a few
// megabytes: compressing it with the near-optimal parse of the default level takes four times as
// long as the lazy parse of this level, which makes the image less than a tenth of a percent larger.
constexpr unsigned kCommitCompressionLevel = 20;

std::string HexPart(uint32_t value) {
  char text[16];
  // Always 8 upper-case hex digits after "0x", so 0x1A2B becomes "0x00001A2B"; the 11 bytes with
  // the null fit in 16.
  std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
  return text;
}

}  // namespace

WimLibrary::WimLibrary() {
  if (int code = wimlib_global_init(WIMLIB_INIT_FLAG_DEFAULT_CASE_INSENSITIVE))
    throw kit_tool::Failure(std::string("cannot set up libwim: ") + wimlib_get_error_string(wimlib_error_code(code)));
}

WimLibrary::~WimLibrary() {
  wimlib_global_cleanup();
}

WimFile::WimFile(const std::string& native, const std::string& shown) : shown_(shown) {
  Check(wimlib_open_wim(native.c_str(), WIMLIB_OPEN_FLAG_WRITE_ACCESS, &wim_), "cannot open");
}

WimFile::~WimFile() {
  wimlib_free(wim_);
}

int WimFile::ImageCount() const {
  wimlib_wim_info info{};
  Check(wimlib_get_wim_info(wim_, &info), "cannot read");
  return static_cast<int>(info.image_count);
}

void WimFile::ForEachEntry(int image, const std::function<void(const ImageEntry&)>& visit) const {
  auto callback = [](const wimlib_dir_entry* entry, void* context) -> int {
    if (entry->depth == 0) return 0;  // the root, which is the mount folder itself
    const bool directory = (entry->attributes & WIMLIB_FILE_ATTRIBUTE_DIRECTORY) != 0;
    (*static_cast<const std::function<void(const ImageEntry&)>*>(context))(
        ImageEntry{std::string(entry->full_path + 1), directory, entry->streams[0].resource.uncompressed_size});
    return 0;
  };
  // The callback only gets a void* context, so a non-const copy provides an address that converts
  // to it.
  std::function<void(const ImageEntry&)> visitor = visit;
  Check(wimlib_iterate_dir_tree(wim_, image, "/", WIMLIB_ITERATE_DIR_TREE_FLAG_RECURSIVE, callback, &visitor),
        "cannot list image " + std::to_string(image) + " of");
}

void WimFile::ExtractPaths(int image, const std::string& folder, const std::vector<std::string>& paths,
                           kit_tool::Progress& progress) {
  if (paths.empty()) return;
  std::vector<std::string> inImage;
  for (const auto& path : paths) inImage.push_back(InImage(path));
  // Built only after inImage is complete, so no later growth of inImage moves the strings these
  // pointers point into.
  std::vector<const char*> pointers;
  for (const auto& path : inImage) pointers.push_back(path.c_str());
  wimlib_register_progress_function(wim_, kit_tool::ReportWimProgress, &progress);
  Check(wimlib_extract_paths(wim_, image, folder.c_str(), pointers.data(), pointers.size(), 0),
        "cannot extract from image " + std::to_string(image) + " of");
}

void WimFile::Commit(int image, const std::string& folder, const TreeChanges& changes) {
  kit_tool::Progress progress("Committing image");
  std::vector<std::string> texts;
  auto commands = UpdateCommands(folder, changes, texts);
  Check(wimlib_update_image(wim_, image, commands.data(), commands.size(), 0),
        "cannot update image " + std::to_string(image) + " of");
  // Registered after the update, so the progress covers only the write.
  wimlib_register_progress_function(wim_, kit_tool::ReportWimProgress, &progress);
  // -1 applies the level to every compression type, before the overwrite compresses anything.
  Check(wimlib_set_default_compression_level(-1, kCommitCompressionLevel), "cannot choose the compression of");
  // Without the rebuild flag the new data is appended to the existing file.
  Check(wimlib_overwrite(wim_, 0, 0), "cannot write the changes into");
  progress.Finish();
}

void WimFile::MakeReproducible(int image, int64_t epoch) {
  kit_tool::Progress progress("Writing the image reproducibly");
  checksum::TSha256 digest;
  // Images are numbered from 1, and every image, not just Image, feeds the digest, so the GUID
  // depends on the whole file.
  for (int each = 1; each <= ImageCount(); ++each)
    Check(wimlib_iterate_dir_tree(wim_, each, "/", WIMLIB_ITERATE_DIR_TREE_FLAG_RECURSIVE, AddToDigest, &digest),
          "cannot list image " + std::to_string(each) + " of");
  const auto guid = digest.Finish();
  wimlib_wim_info info{};
  // The GUID takes only the first sizeof info.guid bytes of the SHA-256.
  std::memcpy(info.guid, guid.data(), sizeof info.guid);
  Check(wimlib_set_wim_info(wim_, &info, WIMLIB_CHANGE_GUID), "cannot set the GUID of");
  // The 64-bit file time is stored as two 32-bit hex properties, the high half first.
  const uint64_t fileTime = reproducible::FileTimeOf(epoch);
  Check(wimlib_set_image_property(wim_, image, "LASTMODIFICATIONTIME/HIGHPART", HexPart(fileTime >> 32).c_str()),
        "cannot set the modification time of");
  Check(wimlib_set_image_property(wim_, image, "LASTMODIFICATIONTIME/LOWPART",
                                  HexPart(static_cast<uint32_t>(fileTime)).c_str()),
        "cannot set the modification time of");
  // A rebuild, not an append: an append keeps the superseded records (with their times) in the file.
  wimlib_register_progress_function(wim_, kit_tool::ReportWimProgress, &progress);
  // RETAIN_GUID keeps the digest-derived GUID just set through the rebuild.
  Check(wimlib_overwrite(wim_, WIMLIB_WRITE_FLAG_REBUILD | WIMLIB_WRITE_FLAG_RETAIN_GUID, 0), "cannot rewrite");
  progress.Finish();
}

void WimFile::Check(int code, const std::string& what) const {
  if (code != 0)
    throw kit_tool::Failure(what + " '" + shown_ + "': " + wimlib_get_error_string(wimlib_error_code(code)));
}

}  // namespace imagex
