// Copies of the build's outputs that qbcd's options ask for (--output for the ISO file): where each
// goes, checked before the build, and the copy after it. A copy never leaves a half-written file in
// its target's place, and never writes onto an output the build makes.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qbcd {

// A target refused before the build; the message names the option and the target.
class EOutputTargetRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TOutputCopy {
  std::string Option;  // "--output"
  std::string Output;  // the output's name, "ISO file"
  std::string Named;   // the target as the user gave it
  // The file it names, links followed; empty: the standard output qbcd started with.
  std::filesystem::path File;
  // A device or a pipe is written as it is; a file gets a complete copy or none.
  bool InPlace = false;
};

// The copy Option asks for to Target ("-": standard output); refused (EOutputTargetRefused) when it
// could not even begin: a folder, a missing folder, one that cannot take a file, a terminal.
TOutputCopy OutputCopyTo(const std::string& Option, const std::string& Output, const std::string& Target);
// One of the files the build writes: its name and native path.
struct TBuildFile {
  std::string Name;
  std::string Path;
};

// Refused when the copy's target is one of the files the build writes: writing an output onto
// itself would empty it before a byte was read.
void RefuseBuildFilesAsTarget(const TOutputCopy& Copy, const std::vector<TBuildFile>& BuildFiles);
// Copies Source (native) as Copy says; the reason when it failed.
std::optional<std::string> CopyOutput(const std::string& Source, const TOutputCopy& Copy);
// "standard output" or the target as the user gave it.
std::string TargetName(const TOutputCopy& Copy);

}  // namespace qbcd
