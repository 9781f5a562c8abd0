// Writing the USB stick image onto a disk: the checks on a fake sysfs tree, device folder and mount
// table in a temporary folder, the write and read-back onto a regular file standing in for the disk,
// and, as root where loop devices work, onto a real block device.
#include "creator/main/usb_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace qbcd_test {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr const char* kUsbBus = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0";
constexpr const char* kSataBus = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// One disk to lay out in the fake tree. Its defaults are a removable 15.6 GB disk under kUsbBus
// with no partitions, the disk most cases start from.
struct TDisk {
  std::string Name;
  const char* Bus = kUsbBus;
  bool Removable = true;
  // The refusal messages show this size as 15.6 GB: 15,611,199,488 bytes is about 15.6 thousand
  // million bytes, rounded to one decimal.
  uint64_t SizeBytes = 15'611'199'488;  // 30490624 sectors
  std::vector<std::string> Partitions;
};

// A sysfs tree, device folder and mount table laid out as the kernel lays them out.
class TFakeSystem {
 public:
  // The mount table starts with one unrelated proc line, so every check reads past an entry that
  // names no disk.
  TFakeSystem() : root_(MakeTempFolder("qbcd-usb-device")) {
    fs::create_directories(Dev());
    WriteText(Mounts(), "proc /proc proc rw 0 0\n");
  }
  // The error_code overload of remove_all keeps a failed cleanup from throwing out of the
  // destructor.
  ~TFakeSystem() {
    std::error_code error;
    fs::remove_all(root_, error);
  }
  TFakeSystem(const TFakeSystem&) = delete;
  TFakeSystem& operator=(const TFakeSystem&) = delete;

  fs::path Sys() const { return root_ / "sys"; }
  fs::path Dev() const { return root_ / "dev"; }
  fs::path Mounts() const { return root_ / "mounts"; }
  // The order is sysfs root, mount table, device folder; the real-device test at the end passes
  // its own roots in this same order.
  platform::BlockDeviceRoots Roots() const { return {Sys().string(), Mounts().string(), Dev().string()}; }
  std::string DevicePath(const std::string& name) const { return (Dev() / name).string(); }

  // The disk's folder under its bus, linked from /sys/block; its device node a file of its size in /dev,
  // when a device file is wanted.
  void AddDisk(const TDisk& disk, bool withDeviceFile = true) {
    // The vendor and model files sit on the bus device. The block folder sits under it, as the
    // kernel nests them, so the check reaches the model through the disk's device link.
    const fs::path device = Sys() / "devices" / disk.Bus;
    const fs::path folder = device / "block" / disk.Name;
    WriteText(device / "vendor", "SanDisk ");
    WriteText(device / "model", "Cruzer Blade    \n");
    // The size file counts 512-byte sectors, so SizeBytes is divided by 512 here. For example, 64
    // MiB becomes 131072.
    WriteText(folder / "removable", disk.Removable ? "1\n" : "0\n");
    WriteText(folder / "size", std::to_string(disk.SizeBytes / 512) + "\n");
    fs::create_directories(folder / "holders");
    fs::create_directory_symlink(device, folder / "device");
    fs::create_directories(Sys() / "block");
    // /sys/block/<name> is a link to the disk folder. Hold relies on this link to reach a
    // partition's holders.
    fs::create_directory_symlink(folder, Sys() / "block" / disk.Name);
    for (const std::string& partition : disk.Partitions) {
      WriteText(folder / partition / "partition", "1\n");
      fs::create_directories(folder / partition / "holders");
      fs::create_directories(Sys() / "class" / "block");
      // Partitions are also linked from /sys/class/block, and each gets an empty node in /dev so
      // that a partition path given by the user exists.
      fs::create_directory_symlink(folder / partition, Sys() / "class" / "block" / partition);
      WriteText(Dev() / partition, "");
    }
    // The node is always 16 MiB of 0xFF, whatever SizeBytes says. The write tests use this to
    // check that bytes past the image are left as they were.
    if (withDeviceFile) WriteText(Dev() / disk.Name, std::string(static_cast<size_t>(16 * kMiB), '\xff'));
  }
  void Mount(const std::string& source) {
    // Appends one mount-table line whose first field is the given source. Callers pass a device
    // path, a link or an escaped name.
    std::ofstream(Mounts(), std::ios::app) << source << " /media/tester/STICK vfat rw,nosuid 0 0\n";
  }
  void Hold(const std::string& disk, const std::string& partition, const std::string& holder) {
    // An entry in a partition's holders folder marks it as used by another device, as
    // device-mapper does for an open encrypted partition.
    fs::create_directories(Sys() / "block" / disk / partition / "holders" / holder);
  }

