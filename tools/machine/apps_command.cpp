// The apps command: installs the three sample applications on the current machine the way their
// installers would, each where its plugin file's detector looks for it: QuarnyQt in its folder
// under the 32-bit program files folder, Stavemill with its folder recorded under HKLM\SOFTWARE
// (32-bit view), Keystrand for the user with its program file recorded under HKCU. A 64-bit machine
// also gets their 64-bit builds, installed as 64-bit installers do: QuarnyQt and Stavemill under the
// 64-bit program files folder, Stavemill's record in the 64-bit view; each in a folder of its own
// ("QuarnyQt64", ...), which the 64-bit plugin files look for.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ansi_text.h"
#include "machine/machine.h"
#include "platform/exception.h"
#include "platform/platform.h"
#include "platform/program_folders.h"
#include "shared/cli/option_reader.h"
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
  const char* Program;  // folder of the built program beside qbcd-machine
  bool Is64Bit;         // built in samples/amd64/ and installed on 64-bit machines only
  int BaseFolder;       // CSIDL of the folder the installation goes under, as the program's word size sees it
  const char* SubFolder;
  std::vector<RegistryRecord> Records;  // written in the registry view of the program's word size
};

const std::vector<SampleApplication>& SampleApplications() {
  static const std::vector<SampleApplication> samples = {
      {"QuarnyQt", false, platform::kCsidlProgramFiles, "Quarny\\QuarnyQt", {}},
      {"Stavemill",
       false,
       platform::kCsidlProgramFiles,
       "Stavemill",
       {{platform::kHkeyLocalMachine, "SOFTWARE\\Stavemill", "InstallDir", ""}}},
      {"Keystrand",
       false,
       platform::kCsidlLocalAppData,
       "Keystrand",
       {{platform::kHkeyCurrentUser, "Software\\Keystrand", "Program", "\\Keystrand.exe"}}},
      {"QuarnyQt", true, platform::kCsidlProgramFiles, "Quarny\\QuarnyQt64", {}},
      {"Stavemill",
       true,
       platform::kCsidlProgramFiles,
       "Stavemill64",
       {{platform::kHkeyLocalMachine, "SOFTWARE\\Stavemill", "InstallDir", ""}}},
      {"Keystrand",
       true,
       platform::kCsidlLocalAppData,
       "Keystrand64",
       {{platform::kHkeyCurrentUser, "Software\\Keystrand64", "Program", "\\Keystrand.exe"}}},
  };
  return samples;
}

uint32_t View(const SampleApplication& sample) {
  return sample.Is64Bit ? platform::kKeyWow64_64Key : platform::kKeyWow64_32Key;
}

// The built sample programs: samples/ among the data, beside this program in a build tree.
fs::path BuiltSamplesFolder() {
  return platform::OwnCompanionFolder(platform::ECompanions::Data) / "samples";
}

// The shell answers as a 32-bit program; a 64-bit program is told the machine's own program files
// folder, which the registry's 64-bit view records.
std::string ProgramFiles64() {
  auto& registry = platform::Registry();
  platform::HKEY key = 0;
  uint32_t type = 0;
  std::string value;
  int32_t result = registry.OpenKey(platform::kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                    platform::kKeyRead | platform::kKeyWow64_64Key, key);
  if (result == 0) {
    result = registry.QueryValue(key, "ProgramFilesDir", type, value);
    registry.CloseKey(key);
  }
  if (result != 0 || type != platform::kRegSz)
    throw platform::Exception("the machine records no 64-bit program files folder (Windows error " +
                              std::to_string(result) + ")");
  return value.substr(0, value.find('\0'));
}

std::string InstallationFolder(const SampleApplication& sample) {
  std::string base;
  if (sample.Is64Bit && sample.BaseFolder == platform::kCsidlProgramFiles)
    base = ProgramFiles64();
  else if (!platform::Shell().SpecialFolder(sample.BaseFolder, base))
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

void WriteRecord(const RegistryRecord& record, const std::string& windowsFolder, uint32_t view) {
  auto& registry = platform::Registry();
  const std::string value = windowsFolder + record.FileName;
  platform::HKEY key = 0;
  int32_t result = registry.CreateKey(record.Root, record.Key, platform::kKeyWrite | view, key);
  if (result == 0) {
    result = registry.SetValue(key, record.Name, platform::kRegSz, value + '\0');
    registry.CloseKey(key);
  }
  if (result != 0)
    throw platform::Exception(std::string("cannot write the registry value ") + record.Key + "\\" + record.Name +
                              " (Windows error " + std::to_string(result) + ")");
}

void Install(const SampleApplication& sample, const fs::path& builtSamples) {
  const fs::path built = builtSamples / (sample.Is64Bit ? "amd64" : "") / sample.Program;
  if (!fs::is_directory(built))
    throw platform::Exception("the sample program " + built.string() +
                              " is not built; build with -DQBCD_BUILD_WIN32_PROGRAMS=ON (needs i686-w64-mingw32 and "
                              "x86_64-w64-mingw32)");
  const std::string folder = InstallationFolder(sample);
  CopyInstallation(built, folder);
  for (const auto& record : sample.Records) WriteRecord(record, folder, View(sample));
  std::printf("%s%s: %s\n", sample.Program, sample.Is64Bit ? " (64-bit)" : "", platform::Utf8FromAnsi(folder).c_str());
}

}  // namespace

int RunApps(const Arguments& arguments) {
  cli::TOptionReader reader(arguments);
  if (reader.Next()) return UsageError(reader.Refusal("qbcd-machine apps --help") + "; apps takes no arguments");
  const fs::path builtSamples = BuiltSamplesFolder();
  const bool machineIs64Bit = platform::Machine::Current().Bits() == 64;
  for (const auto& sample : SampleApplications())
    if (!sample.Is64Bit || machineIs64Bit) Install(sample, builtSamples);
  return 0;
}

}  // namespace qbcd_machine
