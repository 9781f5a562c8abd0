// The USB stick image maker on this platform: a disk image with an MBR and one active FAT32
// partition at 1 MiB that holds a CD's ISO tree, boots BIOS machines through syslinux's MBR, boot
// sector and chain.c32 (which starts the tree's bootmgr) and UEFI machines through
// \EFI\BOOT\BOOTX64.EFI. Debian's sfdisk, mkfs.fat, mtools and syslinux do the writing, run as
// programs on the image file itself: no root, no mount, no loop device.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/text_rules.h"
#include "creator/kit/reproducible.h"
#include "kit/tool/child_program.h"
#include "kit/tool/tool.h"

namespace {

namespace fs = std::filesystem;

const kit_tool::ToolInfo kUsbImage{
    "usbimage",
    "  usbimage [-efi:FILE | -efiimage:FILE] ISOFOLDER IMAGEFILE\n"
    "    -efi:FILE       the UEFI boot manager that becomes \\EFI\\BOOT\\BOOTX64.EFI\n"
    "    -efiimage:FILE  a CD's UEFI boot image (FAT) whose \\EFI\\BOOT\\BOOTX64.EFI it is"};

constexpr uintmax_t kMiB = 1 << 20;
constexpr uintmax_t kSector = 512;
constexpr uintmax_t kPartitionStart = kMiB;
// FAT32 needs 65525 clusters at least: 64 MiB leaves room for them at one sector a cluster.
constexpr uintmax_t kSmallestPartition = 64 * kMiB;
// Above this, 4 KiB clusters keep the FAT small and still give enough clusters.
constexpr uintmax_t kLargeClusterFrom = 512 * kMiB;
// The file-system's own room (two FATs, folders, syslinux) and some for the user.
constexpr uintmax_t kMarginBytes = 16 * kMiB;
constexpr uintmax_t kMarginPercent = 5;
constexpr uintmax_t kLargestFatFile = 0xFFFFFFFFULL;

const char* const kSyslinuxFolder = "/usr/lib/syslinux";
const char* const kSyslinuxModules[] = {"modules/bios/chain.c32", "modules/bios/libcom32.c32",
                                        "modules/bios/libutil.c32"};
const char* const kSyslinuxMbr = "mbr/mbr.bin";
const char* const kSyslinuxConfig =
    "DEFAULT bootmgr\n"
    "PROMPT 0\n"
    "TIMEOUT 0\n"
    "LABEL bootmgr\n"
    "  COM32 chain.c32\n"
    "  APPEND ntldr=/bootmgr\n";

struct Request {
  std::string EfiFile;   // Windows path; empty: none
  std::string EfiImage;  // Windows path; empty: none
  std::string TreePath, ImagePath;
};

Request ParseArguments(const kit_tool::Arguments& arguments) {
  Request request;
  std::vector<std::string> positional;
  for (const std::string& argument : arguments) {
    const std::string lower = text_rules::LowerAscii(argument);
    if (lower.starts_with("-efi:") && argument.size() > 5 && request.EfiFile.empty())
      request.EfiFile = argument.substr(5);
    else if (lower.starts_with("-efiimage:") && argument.size() > 10 && request.EfiImage.empty())
      request.EfiImage = argument.substr(10);
    else if (argument.starts_with("-") || positional.size() == 2)
      kit_tool::RejectArguments(arguments);
    else
      positional.push_back(argument);
  }
  if (positional.size() != 2 || (!request.EfiFile.empty() && !request.EfiImage.empty()))
    kit_tool::RejectArguments(arguments);
  request.TreePath = positional[0];
  request.ImagePath = positional[1];
  return request;
}

[[noreturn]] void Missing(const std::string& what, const char* package) {
  throw kit_tool::Failure(std::string("a USB stick image needs ") + what + " from the Debian package " + package +
                          ", which is missing; install it (apt-get install " + package +
                          ", or scripts/install-deps.sh)");
}

// sfdisk and mkfs.fat lie in the system folders, which a user's PATH may leave out.
std::string ProgramPath(const char* name, const char* package) {
  const char* path = std::getenv("PATH");
  std::string folders = std::string(path ? path : "") + ":/usr/sbin:/sbin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
    std::error_code error;
    if (end > start && fs::is_regular_file(candidate, error)) return candidate.string();
    start = end + 1;
  }
  Missing(std::string("the program ") + name, package);
}