 private:
  fs::path root_;
};

struct CheckCase {
  const char* name;
  // Builds the disks, mounts and holders that the case needs before the devices are read.
  std::function<void(TFakeSystem&)> Arrange;
  const char* Device;  // in the fake device folder
  uint64_t ImageSize;
  const char* Refusal;  // with DEV for the device folder; empty: accepted
};

// Swaps every DEV in an expected message for this run's temporary device folder, because that
// folder differs from run to run.
std::string WithDeviceFolder(std::string text, const TFakeSystem& system) {
  for (size_t at = text.find("DEV"); at != std::string::npos; at = text.find("DEV", at))
    text.replace(at, 3, system.Dev().string());
  return text;
}

class UsbDeviceCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(UsbDeviceCheckTest, TakesOnlyAnUnusedRemovableWholeDiskLargeEnough) {
  TFakeSystem system;
  // Arrange must run before SystemBlockDevices, because the devices are read from the tree as it
  // is at that moment.
  GetParam().Arrange(system);
  const auto devices = platform::SystemBlockDevices(system.Roots());
  const std::string path = system.DevicePath(GetParam().Device);
  const std::string refusal = WithDeviceFolder(GetParam().Refusal, system);
  try {
    const qbcd::TUsbDevice device = qbcd::CheckUsbDevice(*devices, path, GetParam().ImageSize);
    // An accepted device fails here when a refusal was expected. The failure message shows which
    // device was taken.
    EXPECT_EQ(refusal, "") << "accepted " << qbcd::ShownDevice(device);
    EXPECT_EQ(device.Path, path);
  } catch (const qbcd::EUsbDeviceRefused& refused) {
    // A refusal where acceptance was expected also fails here, since the expected text is then
    // empty.
    EXPECT_EQ(refused.what(), refusal);
  }
}

