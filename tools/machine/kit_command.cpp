// The command that installs a kit on a machine: the kit's tools as this platform's stand-ins, under
// the names the kit locator looks for, and the kit's Windows PE files: the sample kit's in their x86
// and amd64 flavours (or the one --arch names), or real ones from an installation medium or a kit's
// Windows PE folder (--from). The kit is the Windows AIK, or with --kind current the current
// deployment kit in its own layout, with the registry value that finds it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/ansi_text.h"
#include "kit/import/kit_import.h"
#include "kit/sample/sample_kit.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "shared/cli/option_reader.h"
#include "tools/machine/commands.h"

namespace qbcd_machine {
namespace {

namespace fs = std::filesystem;

struct StandIn {
  const char* Program;  // built beside qbcd-machine
  const char* Folder;   // below the kit folder
  const char* Tool;     // the kit's name for it
};

// One set of tools serves every flavour: the tools are the machine's, whatever the CD's architecture.
const StandIn kStandIns[] = {{"qbcd-imagex", "Tools\\x86\\", "imagex.exe"},
                             {"qbcd-peimg", "Tools\\PETools\\", "peimg.exe"},
                             {"qbcd-oscdimg", "Tools\\PETools\\", "oscdimg.exe"}};
const char* const kPeToolsFolder = "Tools\\PETools\\";
const char* const kDefaultKit = "C:\\Program Files\\Windows AIK\\";
// The current kit has its tools for every architecture it supports.
const StandIn kCurrentStandIns[] = {
    {"qbcd-dism", "Assessment and Deployment Kit\\Deployment Tools\\x86\\DISM\\", "dism.exe"},
    {"qbcd-oscdimg", "Assessment and Deployment Kit\\Deployment Tools\\x86\\Oscdimg\\", "oscdimg.exe"},
    {"qbcd-dism", "Assessment and Deployment Kit\\Deployment Tools\\amd64\\DISM\\", "dism.exe"},
    {"qbcd-oscdimg", "Assessment and Deployment Kit\\Deployment Tools\\amd64\\Oscdimg\\", "oscdimg.exe"}};
const char* const kCurrentImage =
    "Assessment and Deployment Kit\\Windows Preinstallation Environment\\%s\\en-us\\winpe.wim";
const char* const kKitsRootKey = "SOFTWARE\\Microsoft\\Windows Kits\\Installed Roots";

fs::path ProgramFolder() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

// The native form of a Windows path; folders that do not exist yet are created.
fs::path NativeFolder(const std::string& windowsPath) {
  const std::string native = platform::NativePath(windowsPath);
  if (native.empty()) throw std::runtime_error("cannot resolve '" + windowsPath + "' on this machine");
  fs::create_directories(native);
  return native;
}

std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A kit installed again keeps the programs it has: nothing is rewritten that need not be, so a disk
// that is full does not cost the kit its tools.
bool SameBytes(const fs::path& program, const fs::path& installed) {
  std::error_code error;
  return fs::file_size(installed, error) == fs::file_size(program) && FileBytes(installed) == FileBytes(program);
}

void InstallStandIn(const StandIn& standIn, const std::string& kit) {
  const fs::path program = ProgramFolder() / standIn.Program;
  if (!fs::is_regular_file(program))
    throw std::runtime_error("the kit program " + program.string() + " is missing; build it with qbcd-machine");
  const fs::path target = NativeFolder(kit + standIn.Folder) / standIn.Tool;
  if (!SameBytes(program, target)) fs::copy_file(program, target, fs::copy_options::overwrite_existing);
  std::printf("%s%s%s\n", platform::Utf8FromAnsi(kit).c_str(), standIn.Folder, standIn.Tool);
}

uint64_t Megabytes(const std::string& text) {
  if (text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
    throw cli::EUsage("--image-size takes a number of megabytes, not '" + text + "'");
  return std::stoull(text) << 20;
}

// "x86 or amd64"
std::string ArchitectureNames() {
  std::string names;
  for (const auto& name : sample_kit::SampleArchitectures()) names += (names.empty() ? "" : " or ") + name;
  return names;
}

std::string Architecture(const std::string& text) {
  const auto& known = sample_kit::SampleArchitectures();
  if (std::find(known.begin(), known.end(), text) != known.end()) return text;
  throw cli::EUsage("--arch takes " + ArchitectureNames() + ", not '" + text + "'");
}

struct KitArguments {
  std::string Kit;  // with a trailing backslash
  std::vector<std::string> Architectures = sample_kit::SampleArchitectures();
  sample_kit::SampleKitOptions Options;
  std::string From;  // a native path; empty: the sample kit
  bool SampleOptionGiven = false;
  bool Current = false;  // --kind current
};

bool CurrentKind(const std::string& text) {
  if (text == "aik" || text == "current") return text == "current";
  throw cli::EUsage("--kind takes aik or current, not '" + text + "'");
}

// Where the current kit installs itself: the program files folder of 32-bit programs.
std::string DefaultCurrentKit() {
  std::string programFiles;
  if (!platform::Shell().SpecialFolder(platform::kCsidlProgramFiles, programFiles))
    throw std::runtime_error("the machine has no program files folder");
  if (!programFiles.empty() && programFiles.back() == '\\') programFiles.pop_back();
  return programFiles + "\\Windows Kits\\10\\";
}

KitArguments ParseKitArguments(const Arguments& arguments) {
  KitArguments parsed;
  cli::TOptionReader reader(arguments);
  while (reader.Next()) {
    parsed.SampleOptionGiven |= reader.Is("--image-size") || reader.Is("--arch");
    if (reader.Is("--image-size")) {
      parsed.Options.ImageBytes = Megabytes(reader.Value("a number of megabytes"));
    } else if (reader.Is("--arch")) {
      parsed.Architectures = {Architecture(reader.Value(ArchitectureNames()))};
    } else if (reader.Is("--kind")) {
      parsed.Current = CurrentKind(reader.Value("aik or current"));
    } else if (reader.Is("--from")) {
      parsed.From = reader.Value("a path");
    } else if (reader.IsOption()) {
      throw cli::EUsage(reader.Refusal("qbcd-machine kit --help"));
    } else if (parsed.Kit.empty()) {
      parsed.Kit = platform::AnsiFromUtf8(reader.Current()).value_or(reader.Current());
    } else {
      throw cli::EUsage(reader.Refusal("qbcd-machine kit --help") + "; kit takes one kit folder");
    }
  }
  if (!parsed.From.empty() && parsed.SampleOptionGiven)
    throw cli::EUsage(
        "--arch and --image-size are for the sample kit; with --from the architecture is the "
        "image's own");
  if (!parsed.From.empty() && parsed.Current)
    throw cli::EUsage("--from fills the Windows AIK's layout; it does not go with --kind current");
  if (parsed.Kit.empty()) parsed.Kit = parsed.Current ? DefaultCurrentKit() : kDefaultKit;
  if (parsed.Kit.back() != '\\') parsed.Kit += '\\';
  return parsed;
}

void InstallSampleKit(KitArguments& parsed) {
  for (const auto& architecture : parsed.Architectures) {
    const std::string folder = parsed.Kit + kPeToolsFolder + architecture;
    parsed.Options.Architecture = architecture;
    sample_kit::WriteSampleKit(NativeFolder(folder).string(), parsed.Options);
    std::printf("%s\\winpe.wim\n", folder.c_str());
  }
}

// The current kit is found through this value, read in the 32-bit view as the kit's installer writes it.
void RegisterCurrentKit(const std::string& kit) {
  auto& registry = platform::Registry();
  platform::HKEY key = 0;
  int32_t result = registry.CreateKey(platform::kHkeyLocalMachine, kKitsRootKey,
                                      platform::kKeyWrite | platform::kKeyWow64_32Key, key);
  if (result == 0) {
    result = registry.SetValue(key, "KitsRoot10", platform::kRegSz, kit + '\0');
    registry.CloseKey(key);
  }
  if (result != 0)
    throw std::runtime_error("cannot write the registry value KitsRoot10 (Windows error " + std::to_string(result) +
                             ")");
  std::printf("HKLM\\%s\\KitsRoot10 = %s\n", kKitsRootKey, platform::Utf8FromAnsi(kit).c_str());
}

void InstallSampleCurrentKit(KitArguments& parsed) {
  const fs::path root = NativeFolder(parsed.Kit);
  for (const auto& architecture : parsed.Architectures) {
    parsed.Options.Architecture = architecture;
    sample_kit::WriteSampleDeploymentKit(root.string(), parsed.Options);
    std::printf("%s", platform::Utf8FromAnsi(parsed.Kit).c_str());
    std::printf(kCurrentImage, architecture.c_str());
    std::printf("\n");
  }
  RegisterCurrentKit(parsed.Kit);
}

// The other architecture's folder stays as it was; the creator picks x86 first, so say how to
// build from the new one.
void NoteOtherArchitectures(const std::string& kit, const std::string& imported) {
  for (const auto& architecture : sample_kit::SampleArchitectures()) {
    const std::string other = platform::NativePath(kit + kPeToolsFolder + architecture + "\\winpe.wim");
    if (architecture == imported || other.empty() || !fs::exists(other)) continue;
    std::printf(
        "The kit also holds an %s Windows PE (%s%s%s, left as it was): choose %s on page 1 or run qbcd "
        "--arch %s.\n",
        architecture.c_str(), kit.c_str(), kPeToolsFolder, architecture.c_str(), imported.c_str(), imported.c_str());
  }
}

// The folders on the way to Folder that do not exist yet, the deepest first.
std::vector<fs::path> MissingFolders(const fs::path& folder) {
  std::vector<fs::path> missing;
  for (fs::path path = folder; !path.empty() && !fs::exists(fs::symlink_status(path)); path = path.parent_path()) {
    missing.push_back(path);
    if (path == path.parent_path()) break;
  }
  return missing;
}

void InstallStandIns(const std::string& kit) {
  for (const auto& standIn : kStandIns) InstallStandIn(standIn, kit);
}

// The tools come last: a machine whose import failed must not look as if it had a kit.
int ImportKit(const KitArguments& parsed) {
  const std::string peTools = platform::NativePath(parsed.Kit + kPeToolsFolder);
  if (peTools.empty()) throw std::runtime_error("cannot resolve '" + parsed.Kit + kPeToolsFolder + "' on this machine");
  const std::vector<fs::path> madeForTheImport = MissingFolders(peTools);
  std::string architecture;
  try {
    architecture = kit_import::ImportKit(parsed.From, peTools, [](const std::string& line) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    });
  } catch (const std::exception& error) {
    // Refused or failed, the new folder never took the old one's place; the folders made to hold
    // it go again (only while empty).
    std::error_code ignored;
    for (const auto& folder : madeForTheImport) fs::remove(folder, ignored);
    std::fprintf(stderr, "qbcd-machine kit: %s. The kit was left as it was.\n", error.what());
    return 1;
  }
  InstallStandIns(parsed.Kit);
  std::printf("%s%s%s\\winpe.wim\n", platform::Utf8FromAnsi(parsed.Kit).c_str(), kPeToolsFolder, architecture.c_str());
  NoteOtherArchitectures(parsed.Kit, architecture);
  return 0;
}

}  // namespace

int RunKit(const Arguments& arguments) {
  KitArguments parsed = ParseKitArguments(arguments);
  if (parsed.Current) {
    for (const auto& standIn : kCurrentStandIns) InstallStandIn(standIn, parsed.Kit);
    InstallSampleCurrentKit(parsed);
    return 0;
  }
  if (!parsed.From.empty()) return ImportKit(parsed);
  InstallStandIns(parsed.Kit);
  InstallSampleKit(parsed);
  return 0;
}

}  // namespace qbcd_machine