std::string SyslinuxFile(const char* name) {
  const fs::path file = fs::path(kSyslinuxFolder) / name;
  std::error_code error;
  if (!fs::is_regular_file(file, error)) Missing(file.string(), "syslinux-common");
  return file.string();
}

struct Tools {
  std::string Sfdisk, MkfsFat, Mmd, Mcopy, Syslinux;
  std::string Mbr;
  std::vector<std::string> Modules;
};

// Each with the Debian package that has it.
Tools FindTools() {
  Tools tools{ProgramPath("sfdisk", "fdisk"),
              ProgramPath("mkfs.fat", "dosfstools"),
              ProgramPath("mmd", "mtools"),
              ProgramPath("mcopy", "mtools"),
              ProgramPath("syslinux", "syslinux"),
              SyslinuxFile(kSyslinuxMbr),
              {}};
  for (const char* module : kSyslinuxModules) tools.Modules.push_back(SyslinuxFile(module));
  return tools;
}

// The bytes the tree's files take on the FAT, each rounded up to whole 4 KiB clusters. A file FAT32
// cannot hold stops the run here, before anything is written.
uintmax_t TreeBytes(const fs::path& tree, const std::string& treePath) {
  uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    if (!entry.is_regular_file()) continue;
    const uintmax_t size = entry.file_size();
    if (size > kLargestFatFile)
      throw kit_tool::Failure("the file " + treePath + "\\" +
                              text_rules::ReplaceAll(fs::relative(entry.path(), tree).string(), "/", "\\") + " has " +
                              std::to_string(size) +
                              " bytes, more than the 4 GiB a file on FAT32 may hold: it cannot go on a USB stick; "
                              "make the image smaller (fewer or smaller applications)");
    bytes += (size + 4095) / 4096 * 4096;
  }
  return bytes;
}

uintmax_t PartitionBytes(uintmax_t content) {
  const uintmax_t wanted = content + content * kMarginPercent / 100 + kMarginBytes;
  return std::max(kSmallestPartition, (wanted + kMiB - 1) / kMiB * kMiB);
}

// Keeps a program's words for a failure report.
void Run(const std::vector<std::string>& command, const std::string& what) {
  std::string said;
  const int exitCode = kit_tool::RunProgram(command, [&](const std::string& line) { said += line + "\n"; });
  if (exitCode == 0) return;
  std::fputs(said.c_str(), stderr);
  throw kit_tool::Failure(fs::path(command[0]).filename().string() + " could not " + what + " (exit code " +
                          std::to_string(exitCode) + ")");
}

void WriteFile(const fs::path& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) throw kit_tool::Failure("cannot write " + file.string());
}

// The name a folder already has in Folder, in any letter case, as FAT looks names up; else Name.
std::string NameIn(const fs::path& folder, const std::string& name) {
  std::error_code error;
  if (fs::is_directory(folder, error))
    for (const auto& entry : fs::directory_iterator(folder, error))
      if (text_rules::SameTextAscii(entry.path().filename().string(), name)) return entry.path().filename().string();
  return name;
}

// A folder's files or subfolders, sorted by name.
std::vector<fs::path> EntriesByName(const fs::path& folder, bool folders) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_directory() == folders) entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Every folder below Tree relative to it, each before its content and siblings by name.
std::vector<fs::path> FoldersByName(const fs::path& tree, const fs::path& below = {}) {
  std::vector<fs::path> folders;
  for (const fs::path& folder : EntriesByName(tree / below, true)) {
    folders.push_back(below / folder.filename());
    const std::vector<fs::path> inner = FoldersByName(tree, folders.back());
    folders.insert(folders.end(), inner.begin(), inner.end());
  }
  return folders;
}

// The FAT volume id of a reproducible image: the build's time, as mkfs.fat would take it from the clock.
std::string VolumeId(int64_t epoch) {
  char id[16];
  std::snprintf(id, sizeof id, "%08X", static_cast<unsigned>(static_cast<uint64_t>(epoch) & 0xFFFFFFFFu));
  return id;
}

// The image being made: a run that fails leaves none, and none of an earlier run.
class ImageOutput {
 public:
  explicit ImageOutput(std::string file) : file_(std::move(file)), partial_(file_ + ".partial") {
    std::error_code error;
    fs::remove(file_, error);
    fs::remove(partial_, error);
  }
  ~ImageOutput() {
    std::error_code error;
    fs::remove(partial_, error);
  }
  ImageOutput(const ImageOutput&) = delete;
  ImageOutput& operator=(const ImageOutput&) = delete;
  const std::string& Path() const { return partial_; }
  void Complete(const std::string& imagePath) const {
    std::error_code error;
    fs::rename(partial_, file_, error);
    if (error) throw kit_tool::Failure("cannot give the image its name '" + imagePath + "': " + error.message());
  }

