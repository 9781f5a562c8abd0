// `qbcd-machine kit` on a fresh machine: the stand-ins where the kit locator looks for the tools,
// the sample's boot files and images of both flavours read back with independent tools, and its
// boot programs booted: the BIOS boot sector, and the amd64 flavour's UEFI program under OVMF.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/platform.h"
#include "tests/kittools/tool_runner.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using kit_test::ReadNativeFile;
using kit_test::RunShell;
using kit_test::RunStandIn;
using kit_test::ShellQuoted;

const std::string kKit = "C:\\Program Files\\Windows AIK\\";
const std::string kSample = kKit + "Tools\\PETools\\x86\\";
const std::string kSample64 = kKit + "Tools\\PETools\\amd64\\";
const char* const kBootMessage = "QuarnyBootCD sample kit: put a real kit's files in place to boot Windows PE.";
const char* const kOvmfCode = "/usr/share/OVMF/OVMF_CODE_4M.fd";
const char* const kOvmfVariables = "/usr/share/OVMF/OVMF_VARS_4M.fd";

// The Windows path of a native program found on PATH; empty when there is none.
std::string ProgramOnPath(const std::string& name) {
  auto found = RunShell("command -v " + name);
  return found.ExitCode == 0 && !found.Lines.empty() ? platform::WindowsPathOf(found.Lines[0]) : "";
}

// Boots a PC emulator with Arguments and answers what reached its serial port (the file Serial) once
// the sample's message is there, the emulator ended, or two minutes passed: the boot programs halt
// for ever, and software emulation can be slow on a busy machine.
std::string SerialOutputOfBoot(const std::string& emulator, const std::string& arguments, const std::string& serial) {
  platform::ProcessOptions options;
  options.OnOutputLine = [](const std::string&) {};
  int32_t error = 0;
  auto qemu = platform::Processes().Start(
      emulator + " " + arguments + " -display none -serial file:" + serial + " -no-reboot", "C:\\", options, error);
  if (!qemu) {
    ADD_FAILURE() << "cannot start " << emulator << " (Windows error " << error << ")";
    return "";
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (ReadNativeFile(serial).find(kBootMessage) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline && qemu->Wait(200) == platform::kWaitTimeout) {
  }
  qemu->Terminate(1);
  qemu->Wait(10000);
  return ReadNativeFile(serial);
}

// The WIM's XML metadata as text: wimlib-imagex prints it as stored, in UTF-16LE.
std::string WimXml(const std::string& wimFile) {
  return RunShell("wimlib-imagex info " + ShellQuoted(wimFile) + " --xml | iconv -f UTF-16LE -t UTF-8").Text();
}

class SampleKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto install = RunStandIn("qbcd-machine", "kit", "C:\\");
    ASSERT_EQ(install.ExitCode, 0) << install.Text();
  }

  // Image 1 of the sample's winpe.wim as wimlib-imagex extracts it.
  std::string ExtractSampleImage() {
    const std::string folder = machine_.Native("C:\\Extracted");
    auto extract = RunShell("wimlib-imagex extract " + ShellQuoted(machine_.Native(kSample + "winpe.wim")) +
                            " 1 --dest-dir=" + ShellQuoted(folder) + " --no-acls");
    EXPECT_EQ(extract.ExitCode, 0) << extract.Text();
    return folder;
  }

  qbcd_test::TempMachine machine_;
};

TEST_F(SampleKitTest, InstallsTheToolsAndEveryBootFileOfTheKit) {
  for (const char* file :
       {"Tools\\x86\\imagex.exe", "Tools\\PETools\\peimg.exe", "Tools\\PETools\\oscdimg.exe",
        "Tools\\PETools\\x86\\bootmgr", "Tools\\PETools\\x86\\bootmgr.efi", "Tools\\PETools\\x86\\boot\\etfsboot.com",
        "Tools\\PETools\\x86\\boot\\efisys.bin", "Tools\\PETools\\x86\\winpe.wim"})
    EXPECT_TRUE(platform::Files().FileExists(kKit + file)) << file;
  for (const char* folder : {"Tools\\PETools\\x86\\boot", "Tools\\PETools\\x86\\EFI"}) {
    EXPECT_TRUE(platform::Files().DirectoryExists(kKit + folder)) << folder;
    EXPECT_FALSE(fs::is_empty(machine_.Native(kKit + folder))) << folder;
  }
}

