// The commands that create a machine and translate paths on it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "base/ansi_text.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "shared/cli/option_reader.h"
#include "tools/machine/commands.h"

namespace qbcd_machine {
namespace {

// The sample kit and the sample applications on the new machine, as `kit` and `apps` would put them.
int InstallSamples(const std::string& folder) {
  setenv("QBCD_MACHINE", folder.c_str(), 1);
  platform::ResetServices();
  if (int result = RunKit({})) return result;
  return RunApps({});
}

// Making a machine writes its registry hives anew: over a machine that is there, that would lose
// what was installed on it. A folder holding anything else is welcome.
void RefuseExistingMachine(const std::string& folder) {
  namespace fs = std::filesystem;
  for (const char* part : {"machine.ini", "drive_c"}) {
    if (fs::exists(fs::symlink_status(fs::path(folder) / part)))
      throw std::runtime_error(folder +
                               " already holds a machine, which was left as it was. To make a new machine, give a "
                               "folder that holds none: qbcd-machine init NEWDIR.");
  }
}

}  // namespace

int RunInit(const Arguments& arguments) {
  std::string folder, user = "User";
  int bits = 64;
  bool sample = false;
  cli::TOptionReader reader(arguments);
  while (reader.Next()) {
    if (reader.Is("--bits")) {
      const std::string value = reader.Value("32 or 64");
      if (value != "32" && value != "64") return UsageError("--bits takes 32 or 64, not '" + value + "'");
      bits = std::stoi(value);
    } else if (reader.Is("--user")) {
      user = reader.Value("a user name");
      if (user.find_first_of("\\/:*?\"<>|") != std::string::npos) return UsageError("--user needs a plain user name");
    } else if (reader.IsFlag("--sample")) {
      sample = true;
    } else if (reader.IsOption()) {
      return UsageError(reader.Refusal("qbcd-machine init --help"));
    } else if (folder.empty()) {
      folder = reader.Current();
    } else {
      return UsageError(reader.Refusal("qbcd-machine init --help") + "; init takes one folder");
    }
  }
  if (folder.empty()) return UsageError("init needs a folder: qbcd-machine init DIR");
  RefuseExistingMachine(folder);
  platform::CreateMachine(folder, bits, user);
  const std::string created = std::filesystem::absolute(folder).lexically_normal().string();
  if (sample) {
    if (int result = InstallSamples(created)) return result;
  }
  std::printf("%s\n", created.c_str());
  return 0;
}

int RunPath(const Arguments& arguments) {
  if (arguments.size() != 1) return UsageError("path needs one Windows path: qbcd-machine path 'C:\\Windows'");
  // The console speaks UTF-8; the machine resolves Windows text.
  const std::string windowsPath = platform::AnsiFromUtf8(arguments[0]).value_or(arguments[0]);
  std::string native;
  if (int32_t error = platform::Machine::Current().ToNative(windowsPath, native)) {
    std::fprintf(stderr, "qbcd-machine path: cannot resolve '%s' (Windows error %d)\n", arguments[0].c_str(), error);
    return 1;
  }
  std::printf("%s\n", native.c_str());
  return 0;
}

}  // namespace qbcd_machine