// A USB stick with one partition, sdb1, and no mounts or holders.
void UsbStick(TFakeSystem& system) {
  system.AddDisk({"sdb", kUsbBus, true, 15'611'199'488, {"sdb1"}});
}

INSTANTIATE_TEST_SUITE_P(
    Guards, UsbDeviceCheckTest,
    ::testing::Values(
        CheckCase{"RemovableDiskTaken",
                  [](TFakeSystem& s) {
                    // Removable on the SATA bus is enough to be taken: either removable or on USB
                    // suffices.
                    s.AddDisk({"sdb", kSataBus, true, 2'000'000'000, {"sdb1"}});
                  },
                  "sdb", 64 * kMiB, ""},
        CheckCase{"UsbDiskThatSaysFixedTaken",
                  [](TFakeSystem& s) {
                    // The reverse also holds: a disk on USB whose removable flag is 0 is still
                    // taken.
                    s.AddDisk({"sdb", kUsbBus, false, 2'000'000'000, {}});
                  },
                  "sdb", 64 * kMiB, ""},
        CheckCase{"ImageAsLargeAsTheDiskTaken",
                  [](TFakeSystem& s) {
                    // An image exactly the size of the disk fits, so only a larger image is
                    // refused.
                    s.AddDisk({"sdb", kUsbBus, true, 64 * kMiB, {}});
                  },
                  "sdb", 64 * kMiB, ""},
        CheckCase{"FixedDiskRefused",
                  [](TFakeSystem& s) {
                    // A fixed disk on SATA is refused; its size of 512,110,190,592 bytes is shown
                    // as 512.1 GB.
                    s.AddDisk({"sda", kSataBus, false, 512'110'190'592, {}});
                  },
                  "sda", 64 * kMiB,
                  "DEV/sda (SanDisk Cruzer Blade, 512.1 GB) is neither removable nor on USB; qbcd writes only to "
                  "a USB stick or another removable disk"},
        CheckCase{"PartitionRefused", UsbStick, "sdb1", 64 * kMiB,
                  "DEV/sdb1 is a partition of DEV/sdb; give the whole disk (DEV/sdb): the image brings its own "
                  "partition table"},
        CheckCase{"MountedPartitionRefused",
                  [](TFakeSystem& s) {
                    UsbStick(s);
                    // The mounted partition blocks the write to its whole disk, and the message
                    // names the partition to unmount.
                    s.Mount(s.DevicePath("sdb1"));
                  },
                  "sdb", 64 * kMiB,
                  "DEV/sdb (SanDisk Cruzer Blade, 15.6 GB) is mounted (DEV/sdb1); unmount it first: umount DEV/sdb1"},
        // Desktops mount through names such as /dev/disk/by-uuid/...
        CheckCase{"PartitionMountedThroughALinkRefused",
                  [](TFakeSystem& s) {
                    UsbStick(s);
                    fs::create_directories(s.Dev() / "disk" / "by-uuid");
                    fs::create_symlink("../../sdb1", s.Dev() / "disk" / "by-uuid" / "1234-ABCD");
                    // The mount source is a relative link, so the check must resolve it to sdb1
                    // before comparing.
                    s.Mount((s.Dev() / "disk" / "by-uuid" / "1234-ABCD").string());
                  },
                  "sdb", 64 * kMiB,
                  "DEV/sdb (SanDisk Cruzer Blade, 15.6 GB) is mounted (DEV/sdb1); unmount it first: umount DEV/sdb1"},
        // The mount table writes a space in a name as \040.
        CheckCase{"PartitionMountedThroughALabelWithASpaceRefused",
                  [](TFakeSystem& s) {
                    UsbStick(s);
                    fs::create_directories(s.Dev() / "disk" / "by-label");
                    fs::create_symlink("../../sdb1", s.Dev() / "disk" / "by-label" / "MY STICK");
                    // The link's name holds a real space, while the mount line carries the \040
                    // escape. The check has to unescape the name before resolving the link.
                    s.Mount((s.Dev() / "disk" / "by-label" / "MY\\040STICK").string());
                  },
                  "sdb", 64 * kMiB,
                  "DEV/sdb (SanDisk Cruzer Blade, 15.6 GB) is mounted (DEV/sdb1); unmount it first: umount DEV/sdb1"},
        CheckCase{"WholeDiskMountedWithoutPartitionTableRefused",
                  [](TFakeSystem& s) {
                    s.AddDisk({"sdb", kUsbBus, true, 15'611'199'488, {}});
                    // With no partition table the disk itself is mounted, and the message then
                    // names the disk.
                    s.Mount(s.DevicePath("sdb"));
                  },
                  "sdb", 64 * kMiB,
                  "DEV/sdb (SanDisk Cruzer Blade, 15.6 GB) is mounted (DEV/sdb); unmount it first: umount DEV/sdb"},
        CheckCase{"PartitionOfAnotherDiskMountedTaken",
                  [](TFakeSystem& s) {
                    UsbStick(s);
                    s.AddDisk({"sdc", kUsbBus, true, 15'611'199'488, {"sdc1"}});
                    // A mount on sdc1 says nothing about sdb, so sdb is still taken.
                    s.Mount(s.DevicePath("sdc1"));
                  },
                  "sdb", 64 * kMiB, ""},
        CheckCase{"EncryptedPartitionOpenRefused",
                  [](TFakeSystem& s) {
                    UsbStick(s);
                    // dm-0 appears in sdb1's holders, and the message names that holder.
                    s.Hold("sdb", "sdb1", "dm-0");
                  },
                  "sdb", 64 * kMiB, "DEV/sdb (SanDisk Cruzer Blade, 15.6 GB) is in use by dm-0; close that first"},
        CheckCase{"TooSmallRefused",
                  [](TFakeSystem& s) {
                    // A 33 MiB image cannot fit on a 32 MiB disk, one MiB too many.
                    s.AddDisk({"sdb", kUsbBus, true, 32 * kMiB, {}});
                  },
                  "sdb", 33 * kMiB, "DEV/sdb (SanDisk Cruzer Blade, 32 MiB) cannot hold the USB stick image (33 MiB)"},
        CheckCase{"CardReaderWithoutCardRefused",
                  [](TFakeSystem& s) {
                    // A size of 0 is taken as an empty card reader. It is refused even though the
                    // image size of 0 would fit.
                    s.AddDisk({"sdb", kUsbBus, true, 0, {}});
                  },
                  "sdb", 0, "DEV/sdb has no medium in it (its size is 0)"},
        CheckCase{"MissingDeviceRefused", UsbStick, "sdz", 64 * kMiB, "there is no device DEV/sdz"},
        CheckCase{"DeviceFileTheKernelDoesNotKnowRefused", [](TFakeSystem& s) { WriteText(s.Dev() / "null", ""); },
                  "null", 64 * kMiB, "DEV/null is no disk; give a USB stick's whole disk, such as /dev/sdb"}),
    CaseName());

// A file elsewhere that happens to bear a disk's name is not that disk.
TEST(UsbDeviceCheck, FileOutsideTheDeviceFolderIsNoDisk) {
  TFakeSystem system;
  UsbStick(system);
  // The file sits beside the fake root rather than in its device folder. So a matching file name
  // alone does not make it the disk sdb.
  const fs::path elsewhere = system.Sys().parent_path() / "elsewhere" / "sdb";
  WriteText(elsewhere, "");
  const auto devices = platform::SystemBlockDevices(system.Roots());
  EXPECT_THROW(qbcd::CheckUsbDevice(*devices, elsewhere.string(), 0), qbcd::EUsbDeviceRefused);
}

TEST(UsbDeviceQuestion, ShowsTheImageAndTheDisksModelAndSize) {
  TFakeSystem system;
  UsbStick(system);
  const auto devices = platform::SystemBlockDevices(system.Roots());
  const qbcd::TUsbDevice device = qbcd::CheckUsbDevice(*devices, system.DevicePath("sdb"), 0);
  EXPECT_EQ(qbcd::WriteQuestion(device, "USB stick image", 300 * kMiB),
            "Write the USB stick image (300 MiB) to " + system.DevicePath("sdb") +
                " (SanDisk Cruzer Blade, 15.6 GB)? All data on it is lost. [y/N]");
}

TEST(UsbDeviceQuestion, OnlyYesWrites) {
  // Surrounding blanks and case are ignored, but only y or yes is a yes. yess, another language,
  // and two words are all no.
  for (const char* yes : {"y", "Y", "yes", "YES", " yes \n"}) EXPECT_TRUE(qbcd::IsYes(yes)) << yes;
  for (const char* no : {"", "n", "no", "yess", "ja", "y y"}) EXPECT_FALSE(qbcd::IsYes(no)) << no;
}

TEST(UsbDeviceQuestion, WithoutATerminalOnlyYesLetsItWrite) {
  // With either flag true the write may go on; only both false is refused.
  EXPECT_NO_THROW(qbcd::RefuseUnattendedWrite("/dev/sdb", false, true));
  EXPECT_NO_THROW(qbcd::RefuseUnattendedWrite("/dev/sdb", true, false));
  try {
    qbcd::RefuseUnattendedWrite("/dev/sdb", false, false);
    ADD_FAILURE() << "written without being asked";
  } catch (const qbcd::EUsbDeviceRefused& refused) {
    EXPECT_STREQ(refused.what(),
                 "--usb-device /dev/sdb asks before it writes, and standard input is no terminal; give --yes to "
                 "write without being asked");
  }
}

// Known before the build: here the device node is a folder, which no one can open for writing.
TEST(UsbDeviceCheck, DeviceThatCannotBeOpenedForWritingIsRefused) {
  TFakeSystem system;
  // No 16 MiB node is written; a folder takes its place below. The sysfs facts still describe a 64
  // MiB disk, so the check itself passes.
  system.AddDisk({"sdb", kUsbBus, true, 64 * kMiB, {}}, false);
  fs::create_directories(system.Dev() / "sdb");
  const auto devices = platform::SystemBlockDevices(system.Roots());
  // CheckUsbDevice goes by sysfs and accepts the folder. Only RefuseUnwritableDevice tries to open
  // the node, and it fails with the system's text for EISDIR.
  const qbcd::TUsbDevice device = qbcd::CheckUsbDevice(*devices, system.DevicePath("sdb"), 0);
  try {
    qbcd::RefuseUnwritableDevice(*devices, device);
    ADD_FAILURE() << "a folder taken for writing";
  } catch (const qbcd::EUsbDeviceRefused& refused) {
    EXPECT_EQ(refused.what(), system.DevicePath("sdb") +
                                  " (SanDisk Cruzer Blade, 64 MiB) cannot be opened for writing: Is a directory");
  }
}

// An image that is not a whole number of blocks, so that the last short block is written and compared.
std::string RandomImage(size_t size) {
  // The fixed seed gives the same bytes in every run. Each 32-bit draw is cut down to its low byte
  // by the cast.
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  // Reads the whole file, so the caller can compare the disk byte by byte or check its size.
  bytes << in.rdbuf();
  return bytes.str();
}

class UsbDeviceWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UsbStick(system_);
    image_ = system_.Sys().parent_path() / "stick.img";
    // 9 MiB plus 12345 bytes fits inside the 16 MiB node and leaves about 7 MiB of 0xFF after it.
    imageBytes_ = RandomImage(static_cast<size_t>(9 * kMiB + 12345));
    WriteText(image_, imageBytes_);
  }
  qbcd::TUsbDevice Device(platform::IBlockDevices& devices) {
    // Checks sdb against the image's real size, so the size rule is exercised on every write test.
    return qbcd::CheckUsbDevice(devices, system_.DevicePath("sdb"), imageBytes_.size());
  }

  TFakeSystem system_;
  fs::path image_;
  std::string imageBytes_;
  // Captures what the log prints, so tests can look for the progress lines.
  std::ostringstream console_;
  qbcd::TConsoleLog log_{console_, true};
};

TEST_F(UsbDeviceWriteTest, WritesTheImageOverTheStartOfTheDiskAndReadsItBack) {
  const auto devices = platform::SystemBlockDevices(system_.Roots());
  const auto failure = qbcd::WriteUsbDevice(*devices, Device(*devices), image_.string(), log_);
  // Dereferencing the failure is only reached when there is a failure text, which then shows why
  // the write failed.
  ASSERT_EQ(failure, std::nullopt) << *failure;
  const std::string disk = FileBytes(system_.DevicePath("sdb"));
  // The node keeps its 16 MiB: the write must neither truncate nor extend it.
  ASSERT_EQ(disk.size(), 16 * kMiB);
  EXPECT_TRUE(disk.compare(0, imageBytes_.size(), imageBytes_) == 0);
  EXPECT_EQ(disk.substr(imageBytes_.size()), std::string(disk.size() - imageBytes_.size(), '\xff'));
  // Finish is called before the console is read, so the last progress lines are already in the
  // captured text.
  log_.Finish();
  const std::string shown = console_.str();
  EXPECT_NE(shown.find("Writing " + system_.DevicePath("sdb") + ": 100%"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Reading back " + system_.DevicePath("sdb") + ": 100%"), std::string::npos) << shown;
}

TEST_F(UsbDeviceWriteTest, MissingImageIsAnError) {
  const auto devices = platform::SystemBlockDevices(system_.Roots());
  const auto failure = qbcd::WriteUsbDevice(*devices, Device(*devices), image_.string() + ".gone", log_);
  // A missing image is reported as a returned failure text, not as an exception.
  EXPECT_EQ(failure, "cannot read the image " + image_.string() + ".gone");
}

// A stick that keeps only part of what it is given (a fake one claiming more than it has): one
// byte read back differs.
class TForgetfulFile : public platform::IBlockDeviceFile {
 public:
  // lost_ is an absolute byte offset on the device. Writes pass through untouched; only reads are
  // altered.
  TForgetfulFile(std::unique_ptr<platform::IBlockDeviceFile> file, uint64_t lost)
      : file_(std::move(file)), lost_(lost) {}
  std::optional<std::string> WriteAt(uint64_t offset, const char* data, size_t size) override {
    return file_->WriteAt(offset, data, size);
  }
  std::optional<std::string> Flush() override { return file_->Flush(); }
  std::optional<std::string> ReadAt(uint64_t offset, char* data, size_t size) override {
    auto failure = file_->ReadAt(offset, data, size);
    // Only a read whose range covers lost_ is altered, by flipping bit 0x20 of that one byte. For
    // a read at 5 MiB of at least 4 bytes with lost_ = 5 MiB + 3, data[3] changes.
    if (lost_ >= offset && lost_ < offset + size) data[lost_ - offset] ^= 0x20;
    return failure;
  }

 private:
  std::unique_ptr<platform::IBlockDeviceFile> file_;
  uint64_t lost_;
};

class TForgetfulDevices : public platform::IBlockDevices {
 public:
  TForgetfulDevices(std::unique_ptr<platform::IBlockDevices> devices, uint64_t lost)
      : devices_(std::move(devices)), lost_(lost) {}
  std::optional<platform::BlockDeviceFacts> Describe(const std::string& path) override {
    return devices_->Describe(path);
  }
  std::vector<std::string> MountedDevices() override { return devices_->MountedDevices(); }
  std::string DevicePath(const std::string& name) override { return devices_->DevicePath(name); }
  // Every other call is forwarded to the real devices; only opened files are wrapped.
  std::unique_ptr<platform::IBlockDeviceFile> OpenForWriting(const std::string& path, std::string& cause) override {
    auto file = devices_->OpenForWriting(path, cause);
    // The wrapper is added only when the open succeeded, so a failed open keeps the inner cause
    // and returns null.
    return file ? std::make_unique<TForgetfulFile>(std::move(file), lost_) : nullptr;
  }

 private:
  std::unique_ptr<platform::IBlockDevices> devices_;
  uint64_t lost_;
};

TEST_F(UsbDeviceWriteTest, DifferenceOnReadBackIsAnErrorNamingWhere) {
  const uint64_t lost = 5 * kMiB + 3;
  TForgetfulDevices devices(platform::SystemBlockDevices(system_.Roots()), lost);
  const auto failure = qbcd::WriteUsbDevice(devices, Device(devices), image_.string(), log_);
  // The reported byte equals lost, so the position in the message counts from the start of the
  // disk.
  EXPECT_EQ(failure, "what was read back differs from the image at byte " + std::to_string(lost) +
                         "; the stick may be faulty or fake (smaller than it says)");
}

TEST_F(UsbDeviceWriteTest, DeviceThatCannotBeOpenedIsAnError) {
  const auto devices = platform::SystemBlockDevices(system_.Roots());
  // The device is checked while its node still exists. The node is then removed, so only the open
  // inside WriteUsbDevice fails.
  const qbcd::TUsbDevice device = Device(*devices);
  fs::remove(system_.DevicePath("sdb"));
  EXPECT_EQ(qbcd::WriteUsbDevice(*devices, device, image_.string(), log_),
            "cannot open " + system_.DevicePath("sdb") + " for writing: No such file or directory");
}

std::string CommandOutput(const std::string& command) {
  std::string output;
  // popen runs the command through the shell. If popen fails, the output stays empty.
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
  }
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// A loop device over a new file of 16 MiB of 0xFF bytes, detached at the end.
class TLoopDevice {
 public:
  explicit TLoopDevice(const fs::path& backing) {
    WriteText(backing, std::string(static_cast<size_t>(16 * kMiB), '\xff'));
    // Errors are hidden. A failed attach leaves path_ empty, which makes the tests skip.
    path_ = CommandOutput("losetup --find --show '" + backing.string() + "' 2>/dev/null");
  }
  ~TLoopDevice() {
    // Detaches only a device that was attached, so a failed attach runs no second command.
    if (!path_.empty()) CommandOutput("losetup -d '" + path_ + "'");
  }
  TLoopDevice(const TLoopDevice&) = delete;
  TLoopDevice& operator=(const TLoopDevice&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The system's own sysfs: a loop device is a disk inside the machine, as far as it tells.
TEST_F(UsbDeviceWriteTest, SystemsOwnLoopDeviceIsRefusedAsFixed) {
  if (geteuid() != 0) GTEST_SKIP() << "a loop device needs root";
  const fs::path backing = system_.Sys().parent_path() / "loop-backing.img";
  TLoopDevice loop(backing);
  if (loop.Path().empty()) GTEST_SKIP() << "losetup could not attach a loop device here";
  // The default roots read the machine's own sysfs, mount table and device folder instead of the
  // fake tree.
  const auto devices = platform::SystemBlockDevices();
  try {
    qbcd::CheckUsbDevice(*devices, loop.Path(), 0);
    ADD_FAILURE() << loop.Path() << " taken";
  } catch (const qbcd::EUsbDeviceRefused& refused) {
    // The test expects no model to be found for the loop device, and its size to show as 16 MiB.
    EXPECT_EQ(refused.what(), loop.Path() +
                                  " (unknown model, 16 MiB) is neither removable nor on USB; qbcd writes only to a USB "
                                  "stick or another removable disk");
  }
}

// The write through the kernel's block layer: O_EXCL, fsync and the cache dropped before the
// read-back, onto a real block device. Only sysfs is fake, to call the loop device removable.
TEST_F(UsbDeviceWriteTest, WritesARealBlockDevice) {
  if (geteuid() != 0) GTEST_SKIP() << "a loop device needs root";
  const fs::path backing = system_.Sys().parent_path() / "loop-backing.img";
  TLoopDevice loop(backing);
  if (loop.Path().empty()) GTEST_SKIP() << "losetup could not attach a loop device here";
  const std::string name = fs::path(loop.Path()).filename().string();
  // The fake disk uses the loop device's own name under kUsbBus, so it is taken as a USB disk even
  // though its removable flag is 0. No fake node is made: the real one in /dev is used.
  system_.AddDisk({name, kUsbBus, false, 16 * kMiB, {}}, false);
  // The sysfs and mount table stay fake, but the device folder is the real /dev, so the open and
  // the writes reach the loop device.
  const auto devices = platform::SystemBlockDevices({system_.Sys().string(), system_.Mounts().string(), "/dev"});
  const qbcd::TUsbDevice device = qbcd::CheckUsbDevice(*devices, loop.Path(), imageBytes_.size());
  const auto failure = qbcd::WriteUsbDevice(*devices, device, image_.string(), log_);
  ASSERT_EQ(failure, std::nullopt) << *failure;
  // The backing file is read directly, which shows the bytes went through the loop device onto the
  // file.
  const std::string disk = FileBytes(backing);
  EXPECT_TRUE(disk.compare(0, imageBytes_.size(), imageBytes_) == 0);
}

}  // namespace
}  // namespace qbcd_test
