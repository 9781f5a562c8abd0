// The USB stick image: the creator's image maker, a program beside the creator's own, writes the
// ISO tree onto a disk image that boots BIOS and UEFI machines. The maker does what needs the
// operating system's programs; the build only tells it the tree, the UEFI boot manager and where.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "creator/kit/automated_installation_kit.h"
#include "creator/kit/build_output.h"
#include "platform/processes.h"

namespace qbcd {
namespace {

constexpr const char* kMakerName = "qbcd-usbimage";

class TUsbImageOutput : public IBuildOutput {
 public:
  explicit TUsbImageOutput(std::string MakerFolder) : maker_(std::move(MakerFolder) + kMakerName) {}
  std::string Name() const override { return "USB stick image"; }
  std::string Path(const TAutomatedInstallationKit& Kit) const override {
    const std::string iso = Kit.ISOPath();
    return iso.substr(0, iso.rfind('.')) + ".img";
  }
  bool Write(TAutomatedInstallationKit& Kit) const override {
    Kit.Log("Creating USB stick image file...");
    std::vector<std::string> said;
    const std::string work = WorkFolder(Kit);
    const TToolRun run = RunProcess(work, CommandLine(Kit), Kit.ToolTimeoutMs, [&](const std::string& line) {
      if (line.find('%') != std::string::npos) return Kit.Log(line);
      said.push_back(line);
    });
    if (!run.Started)
      return Kit.Fail("The USB stick image maker " + maker_ + " could not be started; it belongs in the folder of " +
                      "the creator's program (build it with the target " + kMakerName +
                      "), so no USB stick image was made.");
    if (run.TimedOut)
      return Kit.Fail("The USB stick image maker was ended at its time-out, so no USB stick image was made.");
    if (run.ExitCode == 0) return true;
    for (const std::string& line : said) Kit.Log(line);
    return Kit.Fail("The USB stick image maker failed (exit code " + std::to_string(run.ExitCode) +
                    "), so no USB stick image was made.");
  }

 private:
  static std::string WorkFolder(const TAutomatedInstallationKit& Kit) {
    const std::string iso = Kit.ISOPath();
    return iso.substr(0, iso.rfind('\\') + 1);
  }
  // The UEFI boot manager of the CD's boot files: the image's own for the 2023 certificate, else
  // the one the CD's UEFI boot image holds. An x86 stick boots through BIOS only, as its CD does.
  static std::string EfiOption(const TAutomatedInstallationKit& Kit) {
    if (Kit.Architecture != TAIKArchitecture::archAMD64) return "";
    if (Kit.BootFiles == TBootFiles::bf2023)
      return " " + platform::QuoteArgument("-efi:" + WorkFolder(Kit) + WorkBootManager2023);
    if (Kit.BootsUefi()) return " " + platform::QuoteArgument("-efiimage:" + WorkFolder(Kit) + "efisys.bin");
    return "";
  }
  std::string CommandLine(const TAutomatedInstallationKit& Kit) const {
    return platform::QuoteArgument(maker_) + EfiOption(Kit) + " " + platform::QuoteArgument(WorkFolder(Kit) + "ISO") +
           " " + platform::QuoteArgument(Path(Kit));
  }

  std::string maker_;
};

}  // namespace

std::unique_ptr<IBuildOutput> UsbImageOutput(const std::string& MakerFolder) {
  return std::make_unique<TUsbImageOutput>(MakerFolder);
}

}  // namespace qbcd
