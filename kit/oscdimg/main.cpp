// The ISO maker of the kit on this platform: writes an ISO 9660 image of a folder with no-emulation
// El Torito boot images for BIOS and UEFI through the xorriso program (run, not linked, so its
// licence stays with it).
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "base/text_rules.h"
#include "creator/kit/reproducible.h"
#include "kit/tool/child_program.h"
#include "kit/tool/temporary_folder.h"
#include "kit/tool/tool.h"

namespace {

namespace fs = std::filesystem;

const kit_tool::ToolInfo kOscdImg{
    "oscdimg",
    "  oscdimg [-n] -bBOOTSECTORFILE SOURCEFOLDER ISOFILE\n"
    "  oscdimg [-n] -bootdata:N#ENTRY[#ENTRY] SOURCEFOLDER ISOFILE\n"
    "    N is 1 or 2; an ENTRY is pPLATFORM,e,bBOOTFILE with PLATFORM 0 (BIOS) or EF (UEFI)"};

const std::string kBootDataOption = "-bootdata";
constexpr uintmax_t kSectorSize = 512;
constexpr uintmax_t kMaxLoadSectors = 0xFFFF;

struct BootPlatform {
  unsigned Id;  // in the boot catalog
  const char* Noun;
  // The boot file sits at this name in the image, hidden from both directory trees: xorriso's boot
  // options take a path inside the image.
  const char* NameInImage;
  const char* XorrisoOption;
};

const BootPlatform kPlatforms[] = {{0x00, "boot sector file", "etfsboot.com", "-b"},
                                   {0xEF, "UEFI boot image", "efisys.bin", "-e"}};
const BootPlatform& kBios = kPlatforms[0];

struct BootEntry {
  const BootPlatform* Platform;
  std::string Path;  // as the command line names it
};

struct Request {
  std::vector<BootEntry> BootEntries;  // in the order the boot catalog lists them
  std::string SourcePath, IsoPath;
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

const BootPlatform* PlatformOf(const std::string& hexId) {
  unsigned id = 0;
  const char* end = hexId.data() + hexId.size();
  const auto [stop, error] = std::from_chars(hexId.data(), end, id, 16);
  if (error != std::errc() || stop != end) return nullptr;
  for (const BootPlatform& platform : kPlatforms)
    if (platform.Id == id) return &platform;
  return nullptr;
}

char OptionLetter(const std::string& option) {
  return option.empty() ? '\0' : text_rules::LowerAscii(option[0]);
}

// ENTRY is comma-separated options, each given once: p<hex platform id>, e (no emulation), b<file>.
// Splitting at every comma lets a repeated option show, so a boot file's name cannot hold one.
BootEntry ParseBootEntry(const std::string& text, size_t number) {
  const auto reject = [&](const std::string& problem) {
    throw kit_tool::UnsupportedArguments("-bootdata entry " + std::to_string(number) + " '" + text + "': " + problem);
  };
  BootEntry entry{nullptr, ""};
  std::string given;
  for (const std::string& option : Split(text, ',')) {
    const char letter = OptionLetter(option);
    switch (letter) {
      case 'p':
        if ((entry.Platform = PlatformOf(option.substr(1))) == nullptr)
          reject("unknown platform id '" + option.substr(1) + "' (0 is BIOS, EF is UEFI)");
        break;
      case 'b':
        entry.Path = option.substr(1);
        break;
      case 'e':
        if (option.size() == 1) break;
        [[fallthrough]];
      default:
        reject("unknown option '" + option + "'");
    }
    if (given.find(letter) != std::string::npos) reject("the option '" + std::string(1, letter) + "' is given twice");
    given += letter;
  }
  if (entry.Platform == nullptr) reject("no platform id (p0 for BIOS, pEF for UEFI)");
  if (given.find('e') == std::string::npos) reject("no 'e': only no-emulation boot images are supported");
  if (entry.Path.empty()) reject("no boot file (bFILE)");
  return entry;
}

// "-bootdata:N#ENTRY#ENTRY"
std::vector<BootEntry> ParseBootData(const std::string& argument) {
  const std::vector<std::string> parts = Split(argument.substr(kBootDataOption.size()), '#');
  const std::string option = "'" + kBootDataOption + parts[0] + "'";
  if (parts[0] != ":1" && parts[0] != ":2")
    throw kit_tool::UnsupportedArguments(option + ": the number of boot entries must be 1 or 2");
  const size_t count = static_cast<size_t>(parts[0][1] - '0');
  if (parts.size() - 1 != count)
    throw kit_tool::UnsupportedArguments(option + ": the count does not match the number of entries given (" +
                                         std::to_string(parts.size() - 1) + ")");
  std::vector<BootEntry> entries;
  for (size_t number = 1; number <= count; ++number) entries.push_back(ParseBootEntry(parts[number], number));
  if (count == 2 && entries[0].Platform == entries[1].Platform)
    throw kit_tool::UnsupportedArguments(option + ": both boot entries are for the same platform");
  return entries;
}

bool IsBootDataOption(const std::string& argument) {
  return text_rules::SameTextAscii(argument.substr(0, kBootDataOption.size()), kBootDataOption);
}

// One boot option, either form: the single -b form is a one-entry BIOS list.
std::vector<BootEntry> BootEntriesOf(const std::vector<std::string>& bootOptions) {
  if (bootOptions.empty())
    throw kit_tool::UnsupportedArguments("a boot sector file is needed: -bFILE or -bootdata:N#ENTRY...");
  const bool bootData = IsBootDataOption(bootOptions[0]);
  if (std::any_of(bootOptions.begin(), bootOptions.end(),
                  [&](const std::string& option) { return IsBootDataOption(option) != bootData; }))
    throw kit_tool::UnsupportedArguments("-b and -bootdata cannot be used together");
  if (bootOptions.size() > 1)
    throw kit_tool::UnsupportedArguments("the boot images are given twice: '" + bootOptions[0] + "' and '" +
                                         bootOptions[1] + "'");
  if (bootData) return ParseBootData(bootOptions[0]);
  return {{&kBios, bootOptions[0].substr(2)}};
}

Request ParseArguments(const kit_tool::Arguments& arguments) {
  Request request;
  std::vector<std::string> bootOptions, positional;
  for (const auto& argument : arguments) {
    if (text_rules::SameTextAscii(argument, "-n"))
      continue;  // long names are always written
    else if (argument.size() > 2 && text_rules::SameTextAscii(argument.substr(0, 2), "-b"))
      bootOptions.push_back(argument);
    else if (argument.starts_with("-") || positional.size() == 2)
      kit_tool::RejectArguments(arguments);
    else
      positional.push_back(argument);
  }
  if (positional.size() != 2) kit_tool::RejectArguments(arguments);
  request.BootEntries = BootEntriesOf(bootOptions);
  request.SourcePath = positional[0];
  request.IsoPath = positional[1];
  return request;
}

// A boot entry's file on this machine.
struct BootImage {
  const BootPlatform* Platform;
  std::string File;
  // 512-byte sectors the firmware loads: the whole file. xorriso would count a UEFI image by itself,
  // in 2048-byte blocks; giving every entry its exact count keeps one rule and one limit for both.
  std::string LoadSectors;
};

BootImage FindBootImage(const BootEntry& entry) {
  const std::string file = kit_tool::NativePath(entry.Path);
  const std::string named = std::string("the ") + entry.Platform->Noun + " '" + entry.Path + "'";
  std::error_code error;
  if (!fs::is_regular_file(file, error)) throw kit_tool::Failure(named + " does not exist");
  const uintmax_t sectors = (fs::file_size(file) + kSectorSize - 1) / kSectorSize;
  if (sectors == 0 || sectors > kMaxLoadSectors)
    throw kit_tool::Failure(named + " must hold between 1 and 65535 sectors of 512 bytes");
  return {entry.Platform, file, std::to_string(sectors)};
}

std::string VolumeLabel(const std::string& isoFile) {
  std::string label = fs::path(isoFile).stem().string().substr(0, 32);
  label = text_rules::UpperAscii(label);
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

void Append(std::vector<std::string>& list, std::initializer_list<std::string> items) {
  list.insert(list.end(), items);
}

// Every entry after the first opens a further section of the boot catalog.
std::vector<std::string> BootOptions(const std::vector<BootImage>& images) {
  std::vector<std::string> options;
  for (const BootImage& image : images) {
    if (!options.empty()) options.push_back("-eltorito-alt-boot");
    Append(options, {image.Platform->XorrisoOption, image.Platform->NameInImage, "-no-emul-boot", "-boot-load-size",
                     image.LoadSectors});
  }
  for (const BootImage& image : images)
    Append(options, {"-hide", image.Platform->NameInImage, "-hide-joliet", image.Platform->NameInImage});
  options.push_back("--boot-catalog-hide");
  return options;
}

// xorriso lays the files' data out in the order of their source files' inode numbers, which differ
// from one staged tree to the next: a reproducible ISO has them in the order of their paths, the
// boot images first (a higher weight comes first).
void WriteSortWeights(const fs::path& list, const std::string& sourceFolder, const std::vector<BootImage>& images) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(sourceFolder))
    if (entry.is_regular_file()) files.push_back("/" + fs::relative(entry.path(), sourceFolder).generic_string());
  std::sort(files.begin(), files.end());
  std::vector<std::string> paths;
  for (const BootImage& image : images) paths.push_back("/" + std::string(image.Platform->NameInImage));
  paths.insert(paths.end(), files.begin(), files.end());
  std::ofstream out(list);
  for (size_t i = 0; i < paths.size(); ++i) out << paths.size() - i << ' ' << paths[i] << '\n';
  if (!out.flush()) throw kit_tool::Failure("cannot write " + list.string());
}

// Without SOURCE_DATE_EPOCH none. xorriso takes its volume dates from the variable by itself, but
// each file's dates from the file: the staged tree was written just now.
// Scratch receives the folder of the sort weights, which must outlive the xorriso run.
std::vector<std::string> ReproducibleOptions(std::optional<kit_tool::TemporaryFolder>& scratch,
                                             const std::string& isoFile, const std::string& sourceFolder,
                                             const std::vector<BootImage>& images) {
  const std::optional<int64_t> epoch = reproducible::SourceDateEpoch();
  if (!epoch) return {};
  scratch.emplace(fs::path(isoFile).parent_path(), "oscdimg-");
  const fs::path weights = scratch->Path() / "sort-weights.txt";
  WriteSortWeights(weights, sourceFolder, images);
  std::string stamp = reproducible::BuildIdOf(*epoch);
  stamp.erase(stamp.find('-'), 1);
  return {"--set_all_file_dates",
          "=" + std::to_string(*epoch),
          "--modification-date=" + stamp + "00",
          "-preparer",
          "QuarnyBootCD",
          "--sort-weight-list",
          weights.string()};
}

std::vector<std::string> XorrisoCommand(const std::vector<BootImage>& images, const std::string& sourceFolder,
                                        const std::string& outputFile, const std::string& isoFile,
                                        const std::vector<std::string>& reproducibleOptions) {
  // xorriso looks whether the writing is done only when it reports progress: once a second by
  // default, at most every tenth of a second however short the interval asked for. A tenth of a
  // second or less is still lost on every CD and no option removes it (-pacifier, -abort_on, its own
  // -commit instead of -as mkisofs: every way of writing goes through the same loop). Its first
  // look also waits a fixed tenth while the writing thread it has just started is "spawning", which
  // it nearly always still is. Both waits overlap the writing, so they add little to a large CD;
  // the sample kit's CD, written in a few milliseconds, waits about a tenth of a second for them.
  std::vector<std::string> command{"xorriso", "-pacifier", "interval=0.1", "-as", "mkisofs", "-o", outputFile};
  Append(command,
         {"-iso-level", "3", "-N", "-d", "-relaxed-filenames", "-J", "-joliet-long", "-V", VolumeLabel(isoFile)});
  const std::vector<std::string> bootOptions = BootOptions(images);
  command.insert(command.end(), bootOptions.begin(), bootOptions.end());
  command.insert(command.end(), reproducibleOptions.begin(), reproducibleOptions.end());
  Append(command, {"-graft-points", "/=" + GraftPath(sourceFolder)});
  for (const BootImage& image : images)
    command.push_back("/" + std::string(image.Platform->NameInImage) + "=" + GraftPath(image.File));
  return command;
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
  int exitCode = kit_tool::RunProgram(command, [&](const std::string& line) {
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
  const std::string sourceFolder = kit_tool::NativePath(request.SourcePath);
  const std::string isoFile = kit_tool::NativePath(request.IsoPath);
  const IsoOutput output(isoFile);
  std::vector<BootImage> images;
  for (const BootEntry& entry : request.BootEntries) images.push_back(FindBootImage(entry));
  std::error_code error;
  if (!fs::is_directory(sourceFolder, error))
    throw kit_tool::Failure("the source folder '" + request.SourcePath + "' does not exist");
  if (!fs::is_directory(fs::path(isoFile).parent_path(), error))
    throw kit_tool::Failure("the folder of the ISO file '" + request.IsoPath + "' does not exist");
  std::optional<kit_tool::TemporaryFolder> scratch;
  WriteIso(XorrisoCommand(images, sourceFolder, output.Path(), isoFile,
                          ReproducibleOptions(scratch, isoFile, sourceFolder, images)),
           request.IsoPath);
  output.Complete(request.IsoPath);
  std::printf("Wrote %s\n", request.IsoPath.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  return kit_tool::RunMain(kOscdImg, argc, argv, Run);
}