 private:
  std::string file_, partial_;
};

class ImageWriter {
 public:
  ImageWriter(const Tools& tools, const std::string& image, const fs::path& scratch)
      : tools_(tools), image_(image), scratch_(scratch), at_(image + "@@" + std::to_string(kPartitionStart)) {}

  void Partition(uintmax_t partitionBytes) {
    fs::resize_file(image_, kPartitionStart + partitionBytes);
    const fs::path script = scratch_ / "partitions.sfdisk";
    // sfdisk draws the disk's signature at random unless given one.
    const std::string label = epoch_ ? "label-id: 0x" + VolumeId(*epoch_) + "\n" : "";
    WriteFile(script, "label: dos\n" + label + "start=" + std::to_string(kPartitionStart / kSector) +
                          ", size=" + std::to_string(partitionBytes / kSector) + ", type=c, bootable\n");
    Run({"/bin/sh", "-c", "\"$0\" --quiet --no-reread --no-tell-kernel \"$1\" < \"$2\"", tools_.Sfdisk, image_,
         script.string()},
        "write the partition table");
    std::vector<std::string> command{tools_.MkfsFat,
                                     "-F",
                                     "32",
                                     "-s",
                                     partitionBytes >= kLargeClusterFrom ? "8" : "1",
                                     "-n",
                                     "QUARNYBOOT",
                                     "-h",
                                     std::to_string(kPartitionStart / kSector),
                                     "--offset",
                                     std::to_string(kPartitionStart / kSector)};
    // The volume id is otherwise drawn from the clock; --invariant fixes the rest mkfs.fat would draw.
    if (epoch_) command.insert(command.end(), {"--invariant", "-i", VolumeId(*epoch_)});
    command.insert(command.end(), {image_, std::to_string(partitionBytes / 1024)});
    Run(command, "make the FAT32 file system");
  }

  // mtools copies a folder's entries in the order the file system lists them, which differs from one
  // tree to the next; a reproducible image has them by name: the folders first, then each folder's
  // files. The times of the entries mtools takes from SOURCE_DATE_EPOCH by itself.
  void CopyTreeByName(const fs::path& tree) {
    const std::vector<fs::path> folders = FoldersByName(tree);
    std::vector<std::string> make{tools_.Mmd, "-i", at_};
    for (const fs::path& folder : folders) make.push_back("::/" + folder.generic_string());
    if (make.size() > 3) Run(make, "make the ISO tree's folders");
    CopyFilesOf(tree, "");
    for (const fs::path& folder : folders) CopyFilesOf(tree / folder, folder.generic_string() + "/");
  }

