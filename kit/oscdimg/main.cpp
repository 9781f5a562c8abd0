// The ISO maker of the kit on this platform: writes an ISO 9660 image of a folder with a
// no-emulation El Torito boot sector through the xorriso program (run, not linked, so its licence
// stays with it).
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "kit/oscdimg/child_program.h"
#include "kit/tool/tool.h"

namespace {

namespace fs = std::filesystem;

const kit_tool::ToolInfo kOscdImg{"oscdimg", "  oscdimg [-n] -bBOOTSECTORFILE SOURCEFOLDER ISOFILE"};

// The boot image sits at this name in the image, hidden from both directory trees.
const std::string kBootName = "etfsboot.com";
constexpr uintmax_t kSectorSize = 512;
constexpr uintmax_t kMaxLoadSectors = 0xFFFF;

struct Request {
  std::string BootPath, SourcePath, IsoPath;
};

Request ParseArguments(const kit_tool::Arguments& arguments) {
  Request request;
  std::vector<std::string> positional;
  for (const auto& argument : arguments) {
    if (kit_tool::SameOption(argument, "-n"))
      continue;  // long names are always written
    else if (argument.size() > 2 && kit_tool::SameOption(argument.substr(0, 2), "-b"))
      request.BootPath = argument.substr(2);
    else if (argument.starts_with("-") || positional.size() == 2)
      kit_tool::RejectArguments(arguments);
    else
      positional.push_back(argument);
  }
  if (positional.size() != 2) kit_tool::RejectArguments(arguments);
  if (request.BootPath.empty()) throw kit_tool::UnsupportedArguments("a boot sector file is needed: -bFILE");
  request.SourcePath = positional[0];
  request.IsoPath = positional[1];
  return request;
}

// 512-byte sectors the BIOS loads: the whole boot file.
std::string LoadSectors(const std::string& bootFile, const std::string& bootPath) {
  std::error_code error;
  if (!fs::is_regular_file(bootFile, error))
    throw kit_tool::Failure("the boot sector file '" + bootPath + "' does not exist");
  const uintmax_t sectors = (fs::file_size(bootFile) + kSectorSize - 1) / kSectorSize;
  if (sectors == 0 || sectors > kMaxLoadSectors)
    throw kit_tool::Failure("the boot sector file '" + bootPath +
                            "' must hold between 1 and 65535 sectors of 512 bytes");
  return std::to_string(sectors);
}

std::string VolumeLabel(const std::string& isoFile) {
  std::string label = fs::path(isoFile).stem().string().substr(0, 32);
  for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return label.empty() ? "CDROM" : label;
}

// A graft point's paths treat "=" and "\" as special.
std::string GraftPath(const std::string& path) {
  std::string escaped;
  for (char c : path) {
    if (c == '=' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::vector<std::string> XorrisoCommand(const std::string& bootFile, const std::string& sourceFolder,
                                        const std::string& outputFile, const std::string& isoFile,
                                        const std::string& loadSectors) {
  return {"xorriso",
          "-as",
          "mkisofs",
          "-o",
          outputFile,
          "-iso-level",
          "3",
          "-N",
          "-d",
          "-relaxed-filenames",
          "-J",
          "-joliet-long",
          "-V",
          VolumeLabel(isoFile),
          "-b",
          kBootName,
          "-no-emul-boot",
          "-boot-load-size",
          loadSectors,
          "-hide",
          kBootName,
          "-hide-joliet",
          kBootName,
          "--boot-catalog-hide",
          "-graft-points",
          "/=" + GraftPath(sourceFolder),
          "/" + kBootName + "=" + GraftPath(bootFile)};
}

// The ISO being made. A run that fails leaves no ISO at all: the one an earlier run made goes at
// the start, and the writer fills a file beside the ISO that takes the ISO's name only once complete
// and is removed otherwise (a killed run's leftover goes at the next start).
class IsoOutput {
 public:
  explicit IsoOutput(const std::string& isoFile) : isoFile_(isoFile), path_(isoFile + ".partial") {
    std::error_code error;
    if (fs::is_regular_file(isoFile_, error)) fs::remove(isoFile_, error);
    Remove();
  }
  ~IsoOutput() { Remove(); }
  IsoOutput(const IsoOutput&) = delete;
  IsoOutput& operator=(const IsoOutput&) = delete;

  // Where the writer writes.
  const std::string& Path() const { return path_; }
  void Complete(const std::string& isoPath) const {
    std::error_code error;
    fs::rename(path_, isoFile_, error);
    if (error) throw kit_tool::Failure("cannot give the ISO file its name '" + isoPath + "': " + error.message());
  }

 private:
  void Remove() const {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }

  std::string isoFile_, path_;
};

// Keeps the writer's chatter for a failure report and shows its "NN.NN% done" lines as progress.
void WriteIso(const std::vector<std::string>& command, const std::string& isoPath) {
  kit_tool::Progress progress("Writing ISO image");
  std::string transcript;
  int exitCode = oscdimg::RunProgram(command, [&](const std::string& line) {
    transcript += line + "\n";
    if (size_t done = line.find("% done"); done != std::string::npos) {
      size_t start = line.find_last_of(' ', done);
      progress.Report(static_cast<uint64_t>(std::atof(line.c_str() + start + 1)), 100);
    }
  });
  if (exitCode != 0) {
    std::fputs(transcript.c_str(), stderr);
    throw kit_tool::Failure("xorriso could not write '" + isoPath + "' (exit code " + std::to_string(exitCode) + ")");
  }
  progress.Finish();
}

void Run(const kit_tool::Arguments& arguments) {
  const Request request = ParseArguments(arguments);
  const std::string bootFile = kit_tool::NativePath(request.BootPath);
  const std::string sourceFolder = kit_tool::NativePath(request.SourcePath);
  const std::string isoFile = kit_tool::NativePath(request.IsoPath);
  const IsoOutput output(isoFile);
  const std::string loadSectors = LoadSectors(bootFile, request.BootPath);
  std::error_code error;
  if (!fs::is_directory(sourceFolder, error))
    throw kit_tool::Failure("the source folder '" + request.SourcePath + "' does not exist");
  if (!fs::is_directory(fs::path(isoFile).parent_path(), error))
    throw kit_tool::Failure("the folder of the ISO file '" + request.IsoPath + "' does not exist");
  WriteIso(XorrisoCommand(bootFile, sourceFolder, output.Path(), isoFile, loadSectors), request.IsoPath);
  output.Complete(request.IsoPath);
  std::printf("Wrote %s\n", request.IsoPath.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  return kit_tool::RunMain(kOscdImg, argc, argv, Run);
}
