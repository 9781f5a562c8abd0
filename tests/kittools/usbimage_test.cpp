// The USB stick image maker: the disk image's partition table and MBR read back with sfdisk and
// cmp, its FAT with mtools; what it refuses, and that it names a missing program's package.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/kittools/tool_runner.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using kit_test::ReadNativeFile;
using kit_test::RunShell;
using kit_test::RunStandIn;
using kit_test::ShellQuoted;

const char* const kMbrCode = "/usr/lib/syslinux/mbr/mbr.bin";

// What the maker needs from the system, each with the package that has it.
std::optional<std::string> MissingPrerequisite() {
  for (const char* program : {"/usr/sbin/sfdisk", "/usr/sbin/mkfs.fat", "/usr/bin/mcopy", "/usr/bin/syslinux", kMbrCode,
                              "/usr/lib/syslinux/modules/bios/chain.c32"})
    if (!fs::exists(program)) return std::string(program) + " is missing (scripts/install-deps.sh installs it)";
  return std::nullopt;
}

// Sets an environment variable for the scope, and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class UsbImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = MissingPrerequisite()) GTEST_SKIP() << *missing;
    machine_.WriteFile("C:\\Work\\ISO\\bootmgr", "boot manager");
    machine_.WriteFile("C:\\Work\\ISO\\boot\\bcd", "boot data");
    machine_.WriteFile("C:\\Work\\ISO\\sources\\boot.wim", "image");
    machine_.WriteFile("C:\\Work\\loader.efi", "MZ uefi loader");
    image_ = machine_.Native("C:\\Work\\stick.img");
  }

  kit_test::RunResult UsbImage(const std::string& arguments) {
    return RunStandIn("qbcd-usbimage", arguments, "C:\\Work");
  }
  // A file of the image's partition, read with mtools; nothing when it is not there.
  std::optional<std::string> FileOnStick(const std::string& path) {
    const std::string copy = machine_.Native("C:\\Check\\copied");
    fs::create_directories(fs::path(copy).parent_path());
    fs::remove(copy);
    const auto run = RunShell("MTOOLS_SKIP_CHECK=1 mcopy -n -i " + ShellQuoted(image_ + "@@1M") + " ::" + path + " " +
                              ShellQuoted(copy));
    if (run.ExitCode != 0) return std::nullopt;
    return ReadNativeFile(copy);
  }
  // sfdisk's lines for the image's partitions.
  std::vector<std::string> PartitionLines() {
    const auto dump = RunShell("/usr/sbin/sfdisk --dump " + ShellQuoted(image_));
    EXPECT_EQ(dump.ExitCode, 0) << dump.Text();
    std::vector<std::string> lines;
    for (const auto& line : dump.Lines)
      if (line.find(" : start=") != std::string::npos) lines.push_back(line.substr(line.find(" : ") + 3));
    return lines;
  }

  qbcd_test::TempMachine machine_;
  std::string image_;
};

TEST_F(UsbImageTest, MakesAnMbrDiskWithOneActiveFat32PartitionAtOneMebibyteThatHoldsTheTree) {
  const auto run = UsbImage("-efi:C:\\Work\\loader.efi C:\\Work\\ISO C:\\Work\\stick.img");
  ASSERT_EQ(run.ExitCode, 0) << run.Text();
  EXPECT_TRUE(run.HasProgressLine()) << run.Text();
  const uintmax_t partitionSectors = (fs::file_size(image_) - (1 << 20)) / 512;
  EXPECT_EQ(PartitionLines(), std::vector<std::string>{"start=        2048, size=" +
                                                       std::string(12 - std::to_string(partitionSectors).size(), ' ') +
                                                       std::to_string(partitionSectors) + ", type=c, bootable"});
  EXPECT_EQ(RunShell("cmp -n 440 " + ShellQuoted(image_) + " " + kMbrCode).ExitCode, 0) << "the MBR's code";
  // A FAT32 boot sector names its file system at byte 82.
  EXPECT_EQ(ReadNativeFile(image_).substr((1 << 20) + 82, 8), "FAT32   ");
  const struct {
    const char* Path;
    const char* Content;
  } files[] = {{"/bootmgr", "boot manager"},
               {"/boot/bcd", "boot data"},
               {"/sources/boot.wim", "image"},
               {"/EFI/BOOT/BOOTX64.EFI", "MZ uefi loader"}};
  for (const auto& file : files) EXPECT_EQ(FileOnStick(file.Path), file.Content) << file.Path;
  EXPECT_NE(FileOnStick("/syslinux/syslinux.cfg").value_or("").find("ntldr=/bootmgr"), std::string::npos);
  EXPECT_EQ(FileOnStick("/syslinux/chain.c32"), ReadNativeFile("/usr/lib/syslinux/modules/bios/chain.c32"));
  EXPECT_FALSE(fs::exists(image_ + ".partial"));
}

