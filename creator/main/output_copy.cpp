#include "creator/main/output_copy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/standard_output.h"

namespace qbcd {
namespace {

namespace fs = std::filesystem;

// Nothing but the output's bytes may reach standard output: from here on everything else qbcd
// prints, the kit's tools included, goes to standard error.
TOutputCopy TakeOverStandardOutput(const std::string& Option, const std::string& Output) {
  if (platform::StandardOutputIsTerminal())
    throw EOutputTargetRefused(Option + " - writes the " + Output +
                               " to standard output, which is a terminal; redirect it to a file or a pipe");
  if (const auto failure = platform::KeepStandardOutputAside())
    throw EOutputTargetRefused("cannot keep standard output for the " + Output + ": " + *failure);
  return TOutputCopy{Option, Output, "-", {}, false};
}

// The file a write to Path would reach: links are followed as opening the file would follow them.
fs::path FollowedTarget(fs::path path) {
  std::error_code error;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++hops) {
    const fs::path next = fs::read_symlink(path, error);
    if (error) break;
    path = path.parent_path() / next;
  }
  return fs::weakly_canonical(path.parent_path(), error) / path.filename();
}

// An empty file beside Target, made only where nothing is, for the copy until it is complete; the
// rename that then replaces Target is atomic. Nothing, with the reason, when the folder refuses it.
std::optional<fs::path> CreatePartialFile(const fs::path& target, std::string& reason) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path partial =
        target.parent_path() / ("." + target.filename().string() + ".qbcd-" + std::to_string(attempt));
    if (std::FILE* file = std::fopen(partial.c_str(), "wx")) {
      std::fclose(file);
      return partial;
    }
    if (errno != EEXIST) break;
  }
  reason = std::strerror(errno);
  return std::nullopt;
}

// A half-written copy must not pass for the output, nor replace a file that was there: the copy
// goes to a file of its own beside the target and takes its place only when complete.
std::optional<std::string> CopyToFile(const std::string& source, const TOutputCopy& copy) {
  if (copy.InPlace) return platform::CopyToNativeFile(source, copy.File.string());
  std::string reason;
  const std::optional<fs::path> partial = CreatePartialFile(copy.File, reason);
  if (!partial) return reason;
  std::optional<std::string> failure = platform::CopyToNativeFile(source, partial->string());
  std::error_code error;
  if (!failure) fs::rename(*partial, copy.File, error);
  if (!failure && error) failure = error.message();
  if (failure) fs::remove(*partial, error);
  return failure;
}

}  // namespace

TOutputCopy OutputCopyTo(const std::string& Option, const std::string& Output, const std::string& Target) {
  if (Target == "-") return TakeOverStandardOutput(Option, Output);
  const fs::path file = FollowedTarget(fs::absolute(Target));
  const std::string named = Option + " " + Target;
  std::error_code error;
  if (fs::is_directory(file, error))
    throw EOutputTargetRefused(named + " is a folder; give the name of the " + Output + " to write");
  if (!fs::is_directory(file.parent_path(), error))
    throw EOutputTargetRefused("the folder of " + named + " does not exist");
  const fs::file_status status = fs::status(file, error);
  if (fs::exists(status) && !fs::is_regular_file(status)) return TOutputCopy{Option, Output, Target, file, true};
  std::string reason;
  const std::optional<fs::path> probe = CreatePartialFile(file, reason);
  if (!probe) throw EOutputTargetRefused(named + " cannot be written in its folder: " + reason);
  fs::remove(*probe, error);
  return TOutputCopy{Option, Output, Target, file, false};
}

void RefuseBuildFilesAsTarget(const TOutputCopy& Copy, const std::vector<TBuildFile>& BuildFiles) {
  if (Copy.File.empty()) return;
  for (const TBuildFile& built : BuildFiles) {
    std::error_code error;
    if (fs::equivalent(Copy.File, built.Path, error) || Copy.File == FollowedTarget(built.Path))
      throw EOutputTargetRefused(Copy.Option + " " + Copy.Named + " is the " + built.Name +
                                 " the build writes; give another file");
  }
}

std::optional<std::string> CopyOutput(const std::string& Source, const TOutputCopy& Copy) {
  return Copy.File.empty() ? platform::CopyToKeptOutput(Source) : CopyToFile(Source, Copy);
}

std::string TargetName(const TOutputCopy& Copy) {
  return Copy.File.empty() ? "standard output" : Copy.Named;
}

}  // namespace qbcd