// The installed tools run from the kit folder, started as the pipeline starts them (quoted path).
TEST_F(SampleKitTest, InstalledToolsRunUnderTheirKitNames) {
  for (const char* tool : {"Tools\\x86\\imagex.exe", "Tools\\PETools\\peimg.exe", "Tools\\PETools\\oscdimg.exe"}) {
    platform::ProcessOptions options;
    std::string output;
    options.OnOutputLine = [&](const std::string& line) { output += line + "\n"; };
    int32_t error = 0;
    auto process = platform::Processes().Start("\"" + kKit + tool + "\" /unknown", "C:\\", options, error);
    ASSERT_NE(process, nullptr) << tool << " (Windows error " << error << ")";
    ASSERT_EQ(process->Wait(60000), platform::kWaitObject0) << tool;
    EXPECT_EQ(process->ExitCode(), 2u) << tool;
    EXPECT_NE(output.find("unsupported arguments '/unknown'"), std::string::npos) << tool << "\n" << output;
  }
}

TEST_F(SampleKitTest, ImageOneIsBootableAndHoldsRealHivesWithTheKeysThePipelineUses) {
  auto info = RunShell("wiminfo " + ShellQuoted(machine_.Native(kSample + "winpe.wim")));
  EXPECT_NE(info.Text().find("Image Count:    1"), std::string::npos) << info.Text();
  EXPECT_NE(info.Text().find("Boot Index:     1"), std::string::npos) << info.Text();

  const std::string config = ExtractSampleImage() + "/Windows/System32/config/";
  auto current = RunShell("hivexget " + ShellQuoted(config + "SYSTEM") + " Select Current");
  EXPECT_EQ(current.Text(), "1\n");
  for (const char* key : {"ControlSet001\\Services\\FBWF", "Setup"})
    EXPECT_EQ(RunShell("hivexget " + ShellQuoted(config + "SYSTEM") + " " + ShellQuoted(key)).ExitCode, 0) << key;
  for (const char* hive : {"SOFTWARE", "DEFAULT", "../../../Users/Default/NTUSER.DAT"}) {
    auto root = RunShell("hivexget " + ShellQuoted(config + hive) + " '\\'");
    EXPECT_EQ(root.ExitCode, 0) << hive << "\n" << root.Text();
  }
}

TEST_F(SampleKitTest, ImageSizeOptionPadsTheImageWithIncompressibleFiles) {
  auto install = RunStandIn("qbcd-machine", "kit \"C:\\Kits\\Big AIK\" --image-size 3", "C:\\");
  ASSERT_EQ(install.ExitCode, 0) << install.Text();
  const auto size = fs::file_size(machine_.Native("C:\\Kits\\Big AIK\\Tools\\PETools\\x86\\winpe.wim"));
  EXPECT_GE(size, 3u << 20);
  EXPECT_LT(size, 4u << 20);
  EXPECT_LT(fs::file_size(machine_.Native(kSample + "winpe.wim")), 1u << 20);
}

TEST_F(SampleKitTest, RefusesBadOptions) {
  const struct {
    const char* Arguments;
    const char* Message;
  } refused[] = {
      {"kit --image-size many", "--image-size takes a number of megabytes, not 'many'"},
      {"kit --fast", "unknown option '--fast'; try 'qbcd-machine kit --help'"},
      {"kit C:\\One C:\\Two", "unexpected argument 'C:\\Two'; try 'qbcd-machine kit --help'; kit takes one kit folder"},
      {"kit --arch arm64", "--arch takes x86 or amd64, not 'arm64'"},
      {"kit --arch AMD64", "--arch takes x86 or amd64, not 'AMD64'"},
      {"kit --arch", "--arch needs x86 or amd64"}};
  for (const auto& [arguments, message] : refused) {
    auto run = RunStandIn("qbcd-machine", arguments, "C:\\");
    EXPECT_EQ(run.ExitCode, 2) << arguments;
    EXPECT_NE(run.Text().find(std::string("qbcd-machine: ") + message), std::string::npos) << arguments << "\n"
                                                                                           << run.Text();
  }
}