// A CD's UEFI boot image holds the boot manager a UEFI machine starts; the stick takes it from there.
TEST_F(UsbImageTest, TakesTheUefiBootManagerFromTheCdsUefiBootImage) {
  const std::string efiImage = machine_.Native("C:\\Work\\efisys.bin");
  const std::string loader = machine_.Native("C:\\Work\\loader.efi");
  ASSERT_EQ(RunShell("/usr/sbin/mkfs.fat -C " + ShellQuoted(efiImage) + " 1440 && mmd -i " + ShellQuoted(efiImage) +
                     " ::/EFI ::/EFI/BOOT && mcopy -i " + ShellQuoted(efiImage) + " " + ShellQuoted(loader) +
                     " ::/EFI/BOOT/BOOTX64.EFI")
                .ExitCode,
            0);
  const auto run = UsbImage("-efiimage:C:\\Work\\efisys.bin C:\\Work\\ISO C:\\Work\\stick.img");
  ASSERT_EQ(run.ExitCode, 0) << run.Text();
  EXPECT_EQ(FileOnStick("/EFI/BOOT/BOOTX64.EFI"), "MZ uefi loader");
}

// A kit's tree may have its own efi\boot folder in another letter case: FAT has one folder for both.
TEST_F(UsbImageTest, PutsTheUefiBootManagerIntoTheTreesOwnEfiFolderWhateverItsCase) {
  machine_.WriteFile("C:\\Work\\ISO\\efi\\boot\\readme.txt", "kit file");
  const auto run = UsbImage("-efi:C:\\Work\\loader.efi C:\\Work\\ISO C:\\Work\\stick.img");
  ASSERT_EQ(run.ExitCode, 0) << run.Text();
  EXPECT_EQ(FileOnStick("/efi/boot/BOOTX64.EFI"), "MZ uefi loader");
  EXPECT_EQ(FileOnStick("/efi/boot/readme.txt"), "kit file");
}

// An x86 stick boots through BIOS only, as its CD does.
TEST_F(UsbImageTest, WithoutAUefiBootManagerTheStickHasNoUefiBootFolder) {
  const auto run = UsbImage("C:\\Work\\ISO C:\\Work\\stick.img");
  ASSERT_EQ(run.ExitCode, 0) << run.Text();
  EXPECT_EQ(FileOnStick("/bootmgr"), "boot manager");
  EXPECT_EQ(FileOnStick("/EFI/BOOT/BOOTX64.EFI"), std::nullopt);
}

// The partition grows with the tree: a fixed size would not take a large image.
TEST_F(UsbImageTest, PartitionIsLargeEnoughForABigImage) {
  const std::string wim = machine_.Native("C:\\Work\\ISO\\sources\\boot.wim");
  fs::resize_file(wim, 90 << 20);
  const auto run = UsbImage("C:\\Work\\ISO C:\\Work\\stick.img");
  ASSERT_EQ(run.ExitCode, 0) << run.Text();
  EXPECT_GT(fs::file_size(image_), uintmax_t{91} << 20);
  EXPECT_EQ(FileOnStick("/sources/boot.wim").value_or("").size(), size_t{90} << 20);
}

