/*
 * Decides whether a block device may take the USB stick image, then writes the image to it in 4
 * MiB blocks, flushes, and reads every block back to compare. CheckUsbDevice applies the refusals
 * in turn and throws EUsbDeviceRefused at the first one, with a message that tells the user what
 * to do; the opening probe, the unattended-run check and the yes/no question follow before
 * writing. WriteUsbDevice instead returns its failures as text. Both the write and the read-back
 * report progress on the console log through TProgress.
 */
#include "creator/main/usb_device.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "base/text_rules.h"

namespace qbcd {
namespace {

// Large blocks keep a stick's controller writing whole erase blocks.
constexpr size_t kBlockSize = 4 * 1024 * 1024;

// Puts a space between vendor and model only when both are present: vendor "" and model "X" give
// "X", and both empty give "unknown model".
std::string ShownModel(const platform::BlockDeviceFacts& facts) {
  const std::string model = facts.Vendor + (facts.Vendor.empty() || facts.Model.empty() ? "" : " ") + facts.Model;
  return model.empty() ? "unknown model" : model;
}

void RefuseWhatIsNoWholeDisk(platform::IBlockDevices& devices, const std::string& path,
                             const platform::BlockDeviceFacts& facts) {
  // A partition is refused and the message names its parent disk, since the image writes its own
  // partition table across the whole disk.
  if (!facts.PartitionOf.empty()) {
    const std::string disk = devices.DevicePath(facts.PartitionOf);
    throw EUsbDeviceRefused(path + " is a partition of " + disk + "; give the whole disk (" + disk +
                            "): the image brings its own partition table");
  }
  if (!facts.Disk) throw EUsbDeviceRefused(path + " is no disk; give a USB stick's whole disk, such as /dev/sdb");
}

// A disk inside the machine is neither; writing the image there would wipe a system.
void RefuseFixedDisk(const TUsbDevice& device) {
  // Refused only when both flags are false, so a USB-attached fixed disk or a removable internal
  // disk passes.
  if (!device.Facts.Removable && !device.Facts.OnUsb)
    throw EUsbDeviceRefused(ShownDevice(device) +
                            " is neither removable nor on USB; qbcd writes only to a USB stick or another "
                            "removable disk");
  if (device.Facts.SizeBytes == 0) throw EUsbDeviceRefused(device.Path + " has no medium in it (its size is 0)");
}

void RefuseDiskInUse(platform::IBlockDevices& devices, const TUsbDevice& device) {
  // Checks the disk itself and each of its partitions against the mounted list. Every mounted path
  // is gathered before the throw, so the umount hint names all of them at once.
  std::vector<std::string> names = device.Facts.Partitions;
  names.push_back(device.Facts.Name);
  const std::vector<std::string> mounted = devices.MountedDevices();
  std::string mountedPaths;
  for (const std::string& name : names) {
    const std::string path = devices.DevicePath(name);
    if (std::find(mounted.begin(), mounted.end(), path) != mounted.end())
      mountedPaths += (mountedPaths.empty() ? "" : " ") + path;
  }
  if (!mountedPaths.empty())
    throw EUsbDeviceRefused(ShownDevice(device) + " is mounted (" + mountedPaths + "); unmount it first: umount " +
                            mountedPaths);
  // Any holder at all refuses the disk; the holders are listed comma-separated.
  if (!device.Facts.Holders.empty()) {
    std::string holders;
    for (const std::string& holder : device.Facts.Holders) holders += (holders.empty() ? "" : ", ") + holder;
    throw EUsbDeviceRefused(ShownDevice(device) + " is in use by " + holders + "; close that first");
  }
}

void RefuseTooSmall(const TUsbDevice& device, uint64_t imageSize) {
  // An image exactly as large as the disk is accepted.
  if (imageSize > device.Facts.SizeBytes)
    throw EUsbDeviceRefused(ShownDevice(device) + " cannot hold the USB stick image (" + SizeText(imageSize) + ")");
}

// Prints "<Activity>: N%" on the log whenever the whole percentage grows, as the build's steps do.
class TProgress {
 public:
  TProgress(TConsoleLog& log, std::string activity, uint64_t total)
      : log_(log), activity_(std::move(activity)), total_(total) {
    // The 0% line is appended, and later lines replace it, so each activity keeps a single log
    // line.
    log_.Write(TMemo::TWrite::wAppend, activity_ + ": 0%");
  }
  void Reached(uint64_t done) {
    // A total of 0 counts as finished, which avoids dividing by zero. Integer division floors the
    // value: done 150 of 200 gives 75, and 100% appears only when done reaches total.
    const int percent = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
    if (percent <= shown_) return;
    shown_ = percent;
    log_.Write(TMemo::TWrite::wReplaceLast, activity_ + ": " + std::to_string(percent) + "%");
  }

