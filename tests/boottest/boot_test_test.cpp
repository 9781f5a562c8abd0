// Real sample CDs booted in qemu: the amd64 CD reaches the sample boot code under BIOS and UEFI, the
// x86 CD is booted with a BIOS only, a CD whose boot catalog is damaged is not reached and says
// where it stopped, Secure Boot refuses the unsigned sample loader, and missing qemu or OVMF ends the
// test before any run with the package to install; a host whose KVM cannot run the firmware is left
// for emulation. qemu may run without KVM, hence the generous time limits.
#include "tools/boottest/boot_test.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace boottest {
namespace {

namespace fs = std::filesystem;

constexpr int kBootTimeoutSeconds = 240;
constexpr char kOvmfFolder[] = "/usr/share/OVMF";

bool Installed(const std::string& path) {
  return fs::exists(path);
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// Byte 0x47 of the boot record (sector 17) holds the catalog's sector; its first entry is
// checksummed, so filling the sector with 0xFF leaves no firmware anything to boot.
void DamageBootCatalog(const std::string& iso) {
  std::fstream file(iso, std::ios::binary | std::ios::in | std::ios::out);
  unsigned char sector[4] = {};
  file.seekg(17 * 2048 + 0x47);
  file.read(reinterpret_cast<char*>(sector), 4);
  uint32_t catalog = sector[0] | (sector[1] << 8) | (sector[2] << 16) | (static_cast<uint32_t>(sector[3]) << 24);
  ASSERT_GT(catalog, 17u);
  file.seekp(static_cast<std::streamoff>(catalog) * 2048);
  std::string damage(2048, '\xFF');
  file.write(damage.data(), static_cast<std::streamsize>(damage.size()));
  ASSERT_TRUE(file.good());
}

bool IsPng(const std::string& path) {
  return qbcd_test::ReadNativeFile(path).rfind("\x89PNG\r\n\x1a\n", 0) == 0;
}

class BootTest : public ::testing::Test {
 protected:
  // One sample machine, its amd64 and x86 CDs and a damaged copy of the amd64 one, for all tests.
  static void SetUpTestSuite() {
    folder_ = qbcd_test::MakeTempFolder("qbcd-boottest");
    std::string machine = folder_ + "/machine";
    std::string bin = qbcd_test::BinDir();
    std::string built = machine + "/drive_c/QuarnyBootCD/QuarnyBootCD.iso";
    if (std::system((Quoted(bin + "/qbcd-machine") + " init " + Quoted(machine) + " --sample >/dev/null").c_str()) !=
        0) {
      return;
    }
    for (const char* arch : {"amd64", "x86"}) {
      std::string build =
          "QBCD_MACHINE=" + Quoted(machine) + " " + Quoted(bin + "/qbcd") + " --arch " + arch + " >/dev/null";
      if (std::system(build.c_str()) != 0) return;
      fs::rename(built, folder_ + "/" + arch + ".iso");
    }
    fs::copy_file(folder_ + "/amd64.iso", folder_ + "/damaged.iso");
    DamageBootCatalog(folder_ + "/damaged.iso");
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  void SetUp() override {
    if (!Installed("/usr/bin/qemu-system-x86_64") || !Installed("/usr/bin/qemu-system-i386")) {
      GTEST_SKIP() << "qemu is not installed (package qemu-system-x86)";
    }
    ASSERT_TRUE(fs::exists(Image("damaged"))) << "the sample CDs could not be built in " << folder_;
  }

  static std::string Image(const std::string& name) { return folder_ + "/" + name + ".iso"; }

  static TBootTestOptions Options(const std::string& image, qbcd::TAIKArchitecture architecture) {
    TBootTestOptions options;
    options.ImagePath = Image(image);
    options.Architecture = architecture;
    options.TimeoutSeconds = kBootTimeoutSeconds;
    return options;
  }

  static std::string Describe(const TBootTestResult& result) {
    std::string text = result.MissingTools;
    for (const TFirmwareResult& firmware : result.Firmwares) text += "\n" + boottest::Describe(firmware);
    return text;
  }

  static std::string folder_;
};

std::string BootTest::folder_;

TEST_F(BootTest, Amd64SampleCdReachesTheBootCodeUnderBiosAndUefi) {
  TBootTestResult result = RunBootTest(Options("amd64", qbcd::TAIKArchitecture::archAMD64));
  ASSERT_EQ(result.Firmwares.size(), 2u) << Describe(result);
  EXPECT_EQ(result.ExitCode(), 0) << Describe(result);
  const char* const firmwares[] = {"BIOS", "UEFI"};
  for (size_t i = 0; i < 2; ++i) {
    const TFirmwareResult& run = result.Firmwares[i];
    EXPECT_EQ(FirmwareName(run.Firmware), firmwares[i]);
    EXPECT_EQ(run.Outcome, EOutcome::SampleBootCodeReached) << boottest::Describe(run);
    EXPECT_EQ(run.ReportedFirmware, firmwares[i]) << "the boot code names the firmware that started it";
    EXPECT_EQ(run.ScreenshotPath, folder_ + "/amd64-" + firmwares[i] + ".png");
    EXPECT_TRUE(IsPng(run.ScreenshotPath)) << run.ScreenshotPath;
    EXPECT_EQ(boottest::Describe(run).rfind(std::string(firmwares[i]) + ": reached the sample boot code in ", 0), 0u)
        << boottest::Describe(run);
  }
}

// No OVMF at all: an x86 CD must not need it.
TEST_F(BootTest, X86SampleCdIsBootedWithABiosOnly) {
  TBootTestOptions options = Options("x86", qbcd::TAIKArchitecture::archX86);
  options.OvmfFolder = qbcd_test::MakeTempFolder("qbcd-no-ovmf");
  TBootTestResult result = RunBootTest(options);
  fs::remove_all(options.OvmfFolder);
  ASSERT_EQ(result.Firmwares.size(), 1u) << Describe(result);
  EXPECT_EQ(result.Firmwares[0].Firmware, EFirmware::Bios);
  EXPECT_EQ(result.Firmwares[0].Outcome, EOutcome::SampleBootCodeReached) << Describe(result);
  EXPECT_EQ(result.ExitCode(), 0);
}

TEST_F(BootTest, DamagedBootCatalogIsNotReachedAndSaysWhereItStopped) {
  TBootTestOptions options = Options("damaged", qbcd::TAIKArchitecture::archAMD64);
  options.TimeoutSeconds = 60;
  TBootTestResult result = RunBootTest(options);
  EXPECT_EQ(result.ExitCode(), 1);
  ASSERT_EQ(result.Firmwares.size(), 2u) << Describe(result);
  for (const TFirmwareResult& run : result.Firmwares) {
    EXPECT_EQ(run.Outcome, EOutcome::NotReached) << boottest::Describe(run);
    EXPECT_TRUE(IsPng(run.ScreenshotPath)) << boottest::Describe(run);
    EXPECT_NE(boottest::Describe(run).find("not reached in "), std::string::npos);
    EXPECT_NE(boottest::Describe(run).find("screenshot " + run.ScreenshotPath), std::string::npos);
  }
  const TFirmwareResult& bios = result.Firmwares[0];
  ASSERT_FALSE(bios.LastFirmwareLogLines.empty()) << boottest::Describe(bios);
  EXPECT_EQ(bios.LastFirmwareLogLines.back(), "No bootable device.");
  const TFirmwareResult& uefi = result.Firmwares[1];
  ASSERT_FALSE(uefi.LastSerialLines.empty()) << "OVMF's console writes to the serial port";
  EXPECT_NE(boottest::Describe(uefi).find("last serial lines:\n  " + uefi.LastSerialLines.front()), std::string::npos)
      << boottest::Describe(uefi);
}

TEST_F(BootTest, SecureBootRefusesTheUnsignedSampleLoader) {
  if (!Installed(std::string(kOvmfFolder) + "/OVMF_CODE_4M.ms.fd")) {
    GTEST_SKIP() << "OVMF with Microsoft's keys is not installed (package ovmf)";
  }
  TBootTestOptions options = Options("amd64", qbcd::TAIKArchitecture::archAMD64);
  options.SecureBoot = true;
  TBootTestResult result = RunBootTest(options);
  ASSERT_EQ(result.Firmwares.size(), 3u) << Describe(result);
  const TFirmwareResult& secure = result.Firmwares[2];
  EXPECT_EQ(secure.Firmware, EFirmware::UefiSecureBoot);
  EXPECT_EQ(secure.Outcome, EOutcome::RefusedBySecureBoot) << boottest::Describe(secure);
  EXPECT_LT(secure.Seconds, kBootTimeoutSeconds) << "a refusal ends the run, it is no hang";
  EXPECT_EQ(boottest::Describe(secure).rfind("UEFI with Secure Boot: refused by Secure Boot after ", 0), 0u);
  EXPECT_EQ(result.ExitCode(), 1) << "a CD that Secure Boot refuses does not boot there";
}

TEST_F(BootTest, CommandLineReportsEachFirmwareAndExitsWithTheOutcome) {
  std::string output = folder_ + "/cli.txt";
  std::string command = Quoted(qbcd_test::BinDir() + "/qbcd-boottest") + " " + Quoted(Image("x86")) +
                        " --arch x86 --boot-timeout 240 >" + Quoted(output) + " 2>&1";
  int status = std::system(command.c_str());
  std::string printed = qbcd_test::ReadNativeFile(output);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << printed;
  EXPECT_NE(printed.find("\nBIOS: reached the sample boot code in "), std::string::npos) << printed;
  EXPECT_EQ(printed.find("UEFI"), std::string::npos) << printed;
}

struct MissingCase {
  const char* name;
  qbcd::TAIKArchitecture Architecture;
  bool SecureBoot;
  bool QemuX86_64Only;  // else no qemu at all
  bool PlainOvmfOnly;   // else OVMF's files all there
  bool NoOvmf;
  const char* Missing;  // the file named, below the OVMF folder when it has no slash
  const char* Package;
};

class MissingTools : public ::testing::TestWithParam<MissingCase> {};

// The folders stand for the installed system: qemu linked from where it is (never run), OVMF files
// as empty stand-ins.
TEST_P(MissingTools, EndTheTestBeforeAnyRunNamingThePackage) {
  const MissingCase& c = GetParam();
  std::string bin = qbcd_test::MakeTempFolder("qbcd-path");
  std::string ovmf = qbcd_test::MakeTempFolder("qbcd-ovmf");
  if (c.QemuX86_64Only) fs::create_symlink("/bin/true", bin + "/qemu-system-x86_64");
  std::vector<std::string> ovmfFiles{"OVMF_CODE_4M.fd", "OVMF_VARS_4M.fd"};
  if (!c.PlainOvmfOnly) ovmfFiles.insert(ovmfFiles.end(), {"OVMF_CODE_4M.ms.fd", "OVMF_VARS_4M.ms.fd"});
  if (!c.NoOvmf) {
    for (const std::string& name : ovmfFiles) std::ofstream(ovmf + "/" + name).put('\0');
  }
  TBootTestOptions options;
  options.ImagePath = "/nonexistent/never-booted.iso";
  options.Architecture = c.Architecture;
  options.SecureBoot = c.SecureBoot;
  options.ProgramSearchPath = bin;
  options.OvmfFolder = ovmf;
  TBootTestResult result = RunBootTest(options);
  fs::remove_all(bin);
  fs::remove_all(ovmf);
  std::string missing = c.Missing;
  if (missing.find("qemu") == std::string::npos) missing = "The UEFI firmware " + ovmf + "/" + missing;
  EXPECT_EQ(result.MissingTools, missing + " is missing: install the package " + c.Package + ".");
  EXPECT_TRUE(result.Firmwares.empty());
  EXPECT_EQ(result.ExitCode(), 2);
}

INSTANTIATE_TEST_SUITE_P(Tools, MissingTools,
                         ::testing::Values(MissingCase{"NoQemu", qbcd::TAIKArchitecture::archAMD64, false, false, false,
                                                       false, "qemu-system-x86_64", "qemu-system-x86"},
                                           MissingCase{"NoI386Qemu", qbcd::TAIKArchitecture::archX86, false, true,
                                                       false, false, "qemu-system-i386", "qemu-system-x86"},
                                           MissingCase{"NoOvmf", qbcd::TAIKArchitecture::archAMD64, false, true, false,
                                                       true, "OVMF_CODE_4M.fd", "ovmf"},
                                           MissingCase{"NoOvmfWithMicrosoftsKeys", qbcd::TAIKArchitecture::archAMD64,
                                                       true, true, true, false, "OVMF_CODE_4M.ms.fd", "ovmf"}),
                         qbcd_test::CaseName());

// How a host's KVM fails a firmware: it stops the machine with an internal error and qemu waits, as
// in some nested virtual machines, or qemu ends at once for want of what the firmware needs.
struct KvmFailureCase {
  const char* name;
  const char* KvmRun;  // what the stand-in qemu does when asked for KVM
};

class KvmFailure : public ::testing::TestWithParam<KvmFailureCase> {};

// The stand-in qemu fails with KVM and reaches the goal without it: only the second run counts.
TEST_P(KvmFailure, LeavesTheRunToEmulation) {
  if (access("/dev/kvm", R_OK | W_OK) != 0) GTEST_SKIP() << "this host offers no KVM, so no run falls back from it";
  std::string bin = qbcd_test::MakeTempFolder("qbcd-path");
  std::string ovmf = qbcd_test::MakeTempFolder("qbcd-ovmf");
  for (const char* name : {"OVMF_CODE_4M.fd", "OVMF_VARS_4M.fd"}) std::ofstream(ovmf + "/" + name).put('\0');
  const std::string qemu = bin + "/qemu-system-x86_64";
  std::ofstream(qemu)
      << "#!/bin/sh\n"
         "case \"$*\" in *'-accel kvm'*) "
      << GetParam().KvmRun
      << " ;; esac\n"
         "while [ $# -gt 0 ]; do\n"
         "  if [ \"$1\" = -serial ]; then echo 'QuarnyBootCD sample boot code reached (UEFI)' >\"${2#file:}\"; fi\n"
         "  shift\n"
         "done\n";
  fs::permissions(qemu, fs::perms::owner_all);
  TBootTestOptions options;
  options.ImagePath = "/nonexistent/stand-in.iso";
  options.ProgramSearchPath = bin;
  options.OvmfFolder = ovmf;
  std::vector<std::string> said;
  options.Log = [&said](const std::string& line) { said.push_back(line); };
  TBootTestResult result = RunBootTest(options);
  fs::remove_all(bin);
  fs::remove_all(ovmf);
  ASSERT_EQ(result.Firmwares.size(), 2u) << result.MissingTools;
  for (const TFirmwareResult& run : result.Firmwares)
    EXPECT_EQ(run.Outcome, EOutcome::SampleBootCodeReached) << boottest::Describe(run);
  EXPECT_EQ(std::count_if(said.begin(), said.end(),
                          [](const std::string& line) { return line.starts_with("KVM could not run the firmware"); }),
            2);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, KvmFailure,
    ::testing::Values(KvmFailureCase{"InternalError", "echo 'KVM internal error. Suberror: 1'; exec sleep 60"},
                      KvmFailureCase{"MissingFeature",
                                     "echo 'System Management Mode not supported by this hypervisor.' >&2; exit 1"}),
    qbcd_test::CaseName());

}  // namespace
}  // namespace boottest