// The sample's boot sector, put on an ISO by the installed ISO maker, boots in a PC emulator and
// says what to do on the serial port.
TEST_F(SampleKitTest, BootSectorBootsFromTheIsoAndExplainsItself) {
  const std::string boot = kSample + "boot\\etfsboot.com";
  EXPECT_EQ(fs::file_size(machine_.Native(boot)), 2048u);
  machine_.WriteFile("C:\\Work\\ISO\\bootmgr", ReadNativeFile(machine_.Native(kSample + "bootmgr")));
  auto iso = RunStandIn("qbcd-oscdimg", "-n -b\"" + boot + "\" C:\\Work\\ISO C:\\Work\\Sample.iso", "C:\\Work");
  ASSERT_EQ(iso.ExitCode, 0) << iso.Text();

  const std::string emulator = ProgramOnPath("qemu-system-i386");
  ASSERT_FALSE(emulator.empty()) << "qemu-system-i386 is missing (Debian: qemu-system-x86)";
  const std::string serial =
      SerialOutputOfBoot(emulator, "-m 128 -cdrom " + machine_.Native("C:\\Work\\Sample.iso") + " -boot d",
                         machine_.Native("C:\\Work\\serial.txt"));
  EXPECT_NE(serial.find(kBootMessage), std::string::npos) << serial;
}

struct FlavourCase {
  const char* name;
  const char* Folder;  // below the kit's Tools\PETools
  const char* ImageName;
  const char* ArchProperty;  // WINDOWS/ARCH: 0 x86, 9 x86-64
};

const FlavourCase kFlavours[] = {{"X86", "x86", "Microsoft Windows PE (x86)", "0"},
                                 {"Amd64", "amd64", "Microsoft Windows PE (amd64)", "9"}};

class SampleKitFlavourTest : public SampleKitTest, public ::testing::WithParamInterface<FlavourCase> {
 protected:
  std::string Flavour() const { return kKit + "Tools\\PETools\\" + GetParam().Folder + "\\"; }
};

// What tells the flavours apart for the creator and for Windows' own tools: the image's metadata.
TEST_P(SampleKitFlavourTest, ImageNamesItsArchitectureInItsMetadata) {
  const std::string wim = machine_.Native(Flavour() + "winpe.wim");
  auto info = RunShell("wiminfo " + ShellQuoted(wim));
  EXPECT_NE(info.Text().find("Boot Index:     1"), std::string::npos) << info.Text();
  const std::string xml = WimXml(wim);
  EXPECT_NE(xml.find(std::string("<ARCH>") + GetParam().ArchProperty + "</ARCH>"), std::string::npos) << xml;
  EXPECT_NE(xml.find(std::string("<NAME>") + GetParam().ImageName + "</NAME>"), std::string::npos) << xml;
}

TEST_P(SampleKitFlavourTest, HasTheBootFilesAndHivesOfTheKit) {
  for (const char* file : {"bootmgr", "bootmgr.efi", "boot\\etfsboot.com", "boot\\efisys.bin", "boot\\bcd",
                           "boot\\boot.sdi", "EFI\\Microsoft\\Boot\\BCD"})
    EXPECT_TRUE(platform::Files().FileExists(Flavour() + file)) << file;
  auto system = RunShell("wimlib-imagex dir " + ShellQuoted(machine_.Native(Flavour() + "winpe.wim")) +
                         " 1 --path=/Windows/System32/config/SYSTEM");
  EXPECT_EQ(system.ExitCode, 0) << system.Text();
}

INSTANTIATE_TEST_SUITE_P(Flavours, SampleKitFlavourTest, ::testing::ValuesIn(kFlavours), qbcd_test::CaseName());

// Both flavours start from BIOS with the same boot sector and boot manager files.
TEST_F(SampleKitTest, Amd64FlavourHasTheBiosBootFilesOfTheX86One) {
  for (const char* file : {"bootmgr", "boot\\etfsboot.com", "boot\\bcd", "boot\\boot.sdi"})
    EXPECT_EQ(ReadNativeFile(machine_.Native(kSample64 + file)), ReadNativeFile(machine_.Native(kSample + file)))
        << file;
}

// A USB stick's chain loader starts bootmgr: it is the boot program that prints the sample message.
TEST_F(SampleKitTest, BootManagerIsTheBiosBootProgramThatPrintsTheSampleMessage) {
  const std::string bootManager = ReadNativeFile(machine_.Native(kSample + "bootmgr"));
  EXPECT_EQ(bootManager, ReadNativeFile(machine_.Native(kSample + "boot\\etfsboot.com")));
  EXPECT_NE(bootManager.find("QuarnyBootCD sample boot code reached (BIOS)"), std::string::npos);
}

