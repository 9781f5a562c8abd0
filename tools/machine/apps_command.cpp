// The apps command: installs the three sample applications on the current machine the way their
// installers would, each where its plugin file's detector looks for it: QuarnyQt in its folder
// under the 32-bit program files folder, Stavemill with its folder recorded under HKLM\SOFTWARE
// (32-bit view), Keystrand for the user with its program file recorded under HKCU.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/platform.h"
#include "platform/posix/machine.h"
#include "tools/machine/commands.h"

namespace qbcd_machine {
namespace {

namespace fs = std::filesystem;

struct RegistryRecord {
  platform::HKEY Root;
  const char* Key;
  const char* Name;
  const char* FileName;  // appended to the installation folder to give the value ("" for the folder)
};

struct SampleApplication {
  const char* Program;  // folder of the built program beside qbcd-machine, and its installed folder name
  int BaseFolder;       // CSIDL of the folder the installation goes under
  const char* SubFolder;
  std::vector<RegistryRecord> Records;
};

const std::vector<SampleApplication>& SampleApplications() {
  static const std::vector<SampleApplication> samples = {
      {"QuarnyQt", platform::kCsidlProgramFiles, "Quarny\\QuarnyQt", {}},
      {"Stavemill",
       platform::kCsidlProgramFiles,
       "Stavemill",
       {{platform::kHkeyLocalMachine, "SOFTWARE\\Stavemill", "InstallDir", ""}}},
      {"Keystrand",
       platform::kCsidlLocalAppData,
       "Keystrand",
       {{platform::kHkeyCurrentUser, "Software\\Keystrand", "Program", "\\Keystrand.exe"}}},
  };
  return samples;
}

// The built sample programs: samples/ beside this program.
fs::path BuiltSamplesFolder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) throw platform::Exception("cannot find the folder of qbcd-machine: " + error.message());
  return self.parent_path() / "samples";
}

std::string InstallationFolder(const SampleApplication& sample) {
  std::string base;
  if (!platform::Shell().SpecialFolder(sample.BaseFolder, base))
    throw platform::Exception(std::string("the machine has no folder for ") + sample.Program);
  return base + "\\" + sample.SubFolder;
}

void CopyInstallation(const fs::path& built, const std::string& windowsFolder) {
  const std::string native = platform::NativePath(windowsFolder);
  if (native.empty()) throw platform::Exception("cannot resolve " + windowsFolder + " on the machine");
  std::error_code error;
  fs::create_directories(native, error);
  if (!error) fs::copy(built, native, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  if (error) throw platform::Exception("cannot copy " + built.string() + " to " + native + ": " + error.message());
}

void WriteRecord(const RegistryRecord& record, const std::string& windowsFolder) {
  auto& registry = platform::Registry();
  const std::string value = windowsFolder + record.FileName;
  platform::HKEY key = 0;
  int32_t result = registry.CreateKey(record.Root, record.Key, platform::kKeyWrite | platform::kKeyWow64_32Key, key);
  if (result == 0) {
    result = registry.SetValue(key, record.Name, platform::kRegSz, value + '\0');
    registry.CloseKey(key);
  }
  if (result != 0)
    throw platform::Exception(std::string("cannot write the registry value ") + record.Key + "\\" + record.Name +
                              " (Windows error " + std::to_string(result) + ")");
}

void Install(const SampleApplication& sample, const fs::path& builtSamples) {
  const fs::path built = builtSamples / sample.Program;
  if (!fs::is_directory(built))
    throw platform::Exception("the sample program " + built.string() +
                              " is not built; build with -DQBCD_BUILD_WIN32_PROGRAMS=ON (needs i686-w64-mingw32)");
  const std::string folder = InstallationFolder(sample);
  CopyInstallation(built, folder);
  for (const auto& record : sample.Records) WriteRecord(record, folder);
  std::printf("%s: %s\n", sample.Program, folder.c_str());
}

}  // namespace

int RunApps(const Arguments& arguments) {
  if (!arguments.empty()) return UsageError("apps takes no arguments");
  const fs::path builtSamples = BuiltSamplesFolder();
  for (const auto& sample : SampleApplications()) Install(sample, builtSamples);
  return 0;
}

}  // namespace qbcd_machine
