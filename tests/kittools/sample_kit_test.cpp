// `qbcd-machine kit` on a fresh machine: the stand-ins where the kit locator looks for the tools,
// the sample's boot files and image read back with independent tools, and its boot sector booted.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/platform.h"
#include "platform/posix/machine.h"
#include "tests/kittools/tool_runner.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using kit_test::ReadNativeFile;
using kit_test::RunShell;
using kit_test::RunStandIn;
using kit_test::ShellQuoted;

const std::string kKit = "C:\\Program Files\\Windows AIK\\";
const std::string kSample = kKit + "Tools\\PETools\\x86\\";
const char* const kBootMessage = "QuarnyBootCD sample kit: put a real kit's files in place to boot Windows PE.";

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
  for (const char* arguments : {"kit --image-size many", "kit --fast", "kit C:\\One C:\\Two"}) {
    auto run = RunStandIn("qbcd-machine", arguments, "C:\\");
    EXPECT_EQ(run.ExitCode, 2) << arguments;
    EXPECT_NE(run.Text().find("qbcd-machine: "), std::string::npos) << arguments << "\n" << run.Text();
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

  const std::string serial = machine_.Native("C:\\Work\\serial.txt");
  const std::string emulator = platform::WindowsPathOf(RunShell("command -v qemu-system-i386").Lines.at(0));
  platform::ProcessOptions options;
  options.OnOutputLine = [](const std::string&) {};
  int32_t error = 0;
  auto qemu = platform::Processes().Start(emulator + " -m 128 -cdrom " + machine_.Native("C:\\Work\\Sample.iso") +
                                              " -boot d -display none -serial file:" + serial + " -no-reboot",
                                          "C:\\Work", options, error);
  ASSERT_NE(qemu, nullptr) << "Windows error " << error;
  // The boot sector halts for ever: wait for its message, at most a minute.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ReadNativeFile(serial).find(kBootMessage) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline && qemu->Wait(200) == platform::kWaitTimeout) {
  }
  qemu->Terminate(1);
  EXPECT_NE(ReadNativeFile(serial).find(kBootMessage), std::string::npos) << ReadNativeFile(serial);
}

}  // namespace
