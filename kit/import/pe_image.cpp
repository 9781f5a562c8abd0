#include "kit/import/pe_image.h"

#include <wimlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string_view>

#include "kit/import/kit_import.h"
#include "kit/tool/tool.h"
#include "kit/tool/wim_progress.h"

namespace kit_import {
namespace {

const char* const kSystemHive = "/Windows/System32/config/SYSTEM";

// Windows numbers processors in an image's WINDOWS/ARCH: the kit's folder names for ours, the
// usual names for those a CD cannot be made of here.
const std::map<std::string, std::string> kKitArchitectures = {{"0", "x86"}, {"9", "amd64"}};
const std::map<std::string, std::string> kOtherProcessors = {{"5", "ARM"}, {"6", "Itanium"}, {"12", "ARM64"}};

std::string ErrorText(int code) {
  return wimlib_get_error_string(wimlib_error_code(code));
}

// Paths in Windows images are matched without regard to case, as Windows does; this has to be set
// before libwim's first use in the program.
void SetUpLibrary() {
  static const int code = wimlib_global_init(WIMLIB_INIT_FLAG_DEFAULT_CASE_INSENSITIVE);
  if (code != 0) throw kit_tool::Failure("cannot set up libwim: " + ErrorText(code));
}

int IgnoreEntry(const wimlib_dir_entry*, void*) {
  return 0;
}

// A damaged header naming a billion images has libwim fill gigabytes for them, for a minute, before
// it gives up: each image's metadata has an entry of this size in the file's blob table, so a file
// holds fewer images than it has bytes for such entries.
constexpr size_t kImageCountAt = 44;
constexpr uint64_t kBlobEntrySize = 50;

void RefuseImpossibleImageCount(const std::string& file, const std::string& shown) {
  std::array<unsigned char, kImageCountAt + 4> header{};
  std::ifstream in(file, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return;  // libwim says what is wrong
  if (std::string_view(reinterpret_cast<const char*>(header.data()), 8) != std::string_view("MSWIM\0\0\0", 8)) return;
  std::error_code error;
  const uint64_t fileSize = std::filesystem::file_size(file, error);
  if (error) return;
  uint64_t images = 0;
  for (size_t i = header.size(); i > kImageCountAt; --i) images = (images << 8) | header[i - 1];
  if (images > fileSize / kBlobEntrySize)
    throw Refusal(shown + " cannot be read as a Windows image file: its header names " + std::to_string(images) +
                  " images, more than a file of " + std::to_string(fileSize) + " bytes can hold");
}

}  // namespace

PeImage::PeImage(const std::string& file, std::string shown) : shown_(std::move(shown)) {
  SetUpLibrary();
  RefuseImpossibleImageCount(file, shown_);
  if (int code = wimlib_open_wim(file.c_str(), 0, &wim_))
    throw Refusal(shown_ + " cannot be read as a Windows image file: " + ErrorText(code));
}

PeImage::~PeImage() {
  wimlib_free(wim_);
}

std::string PeImage::CheckedArchitecture() const {
  const char* property = wimlib_get_image_property(wim_, 1, "WINDOWS/ARCH");
  if (property == nullptr)
    throw Refusal("image 1 of " + shown_ +
                  " does not say which processor it is for (WINDOWS/ARCH); it is not an "
                  "image of Windows PE");
  const auto known = kKitArchitectures.find(property);
  if (known == kKitArchitectures.end()) {
    const auto other = kOtherProcessors.find(property);
    const std::string name = other == kOtherProcessors.end() ? "unknown" : other->second;
    // ARM64 Windows PE is the one a user may expect next: Windows 11 ships ARM64 media.
    const std::string notYet = name == "ARM64" ? ": ARM64 Windows PE is not supported yet" : "";
    throw Refusal("image 1 of " + shown_ + " is for the " + name + " processor (WINDOWS/ARCH " + property + ")" +
                  notYet + "; CDs are made of x86 or amd64 Windows PE only");
  }
  if (wimlib_iterate_dir_tree(wim_, 1, kSystemHive, 0, IgnoreEntry, nullptr) != 0)
    throw Refusal("image 1 of " + shown_ +
                  " has no Windows\\System32\\config\\SYSTEM: it is not an image of Windows "
                  "PE");
  return known->second;
}

void PeImage::ExportFirstImage(const std::string& destination) const {
  wimlib_wim_info info{};
  wimlib_get_wim_info(wim_, &info);
  WIMStruct* target = nullptr;
  auto check = [&](int code, const std::string& what) {
    if (code != 0) throw kit_tool::Failure(what + ": " + ErrorText(code));
  };
  check(wimlib_create_new_wim(static_cast<wimlib_compression_type>(info.compression_type), &target),
        "cannot create an image file");
  std::unique_ptr<WIMStruct, void (*)(WIMStruct*)> owner(target, wimlib_free);
  // The source's chunk size too: then its compressed data is written as it is.
  check(wimlib_set_output_chunk_size(target, info.chunk_size), "cannot keep the image's chunk size");
  check(wimlib_export_image(wim_, 1, target, nullptr, nullptr, WIMLIB_EXPORT_FLAG_BOOT),
        "cannot copy image 1 of " + shown_);
  kit_tool::Progress progress("Writing winpe.wim");
  wimlib_register_progress_function(target, kit_tool::ReportWimProgress, &progress);
  check(wimlib_write(target, destination.c_str(), WIMLIB_ALL_IMAGES, 0, 0),
        "cannot write the kit's winpe.wim (" + destination + ")");
  progress.Finish();
}

bool PeImage::ExtractFirstImageFile(const std::string& path, const std::string& folder) const {
  if (wimlib_iterate_dir_tree(wim_, 1, path.c_str(), 0, IgnoreEntry, nullptr) != 0) return false;
  const char* paths[] = {path.c_str()};
  if (int code = wimlib_extract_paths(wim_, 1, folder.c_str(), paths, 1,
                                      WIMLIB_EXTRACT_FLAG_NO_PRESERVE_DIR_STRUCTURE | WIMLIB_EXTRACT_FLAG_NO_ACLS))
    throw kit_tool::Failure("cannot copy " + path + " of " + shown_ + " into the kit: " + ErrorText(code));
  return true;
}

}  // namespace kit_import
