/*
 * Adds files from this machine's folders to the first image of a WIM file and rewrites the file
 * LZX-compressed. MakeImageRealistic resolves each content's folder through FolderOf, collects its
 * files through FilesOf, which also adds their count and bytes to the shared ImageSize, and turns
 * them into add commands with AddCommands. All commands go into one update of the image. The
 * strings they point at live in a deque, where adding at the end never moves existing elements, so
 * every pointer stays valid until the update.
 */
#include "bench/pipeline/realistic_image.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/pipeline/wim_handle.h"

namespace pipeline_bench {
namespace {

namespace fs = std::filesystem;

fs::path LibraryFolder() {
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu", "/usr/lib64", "/usr/lib"})
    if (fs::is_directory(folder)) return folder;
  throw std::runtime_error("this machine has no folder of shared libraries");
}

// Regular files of the folder, in the order the folder lists them, until Bytes are reached.
std::vector<fs::path> FilesOf(const fs::path& folder, uint64_t bytes, ImageSize& size) {
  std::vector<fs::path> files;
  uint64_t taken = 0;
  std::error_code error;
  // The walk stops at the first error instead of throwing. Bytes is checked before each file, so
  // the last file may go past it: with Bytes 10 and two files of 6, both are taken, 12 bytes.
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end && taken < bytes; it.increment(error)) {
    // is_regular_file follows links, so a link to a regular file would pass without the symlink
    // test.
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    files.push_back(it->path());
    taken += it->file_size(error);
  }
  if (files.empty()) throw std::runtime_error("no files to add in " + folder.string());
  // Adds to the totals of earlier contents.
  size.Files += files.size();
  size.AddedBytes += taken;
  return files;
}

fs::path FolderOf(const ImageContent& content) {
  // An empty Folder means the shared library folder found by LibraryFolder.
  return content.Folder.empty() ? LibraryFolder() : fs::path(content.Folder);
}

// libwim takes mutable strings; Texts keeps them alive, in place, until the update is done.
void AddCommands(const fs::path& folder, const std::vector<fs::path>& files, const std::string& target,
                 std::deque<std::string>& texts, std::vector<wimlib_update_command>& commands) {
  for (const fs::path& file : files) {
    wimlib_update_command command{};
    command.op = WIMLIB_UPDATE_OP_ADD;
    command.add.fs_source_path = texts.emplace_back(file.string()).data();
    // Folder /usr/lib, file /usr/lib/a/b.so and target .../Programs0/ give .../Programs0/a/b.so.
    command.add.wim_target_path = texts.emplace_back(target + file.lexically_relative(folder).generic_string()).data();
    commands.push_back(command);
  }
}

}  // namespace

ImageSize MakeImageRealistic(const std::string& wimFile, const std::vector<ImageContent>& contents) {
  WIMStruct* opened = nullptr;
  Check(wimlib_open_wim(wimFile.c_str(), 0, &opened), "cannot open " + wimFile);
  // Frees the opened WIM with wimlib_free if a later step throws.
  Wim wim(opened, wimlib_free);
  ImageSize size;
  std::deque<std::string> texts;
  std::vector<wimlib_update_command> commands;
  for (size_t i = 0; i < contents.size(); ++i) {
    const fs::path folder = FolderOf(contents[i]);
    AddCommands(folder, FilesOf(folder, contents[i].Bytes, size),
                "/Windows/System32/Programs" + std::to_string(i) + "/", texts, commands);
  }
  Check(wimlib_update_image(wim.get(), 1, commands.data(), commands.size(), 0), "cannot add the files");
  Check(wimlib_set_output_compression_type(wim.get(), WIMLIB_COMPRESSION_TYPE_LZX), "cannot choose LZX");
  const std::string written = wimFile + ".lzx";
  // Written beside the original. The handle is released before the rename replaces the original.
  Check(wimlib_write(wim.get(), written.c_str(), WIMLIB_ALL_IMAGES, 0, 0), "cannot write " + written);
  wim.reset();
  fs::rename(written, wimFile);
  // Measured after the rename, so it is the size of the LZX file.
  size.CompressedBytes = fs::file_size(wimFile);
  return size;
}

}  // namespace pipeline_bench