struct RefusalCase {
  const char* name;
  std::function<void(qbcd_test::TempMachine&)> Arrange;
  const char* Arguments;
  int ExitCode;
  const char* Message;
};

class UsbImageRefusalTest : public UsbImageTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refused run leaves no image behind, not even the one of an earlier run.
TEST_P(UsbImageRefusalTest, SaysWhyAndLeavesNoImage) {
  machine_.WriteFile("C:\\Work\\stick.img", "an earlier image");
  GetParam().Arrange(machine_);
  const auto run = UsbImage(GetParam().Arguments);
  EXPECT_EQ(run.ExitCode, GetParam().ExitCode) << run.Text();
  EXPECT_NE(run.Text().find(GetParam().Message), std::string::npos) << run.Text();
  if (GetParam().ExitCode == 1) {
    EXPECT_FALSE(fs::exists(image_)) << "an image was left";
  }
  EXPECT_FALSE(fs::exists(image_ + ".partial"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsbImageRefusalTest,
    ::testing::Values(
        RefusalCase{"BootImageOver4GiB",
                    [](qbcd_test::TempMachine& machine) {
                      fs::resize_file(machine.Native("C:\\Work\\ISO\\sources\\boot.wim"), (uintmax_t{4} << 30) + 1);
                    },
                    "C:\\Work\\ISO C:\\Work\\stick.img", 1,
                    "the file C:\\Work\\ISO\\sources\\boot.wim has 4294967297 bytes, more than the 4 GiB a file on "
                    "FAT32 may hold: it cannot go on a USB stick"},
        RefusalCase{"MissingTree", [](qbcd_test::TempMachine&) {}, "C:\\Work\\Nothing C:\\Work\\stick.img", 1,
                    "the ISO folder 'C:\\Work\\Nothing' does not exist"},
        RefusalCase{"MissingUefiBootManager", [](qbcd_test::TempMachine&) {},
                    "-efi:C:\\Work\\none.efi C:\\Work\\ISO C:\\Work\\stick.img", 1,
                    "the UEFI boot file 'C:\\Work\\none.efi' does not exist"},
        RefusalCase{"UefiBootImageWithoutTheBootManager",
                    [](qbcd_test::TempMachine& machine) {
                      const std::string image = machine.Native("C:\\Work\\empty.bin");
                      RunShell("/usr/sbin/mkfs.fat -C " + ShellQuoted(image) + " 1440");
                    },
                    "-efiimage:C:\\Work\\empty.bin C:\\Work\\ISO C:\\Work\\stick.img", 1,
                    "mcopy could not take \\EFI\\BOOT\\BOOTX64.EFI from the UEFI boot image 'C:\\Work\\empty.bin'"},
        RefusalCase{"BothUefiSources", [](qbcd_test::TempMachine&) {},
                    "-efi:C:\\Work\\loader.efi -efiimage:C:\\Work\\loader.efi C:\\Work\\ISO C:\\Work\\stick.img", 2,
                    "usbimage [-efi:FILE | -efiimage:FILE] ISOFOLDER IMAGEFILE"}),
    qbcd_test::CaseName());

// A program of the Debian packages that is not installed is named with its package.
TEST_F(UsbImageTest, MissingProgramIsNamedWithItsPackage) {
  machine_.WriteFile("C:\\Work\\stick.img", "an earlier image");
  const ScopedEnvironment path("PATH", "/nonexistent-qbcd-folder");
  const auto run = UsbImage("C:\\Work\\ISO C:\\Work\\stick.img");
  EXPECT_EQ(run.ExitCode, 1) << run.Text();
  EXPECT_NE(run.Text().find("a USB stick image needs the program mmd from the Debian package mtools, which is "
                            "missing; install it (apt-get install mtools, or scripts/install-deps.sh)"),
            std::string::npos)
      << run.Text();
  EXPECT_FALSE(fs::exists(image_));
}

}  // namespace
