#include "kit/imagex/wim_file.h"

#include <wimlib.h>

#include <vector>

#include "kit/tool/tool.h"
#include "kit/tool/wim_progress.h"

namespace imagex {
namespace {

std::string InImage(const std::string& relative) {
  return "/" + relative;
}

// libwim takes mutable strings; Texts keeps them alive until the update is done.
std::vector<wimlib_update_command> UpdateCommands(const std::string& folder, const TreeChanges& changes,
                                                  std::vector<std::string>& texts) {
  texts.reserve(changes.Deleted.size() + 2 * changes.Added.size());
  std::vector<wimlib_update_command> commands;
  for (const auto& path : changes.Deleted) {
    wimlib_update_command command{};
    command.op = WIMLIB_UPDATE_OP_DELETE;
    command.delete_.wim_path = texts.emplace_back(InImage(path)).data();
    command.delete_.delete_flags = WIMLIB_DELETE_FLAG_RECURSIVE;
    commands.push_back(command);
  }
  for (const auto& path : changes.Added) {
    wimlib_update_command command{};
    command.op = WIMLIB_UPDATE_OP_ADD;
    command.add.fs_source_path = texts.emplace_back(folder + "/" + path).data();
    command.add.wim_target_path = texts.emplace_back(InImage(path)).data();
    commands.push_back(command);
  }
  return commands;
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

void WimFile::Extract(int image, const std::string& folder) {
  kit_tool::Progress progress("Extracting image");
  wimlib_register_progress_function(wim_, kit_tool::ReportWimProgress, &progress);
  Check(wimlib_extract_image(wim_, image, folder.c_str(), 0), "cannot extract image " + std::to_string(image) + " of");
  progress.Finish();
}

void WimFile::Commit(int image, const std::string& folder, const TreeChanges& changes) {
  kit_tool::Progress progress("Committing image");
  std::vector<std::string> texts;
  auto commands = UpdateCommands(folder, changes, texts);
  Check(wimlib_update_image(wim_, image, commands.data(), commands.size(), 0),
        "cannot update image " + std::to_string(image) + " of");
  wimlib_register_progress_function(wim_, kit_tool::ReportWimProgress, &progress);
  Check(wimlib_overwrite(wim_, 0, 0), "cannot write the changes into");
  progress.Finish();
}

void WimFile::Check(int code, const std::string& what) const {
  if (code != 0)
    throw kit_tool::Failure(what + " '" + shown_ + "': " + wimlib_get_error_string(wimlib_error_code(code)));
}

}  // namespace imagex