// The UEFI boot image is a FAT image whose only program is where firmware looks on removable media.
TEST_F(SampleKitTest, Amd64EfiBootImageHoldsAnX64UefiProgram) {
  const std::string image = ShellQuoted(machine_.Native(kSample64 + "boot\\efisys.bin"));
  auto listing = RunShell("mdir -b -i " + image + " ::/EFI/BOOT");
  ASSERT_EQ(listing.ExitCode, 0) << listing.Text();
  EXPECT_EQ(listing.Lines, std::vector<std::string>{"::/EFI/BOOT/BOOTX64.EFI"});
  const std::string program = machine_.Native("C:\\Work\\BOOTX64.EFI");
  fs::create_directories(fs::path(program).parent_path());
  auto copy = RunShell("mcopy -i " + image + " ::/EFI/BOOT/BOOTX64.EFI " + ShellQuoted(program));
  ASSERT_EQ(copy.ExitCode, 0) << copy.Text();
  auto type = RunShell("file -b " + ShellQuoted(program));
  EXPECT_EQ(type.Text().rfind("PE32+ executable (EFI application) x86-64", 0), 0u) << type.Text();
}

// The amd64 image carries the boot files for the 2023 certificate, as images of 2024 on do, and the
// flavour its EFI boot image beside the 2011 one: a FAT image of its own label with the same UEFI
// program. The x86 flavour has none of them.
TEST_F(SampleKitTest, Amd64FlavourCarriesTheBootFilesFor2023AndX86OneNone) {
  const std::string wim = ShellQuoted(machine_.Native(kSample64 + "winpe.wim"));
  const std::string out = machine_.Native("C:\\Work\\Ex");
  fs::create_directories(out);
  auto extract = RunShell("wimlib-imagex extract " + wim +
                          " 1 /Windows/Boot/DVD_EX/EFI/en-US/efisys_EX.bin /Windows/Boot/EFI_EX/bootmgfw_EX.efi "
                          "--no-acls --dest-dir=" +
                          ShellQuoted(out));
  ASSERT_EQ(extract.ExitCode, 0) << extract.Text();
  const std::string kitImage = machine_.Native(kSample64 + "boot\\efisys_EX.bin");
  EXPECT_TRUE(ReadNativeFile(out + "/efisys_EX.bin") == ReadNativeFile(kitImage)) << "the image's copy is the kit's";
  EXPECT_TRUE(ReadNativeFile(kitImage) != ReadNativeFile(machine_.Native(kSample64 + "boot\\efisys.bin")))
      << "the boot images for 2011 and 2023 can be told apart";
  auto label = RunShell("mlabel -s -i " + ShellQuoted(kitImage) + " ::");
  EXPECT_NE(label.Text().find("QBCD_2023"), std::string::npos) << label.Text();
  auto listing = RunShell("mdir -b -i " + ShellQuoted(kitImage) + " ::/EFI/BOOT");
  EXPECT_EQ(listing.Lines, std::vector<std::string>{"::/EFI/BOOT/BOOTX64.EFI"}) << listing.Text();
  auto type = RunShell("file -b " + ShellQuoted(out + "/bootmgfw_EX.efi"));
  EXPECT_EQ(type.Text().rfind("PE32+ executable (EFI application) x86-64", 0), 0u) << type.Text();

  EXPECT_FALSE(fs::exists(machine_.Native(kSample + "boot\\efisys_EX.bin")));
  auto x86 = RunShell("wimlib-imagex dir " + ShellQuoted(machine_.Native(kSample + "winpe.wim")) +
                      " 1 --path=/Windows/Boot/EFI_EX");
  EXPECT_NE(x86.ExitCode, 0) << x86.Text();
}

struct InstallCase {
  const char* name;
  const char* Options;
  std::vector<std::string> Flavours;  // installed; the others are not
};

class SampleKitInstallTest : public SampleKitTest, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(SampleKitInstallTest, InstallsTheFlavoursAsked) {
  const std::string kit = std::string("C:\\Kits\\") + GetParam().name + "\\";
  auto install = RunStandIn("qbcd-machine", "kit " + kit + " " + GetParam().Options, "C:\\");
  ASSERT_EQ(install.ExitCode, 0) << install.Text();
  for (const char* flavour : {"x86", "amd64"}) {
    const std::string wim = kit + "Tools\\PETools\\" + flavour + "\\winpe.wim";
    const auto& asked = GetParam().Flavours;
    const bool wanted = std::find(asked.begin(), asked.end(), flavour) != asked.end();
    EXPECT_EQ(platform::Files().FileExists(wim), wanted) << wim;
    EXPECT_EQ(install.Text().find(wim) != std::string::npos, wanted) << install.Text();
  }
  // One set of tools serves every flavour: they run on the machine, whatever the CD's architecture.
  EXPECT_TRUE(platform::Files().FileExists(kit + "Tools\\x86\\imagex.exe"));
  EXPECT_FALSE(platform::Files().DirectoryExists(kit + "Tools\\amd64"));
  for (const char* tool : {"peimg.exe", "oscdimg.exe"})
    EXPECT_TRUE(platform::Files().FileExists(kit + "Tools\\PETools\\" + tool)) << tool;
}

