#include "kit/sample/sample_kit.h"

#include <wimlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "base/text_rules.h"
#include "creator/kit/boot_files.h"
#include "kit/sample/sample_hives.h"
#include "kit/tool/temporary_folder.h"
#include "platform/exception.h"

namespace sample_kit {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kFillerFileBytes = 8 << 20;

const char* const kPlaceholderText =
    "QuarnyBootCD sample kit: this file stands in for the real kit's file of the same name.\r\n";

void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) throw platform::Exception("cannot write '" + path.string() + "'");
}

struct Flavour {
  const char* Architecture;
  // The image's WINDOWS/ARCH property, in the numbers Windows uses for processors (0 x86, 9 x64).
  const char* ArchProperty;
  // The content of boot\efisys.bin; none: a stand-in, as the sample boots x86 PCs through BIOS only.
  std::string (*UefiBootImage)();
  // The content of boot\efisys_EX.bin and of the image's boot files for the 2023 certificate; none:
  // the flavour has none of them, as the Windows PE images of 2023 and before.
  std::string (*UefiBootImage2023)();
};

const Flavour kFlavours[] = {{"x86", "0", nullptr, nullptr}, {"amd64", "9", &EfiBootImage, &EfiBootImage2023}};

// A Windows path below the image's root as a relative native one.
fs::path ImagePath(const char* windowsPath) {
  return text_rules::ReplaceAll(windowsPath, "\\", "/");
}

const Flavour& FlavourOf(const std::string& architecture) {
  for (const auto& flavour : kFlavours)
    if (architecture == flavour.Architecture) return flavour;
  throw platform::Exception("the sample kit has no flavour for the architecture '" + architecture + "'");
}

void WriteBootFiles(const fs::path& folder, const Flavour& flavour) {
  for (const char* name : {"bootmgr.efi", "boot/bcd", "boot/boot.sdi", "EFI/Microsoft/Boot/BCD"})
    WriteFile(folder / name, kPlaceholderText);
  // One program serves as the CD's boot sector and as the bootmgr a USB stick's chain loader starts.
  WriteFile(folder / "bootmgr", BootSector());
  WriteFile(folder / "boot/etfsboot.com", BootSector());
  WriteFile(folder / "boot/efisys.bin", flavour.UefiBootImage ? flavour.UefiBootImage() : kPlaceholderText);
  if (flavour.UefiBootImage2023) WriteFile(folder / "boot/efisys_EX.bin", flavour.UefiBootImage2023());
}

// Random bytes: no compressor shrinks them, so the image has the size asked for.
void WriteFillers(const fs::path& folder, uint64_t bytes) {
  std::mt19937_64 random(20090101);
  std::string block(kFillerFileBytes, '\0');
  for (int number = 0; bytes > 0; ++number) {
    const uint64_t size = std::min(bytes, kFillerFileBytes);
    for (size_t i = 0; i + 8 <= size; i += 8) {
      const uint64_t word = random();
      std::memcpy(block.data() + i, &word, 8);
    }
    WriteFile(folder / ("filler" + std::to_string(number) + ".bin"), block.substr(0, size));
    bytes -= size;
  }
}

// The boot manager for 2023 is the sample's UEFI program: a USB stick made from it starts as the CD does.
void WriteImageTree(const fs::path& root, const Flavour& flavour, const SampleKitOptions& options) {
  WriteSampleHives(root.string());
  WriteFile(root / "Windows/System32/README.txt",
            "QuarnyBootCD sample kit: the system files of Windows PE come with a real kit.\r\n");
  if (flavour.UefiBootImage2023) {
    WriteFile(root / ImagePath(qbcd::ImageEfiBootImage2023), flavour.UefiBootImage2023());
    WriteFile(root / ImagePath(qbcd::ImageBootManager2023), UefiProgram());
  }
  if (options.ImageBytes > 0) WriteFillers(root / "Windows/System32/SampleFiller", options.ImageBytes);
}

void Check(int code, const std::string& what) {
  if (code != 0) throw platform::Exception(what + ": " + wimlib_get_error_string(wimlib_error_code(code)));
}

// One bootable image, as a kit's Windows PE image is; tools that tell flavours apart read the
// architecture from the image's metadata, as from a real kit's.
void CaptureImage(const fs::path& tree, const fs::path& wimFile, const Flavour& flavour) {
  WIMStruct* wim = nullptr;
  Check(wimlib_create_new_wim(WIMLIB_COMPRESSION_TYPE_LZX, &wim), "cannot create an image file");
  std::unique_ptr<WIMStruct, void (*)(WIMStruct*)> owner(wim, wimlib_free);
  const std::string name = std::string("Microsoft Windows PE (") + flavour.Architecture + ")";
  Check(wimlib_add_image(wim, tree.c_str(), name.c_str(), nullptr, 0), "cannot capture the image");
  Check(wimlib_set_image_property(wim, 1, "WINDOWS/ARCH", flavour.ArchProperty), "cannot record the architecture");
  wimlib_wim_info info{};
  info.boot_index = 1;
  Check(wimlib_set_wim_info(wim, &info, WIMLIB_CHANGE_BOOT_INDEX), "cannot mark the image bootable");
  Check(wimlib_write(wim, wimFile.c_str(), WIMLIB_ALL_IMAGES, 0, 0), "cannot write '" + wimFile.string() + "'");
}

}  // namespace

const std::vector<std::string>& SampleArchitectures() {
  static const std::vector<std::string> architectures = [] {
    std::vector<std::string> names;
    for (const auto& flavour : kFlavours) names.push_back(flavour.Architecture);
    return names;
  }();
  return architectures;
}

void WriteSampleKit(const std::string& folder, const SampleKitOptions& options) {
  const Flavour& flavour = FlavourOf(options.Architecture);
  WriteBootFiles(folder, flavour);
  kit_tool::TemporaryFolder tree(fs::temp_directory_path(), "qbcd-sample-");
  WriteImageTree(tree.Path(), flavour, options);
  CaptureImage(tree.Path(), fs::path(folder) / "winpe.wim", flavour);
}

// A flavour written in a folder of its own, each entry moved whole to its place: the kinds that keep
// the boot sectors apart from the media must not find them again inside it, so an entry moved once
// is gone from the flavour. A file the flavour has not got (the x86 one's boot image for 2023) leaves
// its place as it was.
void WriteSampleKitOfKind(const qbcd::TKitKindDescription& kind, const SampleKitOptions& options,
                          const KitPlace& place) {
  kit_tool::TemporaryFolder flavour(fs::temp_directory_path(), "qbcd-sample-");
  WriteSampleKit(flavour.Path().string(), options);
  const auto architecture = qbcd::ArchitectureNamed(options.Architecture);
  for (const std::string& entry : kind.SampleFiles) {
    const auto [sample, target] = qbcd::SplitEntry(entry);
    const fs::path from = flavour.Path() / fs::path(text_rules::ReplaceAll(sample, "\\", "/"));
    if (!fs::exists(from)) continue;
    const fs::path to = place(qbcd::WithArchitecture(target, *architecture));
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    fs::remove_all(to, error);
    // A folder is made here rather than copied: the flavour's own folder is its owner's alone.
    if (fs::is_directory(from)) fs::create_directories(to, error);
    if (!error) fs::copy(from, to, fs::copy_options::recursive, error);
    if (!error) fs::remove_all(from, error);
    if (error) throw platform::Exception("cannot write '" + to.string() + "': " + error.message());
  }
}

}  // namespace sample_kit
