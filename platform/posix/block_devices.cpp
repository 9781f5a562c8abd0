/*
 * Describes block devices on Linux from sysfs and the mount table, found under configurable roots,
 * and opens a device for exclusive raw access. Describe resolves the given path and only looks
 * further for names directly inside the Dev root. A whole disk is described from Sys/block/<name>.
 * Any other name is checked for being a partition under Sys/class/block, which yields its parent
 * disk. PosixBlockDeviceFile owns one descriptor, closes it when destroyed, and loops pread and
 * pwrite until every byte has moved. Two helpers ask a question on the terminal.
 */
#include "platform/block_devices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

#include "base/text_rules.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A sysfs attribute's value, trimmed; empty when it is missing.
std::string Attribute(const fs::path& file) {
  // An unopened stream yields no text, so a missing attribute comes back as "".
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text_rules::TrimControls(text.str());
}

uint64_t NumberAttribute(const fs::path& file) {
  const std::string text = Attribute(file);
  // Any non-digit, such as a sign or a unit, makes the value 0, the same as a missing attribute.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoull(text);
}

// The names inside a sysfs folder; none when it is missing.
std::vector<std::string> EntryNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // Listing stops at the first error, and the names read before it are kept.
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
    names.push_back(entry->path().filename().string());
  return names;
}

// A USB host controller's bus shows in the device path as "usb1", "usb2"...
bool PathRunsThroughUsb(const fs::path& device) {
  // A path such as ".../usb2/2-1/..." has the part "usb2" and matches. A bare "usb" (only three
  // characters) or "usbmon" (non-digits after "usb") does not match.
  for (const fs::path& part : device) {
    const std::string name = part.string();
    if (name.size() > 3 && name.compare(0, 3, "usb") == 0 &&
        name.find_first_not_of("0123456789", 3) == std::string::npos)
      return true;
  }
  return false;
}

// The mount table writes a space in a source as "\040", and so on for tabs, line breaks and "\".
std::string UnescapedMountField(const std::string& field) {
  std::string text;
  for (size_t at = 0; at < field.size(); ++at) {
    // For "my\040disk", at the backslash the digits "040" are octal 32, a space, and the index
    // skips past them. A backslash without three octal digits after it is kept as it is.
    const std::string digits = field.substr(at + 1, 3);
    if (field[at] == '\\' && digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
      text += static_cast<char>(std::stoi(digits, nullptr, 8));
      at += 3;
    } else {
      text += field[at];
    }
  }
  return text;
}

std::string ErrorText() {
  return std::strerror(errno);
}

class PosixBlockDeviceFile final : public IBlockDeviceFile {
 public:
  explicit PosixBlockDeviceFile(int fd) : fd_(fd) {}
  ~PosixBlockDeviceFile() override { close(fd_); }
  PosixBlockDeviceFile(const PosixBlockDeviceFile&) = delete;
  PosixBlockDeviceFile& operator=(const PosixBlockDeviceFile&) = delete;

  std::optional<std::string> WriteAt(uint64_t offset, const char* data, size_t size) override {
    while (size > 0) {
      // An interrupted call is retried. A call that writes zero bytes ends the loop with a
      // message, since retrying it could loop forever.
      const ssize_t written = pwrite(fd_, data, size, static_cast<off_t>(offset));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return written < 0 ? ErrorText() : "the device took no more bytes";
      data += written;
      size -= static_cast<size_t>(written);
      offset += static_cast<uint64_t>(written);
    }
    return std::nullopt;
  }

  std::optional<std::string> Flush() override {
    if (fsync(fd_) != 0) return ErrorText();
    // After the data reaches the device, the cached pages of the whole file are dropped (length 0
    // means to the end). posix_fadvise returns its error number instead of setting errno.
    const int dropped = posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
    if (dropped != 0) return std::strerror(dropped);
    return std::nullopt;
  }

  std::optional<std::string> ReadAt(uint64_t offset, char* data, size_t size) override {
    while (size > 0) {
      const ssize_t read = pread(fd_, data, size, static_cast<off_t>(offset));
      if (read < 0 && errno == EINTR) continue;
      if (read < 0) return ErrorText();
      // A read of zero bytes means the device ended; offset is where it stopped.
      if (read == 0) return "the device ends at byte " + std::to_string(offset);
      data += read;
      size -= static_cast<size_t>(read);
      offset += static_cast<uint64_t>(read);
    }
    return std::nullopt;
  }