INSTANTIATE_TEST_SUITE_P(Options, SampleKitInstallTest,
                         ::testing::Values(InstallCase{"BothByDefault", "", {"x86", "amd64"}},
                                           InstallCase{"OnlyX86", "--arch x86", {"x86"}},
                                           InstallCase{"OnlyAmd64", "--arch amd64 --image-size 0", {"amd64"}}),
                         qbcd_test::CaseName());

TEST_F(SampleKitTest, HelpNamesTheFlavoursAndTheirFirmware) {
  auto help = RunStandIn("qbcd-machine", "kit --help", "C:\\");
  EXPECT_EQ(help.ExitCode, 0);
  for (const char* text : {"--arch x86|amd64", "BIOS", "UEFI"})
    EXPECT_NE(help.Text().find(text), std::string::npos) << text << "\n" << help.Text();
}

struct FirmwareCase {
  const char* name;
  bool Uefi;  // OVMF; else qemu's own BIOS
};

class SampleKitBootTest : public SampleKitTest, public ::testing::WithParamInterface<FirmwareCase> {
 protected:
  // qemu's arguments for the firmware: OVMF as flash, its variables in a writable copy.
  std::string FirmwareArguments() const {
    if (!GetParam().Uefi) return "-boot d";
    const std::string variables = machine_.Native("C:\\Work\\OVMF_VARS.fd");
    fs::copy_file(kOvmfVariables, variables);
    return std::string("-drive if=pflash,format=raw,readonly=on,file=") + kOvmfCode +
           " -drive if=pflash,format=raw,file=" + variables;
  }
};

// An ISO with both El Torito entries of the amd64 flavour, made with xorriso directly, boots in
// either firmware and shows the sample's message.
TEST_P(SampleKitBootTest, Amd64FlavourBootsFromACdAndExplainsItself) {
  const std::string emulator = ProgramOnPath("qemu-system-x86_64");
  if (emulator.empty()) GTEST_SKIP() << "qemu-system-x86_64 is missing (Debian: qemu-system-x86)";
  if (GetParam().Uefi && !(fs::exists(kOvmfCode) && fs::exists(kOvmfVariables)))
    GTEST_SKIP() << "OVMF (" << kOvmfCode << ", " << kOvmfVariables << ") is missing (Debian: ovmf)";

  const std::string iso = machine_.Native("C:\\Work\\Sample64.iso");
  fs::create_directories(fs::path(iso).parent_path());
  const std::string flavour = machine_.Native(kSample64);
  auto make =
      RunShell("xorriso -as mkisofs -o " + ShellQuoted(iso) +
               " -iso-level 3 -J -joliet-long -V SAMPLE64 -b etfsboot.com -no-emul-boot -boot-load-size 4"
               " -hide etfsboot.com -hide-joliet etfsboot.com -eltorito-alt-boot -e efisys.bin -no-emul-boot"
               " -hide efisys.bin -hide-joliet efisys.bin --boot-catalog-hide -graft-points /bootmgr=" +
               ShellQuoted(flavour + "/bootmgr") + " /etfsboot.com=" + ShellQuoted(flavour + "/boot/etfsboot.com") +
               " /efisys.bin=" + ShellQuoted(flavour + "/boot/efisys.bin"));
  ASSERT_EQ(make.ExitCode, 0) << make.Text();
  auto catalog = RunShell("xorriso -indev " + ShellQuoted(iso) + " -report_el_torito plain");
  for (const char* entry : {" 1  BIOS ", " 2  UEFI "})
    ASSERT_NE(catalog.Text().find(entry), std::string::npos) << entry << "\n" << catalog.Text();

  const std::string serial =
      SerialOutputOfBoot(emulator, "-m 256 -machine q35 -cdrom " + iso + " " + FirmwareArguments(),
                         machine_.Native("C:\\Work\\serial.txt"));
  EXPECT_NE(serial.find(kBootMessage), std::string::npos) << serial;
}

INSTANTIATE_TEST_SUITE_P(Firmware, SampleKitBootTest,
                         ::testing::Values(FirmwareCase{"Bios", false}, FirmwareCase{"Uefi", true}),
                         qbcd_test::CaseName());

}  // namespace
