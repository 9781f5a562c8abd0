// The commands that create a machine and translate paths on it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/platform.h"
#include "platform/posix/machine.h"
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

}  // namespace

int RunInit(const Arguments& arguments) {
  std::string folder, user = "User";
  int bits = 64;
  bool sample = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == "--bits" && hasValue) {
      const std::string value = arguments[++i];
      if (value != "32" && value != "64") return UsageError("--bits takes 32 or 64, not '" + value + "'");
      bits = std::stoi(value);
    } else if (argument == "--user" && hasValue) {
      user = arguments[++i];
      if (user.empty() || user.find_first_of("\\/:*?\"<>|") != std::string::npos)
        return UsageError("--user needs a plain user name");
    } else if (argument == "--sample") {
      sample = true;
    } else if (argument.rfind("--", 0) == 0) {
      return UsageError("init: unknown option '" + argument + "'");
    } else if (folder.empty()) {
      folder = argument;
    } else {
      return UsageError("init takes one folder");
    }
  }
  if (folder.empty()) return UsageError("init needs a folder: qbcd-machine init DIR");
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
  std::string native;
  if (int32_t error = platform::Machine::Current().ToNative(arguments[0], native)) {
    std::fprintf(stderr, "qbcd-machine path: cannot resolve '%s' (Windows error %d)\n", arguments[0].c_str(), error);
    return 1;
  }
  std::printf("%s\n", native.c_str());
  return 0;
}

}  // namespace qbcd_machine