 private:
  int fd_;
};

class PosixBlockDevices final : public IBlockDevices {
 public:
  explicit PosixBlockDevices(BlockDeviceRoots roots) : roots_(std::move(roots)) {}

  std::optional<BlockDeviceFacts> Describe(const std::string& path) override {
    std::error_code error;
    const fs::path device = fs::canonical(path, error);
    if (error) return std::nullopt;
    BlockDeviceFacts facts;
    facts.Name = device.filename().string();
    // Only a name in the device folder is the kernel's: a file elsewhere may share it by chance.
    if (device.parent_path() != fs::weakly_canonical(roots_.Dev, error)) return facts;
    const fs::path disk = fs::path(roots_.Sys) / "block" / facts.Name;
    // Sys/block holds whole disks only; any other name is tried as a partition.
    if (fs::is_directory(disk, error))
      DescribeDisk(disk, facts);
    else
      facts.PartitionOf = DiskOfPartition(facts.Name);
    return facts;
  }

  std::vector<std::string> MountedDevices() override {
    std::vector<std::string> devices;
    std::ifstream table(roots_.Mounts);
    std::string line;
    while (std::getline(table, line)) {
      // The source is the line's first field, up to a space. Sources not starting with "/", such
      // as "proc" or "tmpfs", are skipped.
      const std::string source = UnescapedMountField(line.substr(0, line.find(' ')));
      std::error_code error;
      if (!source.empty() && source.front() == '/') devices.push_back(fs::weakly_canonical(source, error).string());
    }
    return devices;
  }

  std::string DevicePath(const std::string& name) override {
    std::error_code error;
    return (fs::weakly_canonical(roots_.Dev, error) / name).string();
  }

  std::unique_ptr<IBlockDeviceFile> OpenForWriting(const std::string& path, std::string& cause) override {
    // O_EXCL on a block device: refused while a file system or another exclusive user holds it.
    const int fd = open(path.c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
    if (fd < 0) {
      cause = ErrorText();
      return nullptr;
    }
    return std::make_unique<PosixBlockDeviceFile>(fd);
  }

 private:
  void DescribeDisk(const fs::path& disk, BlockDeviceFacts& facts) const {
    facts.Disk = true;
    facts.Removable = Attribute(disk / "removable") == "1";
    std::error_code error;
    facts.OnUsb = PathRunsThroughUsb(fs::canonical(disk / "device", error));
    // sysfs counts a disk's size in sectors of 512 bytes, whatever its own sector size.
    facts.SizeBytes = NumberAttribute(disk / "size") * 512;
    facts.Vendor = Attribute(disk / "device" / "vendor");
    facts.Model = Attribute(disk / "device" / "model");
    facts.Holders = EntryNames(disk / "holders");
    // Child folders holding a "partition" file are partitions. Their holders also count as the
    // disk's holders.
    for (const std::string& name : EntryNames(disk)) {
      if (!fs::exists(disk / name / "partition", error)) continue;
      facts.Partitions.push_back(name);
      for (const std::string& holder : EntryNames(disk / name / "holders")) facts.Holders.push_back(holder);
    }
  }

  // A partition's folder lies inside its disk's folder.
  std::string DiskOfPartition(const std::string& name) const {
    const fs::path partition = fs::path(roots_.Sys) / "class" / "block" / name;
    std::error_code error;
    if (!fs::exists(partition / "partition", error)) return "";
    // Canonical Sys/class/block/sda1 resolves inside the disk's folder, e.g. ".../block/sda/sda1",
    // so the parent's name "sda" is the disk. A name that is not a partition gives "".
    return fs::canonical(partition, error).parent_path().filename().string();
  }

  BlockDeviceRoots roots_;
};

}  // namespace

std::unique_ptr<IBlockDevices> SystemBlockDevices(const BlockDeviceRoots& roots) {
  return std::make_unique<PosixBlockDevices>(roots);
}

bool StandardInputIsTerminal() {
  return isatty(STDIN_FILENO) != 0;
}

std::string AskOnTerminal(const std::string& question) {
  // The question goes to standard error and is flushed so it shows before the read blocks. The
  // answer is one line without its line break, and it is empty at end of input.
  std::cerr << question << " " << std::flush;
  std::string answer;
  std::getline(std::cin, answer);
  return answer;
}

}  // namespace platform
