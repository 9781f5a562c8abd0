#include "kit/import/iso_medium.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "base/text_rules.h"
#include "kit/import/kit_import.h"
#include "kit/import/udf_medium.h"
#include "kit/tool/child_program.h"
#include "kit/tool/tool.h"

namespace kit_import {
namespace {

// What a kit takes from a medium, by the names a kit gives them; the disc may spell them otherwise.
const char* const kMediumEntries[] = {"/sources/boot.wim", "/bootmgr", "/bootmgr.efi", "/boot", "/efi"};
// The deepest of them, so that the listing stays short on a disc of thousands of files.
const char* const kListingDepth = "2";

struct XorrisoRun {
  int ExitCode = 0;
  std::vector<std::string> Lines;
};

XorrisoRun RunXorriso(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "xorriso");
  XorrisoRun run;
  run.ExitCode = kit_tool::RunProgram(arguments, [&](const std::string& line) { run.Lines.push_back(line); });
  return run;
}

// xorriso prints paths quoted as a shell would read them: 'it'"'"'s' is it's.
std::string Unquoted(const std::string& text) {
  std::string plain;
  char quote = 0;
  for (char c : text) {
    if (quote != 0 && c == quote) {
      quote = 0;
    } else if (quote == 0 && (c == '\'' || c == '"')) {
      quote = c;
    } else {
      plain += c;
    }
  }
  return plain;
}

// xorriso's own complaints: the lines its messages start with.
std::string ProblemLines(const XorrisoRun& run) {
  std::string problems;
  for (const auto& line : run.Lines) {
    if (line.find("FAILURE") != std::string::npos || line.find("SORRY") != std::string::npos ||
        line.find("WARNING") != std::string::npos)
      problems += (problems.empty() ? "" : "; ") + line;
  }
  return problems;
}

std::vector<std::string> ListTopOfDisc(const std::string& iso) {
  const XorrisoRun run = RunXorriso({"-indev", iso, "-find", "/", "-maxdepth", kListingDepth});
  if (run.ExitCode != 0) throw Refusal("xorriso cannot read " + iso + ": " + ProblemLines(run));
  for (const auto& line : run.Lines) {
    if (line.find("No ISO 9660 image") != std::string::npos)
      throw Refusal(iso + " is not an ISO image (xorriso: " + line + ")");
  }
  std::vector<std::string> paths;
  for (const auto& line : run.Lines) {
    if (!line.empty() && line.front() == '\'') paths.push_back(Unquoted(line));
  }
  return paths;
}

// Two paths on the disc that Windows would take for one are refused: which of them the kit got
// would be a matter of chance.
const std::string* FindWithoutCase(const std::vector<std::string>& paths, const std::string& wanted,
                                   const std::string& iso) {
  const std::string* found = nullptr;
  for (const auto& path : paths) {
    if (!text_rules::SameTextAscii(path, wanted)) continue;
    if (found != nullptr) throw CasePair(iso, *found, path);
    found = &path;
  }
  return found;
}

// The folders on the way to an entry are looked up too, so that a second spelling of one of them
// cannot hide.
void RefuseCasePairsOnTheWay(const std::vector<std::string>& paths, const std::string& entry, const std::string& iso) {
  for (size_t slash = entry.find('/', 1); slash != std::string::npos; slash = entry.find('/', slash + 1))
    FindWithoutCase(paths, entry.substr(0, slash), iso);
}

// The files of a UDF file system, written below a native folder.
class FolderTarget : public ExtractTarget {
 public:
  explicit FolderTarget(std::filesystem::path folder) : folder_(std::move(folder)) {}

  void AddFolder(const std::string& path) override {
    std::error_code error;
    std::filesystem::create_directory(folder_ / path, error);
    if (error) throw kit_tool::Failure("cannot create " + (folder_ / path).string() + ": " + error.message());
  }

  std::function<void(const char*, size_t)> AddFile(const std::string& path) override {
    const std::filesystem::path file = folder_ / path;
    out_ = std::ofstream(file, std::ios::binary | std::ios::trunc);
    if (!out_) throw kit_tool::Failure("cannot create " + file.string());
    return [this, file](const char* data, size_t size) {
      if (!out_.write(data, static_cast<std::streamsize>(size)).flush())
        throw kit_tool::Failure("cannot write " + file.string());
    };
  }

 private:
  std::filesystem::path folder_;
  std::ofstream out_;
};

// Answers whether the medium's UDF file system held the files; the ISO 9660 tree is read otherwise.
bool ExtractFromUdf(const std::string& iso, const std::string& destination, const ReportLine& report) {
  const std::unique_ptr<BlockSource> blocks = OpenBlockSource(iso);
  if (!HasUdfMarks(*blocks)) return false;
  FolderTarget target(destination);
  return ExtractUdfMediumFiles(*blocks, iso, target, report);
}

}  // namespace

void ExtractMediumFiles(const std::string& iso, const std::string& destination, const ReportLine& report) {
  if (ExtractFromUdf(iso, destination, report)) return;
  const std::vector<std::string> paths = ListTopOfDisc(iso);
  for (const char* entry : kMediumEntries) RefuseCasePairsOnTheWay(paths, entry, iso);
  if (FindWithoutCase(paths, kMediumEntries[0], iso) == nullptr)
    throw Refusal(iso +
                  " holds no sources/boot.wim, neither in a UDF file system nor in its ISO 9660 one: it is not a "
                  "Windows installation medium");
  std::filesystem::create_directories(destination + "/sources");
  std::vector<std::string> arguments = {"-osirrox", "on", "-indev", iso};
  for (const char* entry : kMediumEntries) {
    if (const std::string* found = FindWithoutCase(paths, entry, iso))
      arguments.insert(arguments.end(), {"-extract", *found, destination + entry});
  }
  const XorrisoRun run = RunXorriso(arguments);
  if (run.ExitCode != 0)
    throw kit_tool::Failure("xorriso could not copy the medium's files out of " + iso + ": " + ProblemLines(run));
}

}  // namespace kit_import
