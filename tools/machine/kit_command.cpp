// The command that installs a kit on a machine: the kit's tools as this platform's stand-ins, under
// the names the kit locator looks for, and the kit's Windows PE files: the sample kit's in their x86
// and amd64 flavours (or the one --arch names), or real ones from an installation medium or a kit's
// Windows PE folder (--from). The kit is of the first kind the creator knows (the Windows AIK), or of
// the kind --kind names, in that kind's layout and with the registry value that finds it.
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
#include "creator/kit/kit_kind.h"
#include "creator/registry/registry_helpers.h"
#include "kit/import/kit_import.h"
#include "kit/sample/sample_kit.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "platform/program_folders.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "shared/cli/option_reader.h"
#include "tools/machine/commands.h"

namespace qbcd_machine {
namespace {

namespace fs = std::filesystem;

// Where kit --from puts the Windows PE of an installation medium: the first kind's layout.
const char* const kPeToolsFolder = "Tools\\PETools\\";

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

// Each tool's stand-in is a helper program "qbcd-" and the tool's name without ".exe": beside qbcd-machine in
// a build tree, in libexec when installed.
void InstallStandIn(const qbcd::TKitTool& tool, const std::string& target) {
  const fs::path program = platform::OwnCompanionFolder(platform::ECompanions::Helpers) /
                           ("qbcd-" + tool.Name.substr(0, tool.Name.rfind('.')));
  if (!fs::is_regular_file(program))
    throw std::runtime_error("the kit program " + program.string() + " is missing; build it with qbcd-machine");
  const auto cut = target.rfind('\\');
  const fs::path native = NativeFolder(target.substr(0, cut + 1)) / tool.Name;
  if (!SameBytes(program, native)) fs::copy_file(program, native, fs::copy_options::overwrite_existing);
  std::printf("%s\n", platform::Utf8FromAnsi(target).c_str());
}

// One set of tools serves every flavour: the tools are the machine's, whatever the CD's architecture.
void InstallStandIns(const qbcd::TKitKindDescription& kind, const std::string& kit) {
  std::vector<std::string> installed;
  for (const qbcd::TAIKArchitecture architecture : kind.StandInArchitectures) {
    for (const qbcd::TKitTool& tool : kind.Tools) {
      const std::string target = qbcd::WithArchitecture(kit + tool.Path, architecture);
      if (tool.Path.empty() || std::find(installed.begin(), installed.end(), target) != installed.end()) continue;
      InstallStandIn(tool, target);
      installed.push_back(target);
    }
  }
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
  const qbcd::TKitKindDescription* Kind = qbcd::KitKinds().front();
};

// "aik or current"
std::string KindNames() {
  std::string names;
  for (const auto* kind : qbcd::KitKinds()) names += (names.empty() ? "" : " or ") + std::string(kind->Name);
  return names;
}

const qbcd::TKitKindDescription* KindNamed(const std::string& text) {
  if (const auto* kind = qbcd::KitKindNamed(text)) return kind;
  throw cli::EUsage("--kind takes " + KindNames() + ", not '" + text + "'");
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
      parsed.Kind = KindNamed(reader.Value(KindNames()));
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
  if (!parsed.From.empty() && parsed.Kind != qbcd::KitKinds().front())
    throw cli::EUsage(std::string("--from fills the Windows AIK's layout; it does not go with --kind ") +
                      parsed.Kind->Name);
  if (parsed.Kit.empty()) parsed.Kit = parsed.Kind->InstallFolder();
  if (parsed.Kit.back() != '\\') parsed.Kit += '\\';
  return parsed;
}

// Each place is resolved on the machine, so that folders already there are found whatever their
// letter case.
void InstallSampleKit(KitArguments& parsed) {
  const std::string kit = parsed.Kit;
  const auto place = [&kit](const std::string& relativePath) {
    const std::string native = platform::NativePath(kit + relativePath);
    if (native.empty()) throw std::runtime_error("cannot resolve '" + kit + relativePath + "' on this machine");
    return native;
  };
  for (const auto& architecture : parsed.Architectures) {
    parsed.Options.Architecture = architecture;
    sample_kit::WriteSampleKitOfKind(*parsed.Kind, parsed.Options, place);
    const std::string image =
        qbcd::WithArchitecture(kit + parsed.Kind->ImagePath, *qbcd::ArchitectureNamed(architecture));
    std::printf("%s\n", platform::Utf8FromAnsi(image).c_str());
  }
}

// A kind found through a registry value gets it, in the 32-bit view as the kit's installer writes it.
void RegisterKit(const qbcd::TKitKindDescription& kind, const std::string& kit) {
  if (kind.RootKey.empty()) return;
  if (!RegWriteString(platform::kHkeyLocalMachine, kind.RootKey, kind.RootValue, kit, 32))
    throw std::runtime_error("cannot write the registry value " + kind.RootValue);
  std::printf("HKLM%s%s = %s\n", kind.RootKey.c_str(), kind.RootValue.c_str(), platform::Utf8FromAnsi(kit).c_str());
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
  InstallStandIns(*parsed.Kind, parsed.Kit);
  std::printf("%s%s%s\\winpe.wim\n", platform::Utf8FromAnsi(parsed.Kit).c_str(), kPeToolsFolder, architecture.c_str());
  NoteOtherArchitectures(parsed.Kit, architecture);
  return 0;
}

}  // namespace

int RunKit(const Arguments& arguments) {
  KitArguments parsed = ParseKitArguments(arguments);
  if (!parsed.From.empty()) return ImportKit(parsed);
  InstallStandIns(*parsed.Kind, parsed.Kit);
  InstallSampleKit(parsed);
  RegisterKit(*parsed.Kind, parsed.Kit);
  return 0;
}

}  // namespace qbcd_machine
