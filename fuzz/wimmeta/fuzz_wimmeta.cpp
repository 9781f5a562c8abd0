// libFuzzer target for the Windows image metadata that the import of an installation medium reads
// from sources/boot.wim: the image count, image 1's processor (WINDOWS/ARCH) and whether it holds
// a SYSTEM hive. Any bytes must end in an architecture or a refusal, without fault.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit/import/kit_import.h"
#include "kit/import/pe_image.h"

namespace {

// libwim reads image files by their full path, so the input goes to a real file, removed at exit.
class ScratchFile {
 public:
  ScratchFile() : path_((std::filesystem::temp_directory_path() / "qbcd-fuzz-wimmeta-XXXXXX").string()) {
    file_ = mkstemp(path_.data());
    if (file_ < 0) std::abort();
  }
  ~ScratchFile() {
    close(file_);
    unlink(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& Hold(const uint8_t* data, size_t size) {
    if (ftruncate(file_, 0) != 0) std::abort();
    if (size > 0 && pwrite(file_, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    return path_;
  }

 private:
  std::string path_;
  int file_ = -1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchFile file;
  try {
    const kit_import::PeImage image(file.Hold(data, size), "sources/boot.wim of medium.iso");
    const std::string architecture = image.CheckedArchitecture();
    if (architecture != "x86" && architecture != "amd64") std::abort();
  } catch (const kit_import::Refusal&) {
  }
  return 0;
}
