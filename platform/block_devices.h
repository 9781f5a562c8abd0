// Whole disks as the operating system describes them (the kernel's sysfs tree and mount table) and
// raw writes to them, for putting a disk image onto a USB stick. The places it reads can point at
// a fake tree, so that the decisions taken on these facts can be tried on any machine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Where the facts come from: the sysfs root, the mount table and the device folder.
struct BlockDeviceRoots {
  std::string Sys = "/sys";
  std::string Mounts = "/proc/self/mounts";
  std::string Dev = "/dev";
};

// What the system knows about the device a path names.
struct BlockDeviceFacts {
  std::string Name;         // the kernel's name, "sdb" or "sdb1"
  bool Disk = false;        // a whole disk
  std::string PartitionOf;  // for a partition, its disk's name
  bool Removable = false;   // the disk says its medium can be removed
  bool OnUsb = false;       // the disk hangs on a USB bus
  uint64_t SizeBytes = 0;   // the disk's size
  std::string Vendor;       // as the disk reports them, trimmed; may be empty
  std::string Model;
  std::vector<std::string> Partitions;  // the disk's partitions' names
  std::vector<std::string> Holders;     // devices built on the disk or its partitions (RAID, crypt, LVM)
};

// A device opened for writing it whole and reading it back.
class IBlockDeviceFile {
 public:
  virtual ~IBlockDeviceFile() = default;
  // Writes Size bytes at Offset; the cause on failure.
  virtual std::optional<std::string> WriteAt(uint64_t offset, const char* data, size_t size) = 0;
  // Brings everything written onto the medium and forgets what the system keeps of it in memory,
  // so that a read afterwards comes from the device; the cause on failure.
  virtual std::optional<std::string> Flush() = 0;
  // Reads Size bytes at Offset; the cause on failure (a short read is one).
  virtual std::optional<std::string> ReadAt(uint64_t offset, char* data, size_t size) = 0;
};

class IBlockDevices {
 public:
  virtual ~IBlockDevices() = default;
  // The facts of the device at Path (a link such as /dev/disk/by-id/... is followed); nullopt when
  // nothing is there. A path that is there but is no disk or partition the system knows answers
  // facts with neither Disk nor PartitionOf set.
  virtual std::optional<BlockDeviceFacts> Describe(const std::string& path) = 0;
  // The mount table's sources that are paths, links followed ("/dev/sdb1").
  virtual std::vector<std::string> MountedDevices() = 0;
  // The path of the device of that kernel name in the device folder.
  virtual std::string DevicePath(const std::string& name) = 0;
  // Opens the device for writing, and only if nobody else has it open exclusively (a mounted
  // file system does); nullptr and the cause on failure.
  virtual std::unique_ptr<IBlockDeviceFile> OpenForWriting(const std::string& path, std::string& cause) = 0;
};

// The system's own devices, read where Roots says.
std::unique_ptr<IBlockDevices> SystemBlockDevices(const BlockDeviceRoots& roots = {});

// Whether standard input is a terminal, where a question can be answered.
bool StandardInputIsTerminal();
// Asks Question on the terminal (standard error) and answers the line typed; empty at the end of input.
std::string AskOnTerminal(const std::string& question);

}  // namespace platform
