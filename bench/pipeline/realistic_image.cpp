#include "bench/pipeline/realistic_image.h"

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

// Regular files of the library folder, in the order the folder lists them, until Bytes are reached.
std::vector<fs::path> SharedLibraries(const fs::path& folder, uint64_t bytes, uint64_t& taken) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end && taken < bytes; it.increment(error)) {
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    files.push_back(it->path());
    taken += it->file_size(error);
  }
  return files;
}

// libwim takes mutable strings; Texts keeps them alive until the update is done.
std::vector<wimlib_update_command> AddCommands(const fs::path& folder, const std::vector<fs::path>& files,
                                               std::vector<std::string>& texts) {
  texts.reserve(2 * files.size());
  std::vector<wimlib_update_command> commands;
  for (const fs::path& file : files) {
    wimlib_update_command command{};
    command.op = WIMLIB_UPDATE_OP_ADD;
    command.add.fs_source_path = texts.emplace_back(file.string()).data();
    command.add.wim_target_path =
        texts.emplace_back("/Windows/System32/Programs/" + file.lexically_relative(folder).generic_string()).data();
    commands.push_back(command);
  }
  return commands;
}

}  // namespace

ImageSize MakeImageRealistic(const std::string& wimFile, uint64_t bytes) {
  WIMStruct* opened = nullptr;
  Check(wimlib_open_wim(wimFile.c_str(), 0, &opened), "cannot open " + wimFile);
  Wim wim(opened, wimlib_free);
  ImageSize size;
  const fs::path folder = LibraryFolder();
  const std::vector<fs::path> files = SharedLibraries(folder, bytes, size.ProgramBytes);
  std::vector<std::string> texts;
  auto commands = AddCommands(folder, files, texts);
  Check(wimlib_update_image(wim.get(), 1, commands.data(), commands.size(), 0), "cannot add the shared libraries");
  Check(wimlib_set_output_compression_type(wim.get(), WIMLIB_COMPRESSION_TYPE_LZX), "cannot choose LZX");
  const std::string written = wimFile + ".lzx";
  Check(wimlib_write(wim.get(), written.c_str(), WIMLIB_ALL_IMAGES, 0, 0), "cannot write " + written);
  wim.reset();
  fs::rename(written, wimFile);
  size.CompressedBytes = fs::file_size(wimFile);
  return size;
}

}  // namespace pipeline_bench
