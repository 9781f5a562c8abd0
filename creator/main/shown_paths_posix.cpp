// How paths are shown on the simulated machine, where a Windows path alone does not tell the user
// where the file is.
#include "creator/main/startup.h"
#include "machine/machine.h"

namespace qbcd {

std::string ShownNativePath(const std::string& WindowsPath) {
  return platform::NativePath(WindowsPath);
}

std::string WindowsPathOfShown(const std::string& NativePath) {
  return platform::WindowsPathOf(NativePath);
}

const char* const MachineKitHint =
    "On this system, run 'qbcd-machine kit' for the sample kit, or 'qbcd-machine kit --from PATH' for a kit made of "
    "a Windows installation ISO file or DVD (see the user guide).";

const char* const MachineMediaHint = "On this system, run 'qbcd-machine kit --from %s' to make its Windows PE the kit.";

}  // namespace qbcd
