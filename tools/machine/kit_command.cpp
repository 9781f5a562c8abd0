// The command that installs a kit on a machine: the kit's tools as this platform's stand-ins, under
// the names the kit locator looks for, and the sample kit's Windows PE files.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "kit/sample/sample_kit.h"
#include "platform/posix/machine.h"
#include "tools/machine/commands.h"

namespace qbcd_machine {
namespace {

namespace fs = std::filesystem;

struct StandIn {
  const char* Program;  // built beside qbcd-machine
  const char* Folder;   // below the kit folder
  const char* Tool;     // the kit's name for it
};

const StandIn kStandIns[] = {{"qbcd-imagex", "Tools\\x86\\", "imagex.exe"},
                             {"qbcd-peimg", "Tools\\PETools\\", "peimg.exe"},
                             {"qbcd-oscdimg", "Tools\\PETools\\", "oscdimg.exe"}};
const char* const kSampleFolder = "Tools\\PETools\\x86";
const char* const kDefaultKit = "C:\\Program Files\\Windows AIK\\";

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

void InstallStandIn(const StandIn& standIn, const std::string& kit) {
  const fs::path program = ProgramFolder() / standIn.Program;
  if (!fs::is_regular_file(program))
    throw std::runtime_error("the kit program " + program.string() + " is missing; build it with qbcd-machine");
  const fs::path target = NativeFolder(kit + standIn.Folder) / standIn.Tool;
  fs::copy_file(program, target, fs::copy_options::overwrite_existing);
  std::printf("%s%s%s\n", kit.c_str(), standIn.Folder, standIn.Tool);
}

uint64_t Megabytes(const std::string& text) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument("--image-size takes a number of megabytes, not '" + text + "'");
  return std::stoull(text) << 20;
}

}  // namespace

int RunKit(const Arguments& arguments) {
  std::string kit;
  sample_kit::SampleKitOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--image-size" && i + 1 < arguments.size()) {
      try {
        options.ImageBytes = Megabytes(arguments[++i]);
      } catch (const std::invalid_argument& error) {
        return UsageError(error.what());
      }
    } else if (arguments[i].rfind("--", 0) == 0) {
      return UsageError("kit: unknown option '" + arguments[i] + "'");
    } else if (kit.empty()) {
      kit = arguments[i];
    } else {
      return UsageError("kit takes one kit folder");
    }
  }
  if (kit.empty()) kit = kDefaultKit;
  if (kit.back() != '\\') kit += '\\';
  for (const auto& standIn : kStandIns) InstallStandIn(standIn, kit);
  sample_kit::WriteSampleKit(NativeFolder(kit + kSampleFolder).string(), options);
  std::printf("%s%s\\winpe.wim\n", kit.c_str(), kSampleFolder);
  return 0;
}

}  // namespace qbcd_machine