 private:
  TConsoleLog& log_;
  std::string activity_;
  uint64_t total_;
  int shown_ = 0;
};

// Each block of the image in turn, with its offset; the cause when the image could not be read.
std::optional<std::string> ForEachBlock(
    const std::string& image, uint64_t size,
    const std::function<std::optional<std::string>(uint64_t, const std::string&)>& use) {
  std::ifstream in(image, std::ios::binary);
  if (!in) return "cannot read the image " + image;
  // One buffer serves every block.
  std::string block(kBlockSize, '\0');
  for (uint64_t offset = 0; offset < size; offset += kBlockSize) {
    // The last block shrinks to what remains: a 10 MiB image gives blocks of 4, 4 and 2 MiB at
    // offsets 0, 4 MiB and 8 MiB.
    block.resize(static_cast<size_t>(std::min<uint64_t>(kBlockSize, size - offset)));
    // An image shorter than size fails here, at the offset of the block that could not be read in
    // full.
    if (!in.read(block.data(), static_cast<std::streamsize>(block.size())))
      return "cannot read the image " + image + " at byte " + std::to_string(offset);
    // The first failure from use stops the walk and is returned unchanged.
    if (auto failure = use(offset, block)) return failure;
  }
  return std::nullopt;
}

std::optional<std::string> WriteBlocks(platform::IBlockDeviceFile& file, const TUsbDevice& device,
                                       const std::string& image, uint64_t size, TConsoleLog& log) {
  TProgress progress(log, "Writing " + device.Path, size);
  return ForEachBlock(image, size, [&](uint64_t offset, const std::string& block) -> std::optional<std::string> {
    if (auto failure = file.WriteAt(offset, block.data(), block.size()))
      return "writing at byte " + std::to_string(offset) + " failed: " + *failure;
    // Progress counts bytes up to the end of the block just written.
    progress.Reached(offset + block.size());
    return std::nullopt;
  });
}

std::optional<std::string> CompareBlocks(platform::IBlockDeviceFile& file, const TUsbDevice& device,
                                         const std::string& image, uint64_t size, TConsoleLog& log) {
  TProgress progress(log, "Reading back " + device.Path, size);
  std::string written;
  return ForEachBlock(image, size, [&](uint64_t offset, const std::string& block) -> std::optional<std::string> {
    written.resize(block.size());
    if (auto failure = file.ReadAt(offset, written.data(), written.size()))
      return "reading back at byte " + std::to_string(offset) + " failed: " + *failure;
    if (written != block) {
      // The first differing byte within the block is added to the block's offset, which gives its
      // position on the device.
      const auto differs = std::mismatch(block.begin(), block.end(), written.begin()).first - block.begin();
      return "what was read back differs from the image at byte " + std::to_string(offset + differs) +
             "; the stick may be faulty or fake (smaller than it says)";
    }
    progress.Reached(offset + block.size());
    return std::nullopt;
  });
}

std::optional<uint64_t> FileSize(const std::string& image) {
  // Opening at the end makes tellg the file's size; a file that cannot be opened gives nullopt.
  std::ifstream in(image, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  return static_cast<uint64_t>(in.tellg());
}

}  // namespace

std::string SizeText(uint64_t Bytes) {
  constexpr uint64_t kGB = 1000ULL * 1000 * 1000;
  constexpr uint64_t kMiB = 1ULL << 20;
  // Below 10^9 bytes the size is rounded to the nearest MiB: 1,572,864 bytes gives (1,572,864 +
  // 524,288) / 1,048,576 = 2 MiB.
  if (Bytes < kGB) return std::to_string((Bytes + kMiB / 2) / kMiB) + " MiB";
  // Otherwise the size is rounded to tenths of a decimal GB: 1,234,000,000 bytes gives
  // 1,284,000,000 / 100,000,000 = 12 tenths, shown as "1.2 GB".
  const uint64_t tenths = (Bytes + kGB / 20) / (kGB / 10);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB";
}

std::string ShownDevice(const TUsbDevice& Device) {
  return Device.Path + " (" + ShownModel(Device.Facts) + ", " + SizeText(Device.Facts.SizeBytes) + ")";
}

TUsbDevice CheckUsbDevice(platform::IBlockDevices& Devices, const std::string& Path, uint64_t ImageSize) {
  const std::optional<platform::BlockDeviceFacts> facts = Devices.Describe(Path);
  if (!facts) throw EUsbDeviceRefused("there is no device " + Path);
  RefuseWhatIsNoWholeDisk(Devices, Path, *facts);
  // The device is built only after the whole-disk check, because the later refusals and
  // ShownDevice describe it from these facts.
  const TUsbDevice device{Path, *facts};
  RefuseFixedDisk(device);
  RefuseDiskInUse(Devices, device);
  RefuseTooSmall(device, ImageSize);
  return device;
}

void RefuseUnwritableDevice(platform::IBlockDevices& Devices, const TUsbDevice& Device) {
  std::string cause;
  // Only whether opening succeeds, and its cause, matter here; the opened file is dropped at once.
  if (!Devices.OpenForWriting(Device.Path, cause))
    throw EUsbDeviceRefused(ShownDevice(Device) + " cannot be opened for writing: " + cause);
}

void RefuseUnattendedWrite(const std::string& Path, bool Yes, bool Terminal) {
  // Without a terminal nobody could answer the question, so such a run goes ahead only with --yes.
  if (!Yes && !Terminal)
    throw EUsbDeviceRefused("--usb-device " + Path +
                            " asks before it writes, and standard input is no terminal; give --yes to write "
                            "without being asked");
}

std::string WriteQuestion(const TUsbDevice& Device, const std::string& ImageName, uint64_t ImageSize) {
  return "Write the " + ImageName + " (" + SizeText(ImageSize) + ") to " + ShownDevice(Device) +
         "? All data on it is lost. [y/N]";
}

bool IsYes(const std::string& Answer) {
  // Control characters are trimmed and case is ignored. Anything other than y or yes, an empty
  // answer included, counts as no, which matches the [y/N] default.
  const std::string word = text_rules::TrimControls(Answer);
  return text_rules::SameTextAscii(word, "y") || text_rules::SameTextAscii(word, "yes");
}

std::optional<std::string> WriteUsbDevice(platform::IBlockDevices& Devices, const TUsbDevice& Device,
                                          const std::string& Image, TConsoleLog& Log) {
  // The size is read from the image file itself, so the write does not depend on the size checked
  // earlier.
  const std::optional<uint64_t> size = FileSize(Image);
  if (!size) return "cannot read the image " + Image;
  std::string cause;
  const std::unique_ptr<platform::IBlockDeviceFile> file = Devices.OpenForWriting(Device.Path, cause);
  if (!file) return "cannot open " + Device.Path + " for writing: " + cause;
  if (auto failure = WriteBlocks(*file, Device, Image, *size, Log)) return failure;
  // The flush comes between writing and reading back, so the comparison reads the data after it
  // has been brought onto the device.
  if (auto failure = file->Flush()) return "bringing the data onto " + Device.Path + " failed: " + *failure;
  // This gives nullopt only when every block read back equals the image.
  return CompareBlocks(*file, Device, Image, *size, Log);
}

}  // namespace qbcd