  void CopyTree(const fs::path& tree) {
    if (epoch_) return CopyTreeByName(tree);
    std::vector<std::string> command{tools_.Mcopy, "-s", "-Q", "-i", at_};
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(tree, error)) command.push_back(entry.path().string());
    if (command.size() == 5) return;
    command.push_back("::/");
    Run(command, "copy the ISO tree");
  }

  void PutEfiBootManager(const fs::path& tree, const fs::path& bootManager) {
    const std::string efi = NameIn(tree, "EFI");
    const std::string boot = NameIn(tree / efi, "BOOT");
    for (const std::string& folder : {"::/" + efi, "::/" + efi + "/" + boot})
      if (!fs::is_directory(tree / folder.substr(3))) Run({tools_.Mmd, "-i", at_, folder}, "make " + folder);
    Run({tools_.Mcopy, "-o", "-i", at_, bootManager.string(), "::/" + efi + "/" + boot + "/BOOTX64.EFI"},
        "copy the UEFI boot manager");
  }

  // The boot sector and ldlinux in \syslinux, chain.c32 with its libraries and a configuration that
  // starts \bootmgr at once; the MBR's code, leaving the partition table as sfdisk wrote it.
  void MakeBiosBootable() {
    Run({tools_.Mmd, "-i", at_, "::/syslinux"}, "make ::/syslinux");
    const fs::path config = scratch_ / "syslinux.cfg";
    WriteFile(config, kSyslinuxConfig);
    std::vector<std::string> copy{tools_.Mcopy, "-i", at_};
    copy.insert(copy.end(), tools_.Modules.begin(), tools_.Modules.end());
    copy.insert(copy.end(), {config.string(), "::/syslinux/"});
    Run(copy, "copy syslinux's files");
    Run({tools_.Syslinux, "--install", "--offset", std::to_string(kPartitionStart), "--directory", "/syslinux", image_},
        "install its boot sector");
    WriteMbrCode();
  }

 private:
  void WriteMbrCode() const {
    constexpr size_t kCodeBytes = 440;
    std::ifstream in(tools_.Mbr, std::ios::binary);
    std::string code(kCodeBytes, '\0');
    if (!in.read(code.data(), kCodeBytes)) throw kit_tool::Failure("cannot read " + tools_.Mbr);
    std::fstream out(image_, std::ios::binary | std::ios::in | std::ios::out);
    out.write(code.data(), kCodeBytes);
    if (!out.flush()) throw kit_tool::Failure("cannot write the MBR's code");
  }

  void CopyFilesOf(const fs::path& folder, const std::string& inImage) {
    std::vector<std::string> command{tools_.Mcopy, "-Q", "-i", at_};
    for (const fs::path& file : EntriesByName(folder, false)) command.push_back(file.string());
    if (command.size() == 4) return;
    command.push_back("::/" + inImage);
    Run(command, "copy the ISO tree");
  }

  const Tools& tools_;
  std::optional<int64_t> epoch_ = reproducible::SourceDateEpoch();
  std::string image_;
  fs::path scratch_;
  std::string at_;  // the partition, as mtools names it
};

// The UEFI boot manager: the file given, or the one the CD's UEFI boot image holds.
std::optional<fs::path> EfiBootManager(const Request& request, const Tools& tools, const fs::path& scratch) {
  if (request.EfiFile.empty() && request.EfiImage.empty()) return std::nullopt;
  const bool fromImage = !request.EfiImage.empty();
  const std::string given = fromImage ? request.EfiImage : request.EfiFile;
  const fs::path file = kit_tool::NativePath(given);
  std::error_code error;
  if (!fs::is_regular_file(file, error)) throw kit_tool::Failure("the UEFI boot file '" + given + "' does not exist");
  if (!fromImage) return file;
  const fs::path taken = scratch / "BOOTX64.EFI";
  Run({tools.Mcopy, "-n", "-i", file.string(), "::/EFI/BOOT/BOOTX64.EFI", taken.string()},
      "take \\EFI\\BOOT\\BOOTX64.EFI from the UEFI boot image '" + given + "'");
  return taken;
}

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& image) : path_(image + ".work") {
    std::error_code error;
    fs::remove_all(path_, error);
    fs::create_directory(path_);
  }
  ~ScratchFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

void MakeImage(const kit_tool::Arguments& arguments) {
  // mtools would refuse a partition whose size is no whole number of the geometry's tracks, which
  // means nothing on a USB stick.
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  const Request request = ParseArguments(arguments);
  const fs::path tree = kit_tool::NativePath(request.TreePath);
  const std::string imageFile = kit_tool::NativePath(request.ImagePath);
  const ImageOutput output(imageFile);
  std::error_code error;
  if (!fs::is_directory(tree, error))
    throw kit_tool::Failure("the ISO folder '" + request.TreePath + "' does not exist");
  if (!fs::is_directory(fs::path(imageFile).parent_path(), error))
    throw kit_tool::Failure("the folder of the image file '" + request.ImagePath + "' does not exist");
  const uintmax_t partition = PartitionBytes(TreeBytes(tree, request.TreePath));
  const Tools tools = FindTools();
  const ScratchFolder scratch(output.Path());
  const std::optional<fs::path> bootManager = EfiBootManager(request, tools, scratch.Path());
  WriteFile(output.Path(), "");
  kit_tool::Progress progress("Writing USB stick image");
  ImageWriter writer(tools, output.Path(), scratch.Path());
  writer.Partition(partition);
  progress.Report(1, 4);
  writer.CopyTree(tree);
  progress.Report(2, 4);
  if (bootManager) writer.PutEfiBootManager(tree, *bootManager);
  progress.Report(3, 4);
  writer.MakeBiosBootable();
  progress.Finish();
  output.Complete(request.ImagePath);
  std::printf("Wrote %s\n", request.ImagePath.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  return kit_tool::RunMain(kUsbImage, argc, argv, MakeImage);
}
