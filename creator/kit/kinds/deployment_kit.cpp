// The current Windows Assessment and Deployment Kit: DISM and oscdimg for each architecture, the
// Windows PE add-on with one image and one media folder per architecture, found through the
// registry value its installer writes. It has nothing that prepares an image.
#include "creator/files/file_names.h"
#include "creator/kit/kinds/kinds.h"
#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace qbcd {
namespace {

const std::string kKitFolder = "Assessment and Deployment Kit";
const std::string kTools = kKitFolder + "\\Deployment Tools\\<$ARCHITECTURE>\\";
const std::string kPreinstallation = kKitFolder + "\\Windows Preinstallation Environment\\<$ARCHITECTURE>\\";
const std::string kImage = kPreinstallation + "en-us\\winpe.wim";
const std::string kMedia = kPreinstallation + "Media";
const std::string kDism = kTools + "DISM\\dism.exe";
const std::string kOscdimg = kTools + "Oscdimg\\";
const std::string kKitsRootKey = "\\SOFTWARE\\Microsoft\\Windows Kits\\Installed Roots\\";
const std::string kKitsRootValue = "KitsRoot10";

// Only a registered root that really holds the kit counts.
std::string LocateDeploymentKit() {
  std::string root;
  if (!RegReadString(platform::kHkeyLocalMachine, kKitsRootKey, kKitsRootValue, root, 32) || root.empty()) return "";
  root = IncludeTrailingBackslash(root);
  return platform::Files().DirectoryExists(root + kKitFolder) ? root : "";
}

// The installer puts it in the program files folder of 32-bit programs.
std::string InstallDeploymentKitFolder() {
  std::string programFiles;
  platform::Shell().SpecialFolder(platform::kCsidlProgramFiles, programFiles);
  return IncludeTrailingBackslash(programFiles) + "Windows Kits\\10\\";
}

}  // namespace

const TKitKindDescription DeploymentKitKind = {
    TKitKind::kkDeploymentKit,
    "current",
    "Assessment and Deployment Kit",
    &LocateDeploymentKit,
    {{{kDism, kDism, "dism.exe"}, {"", "", ""}, {kOscdimg + "oscdimg.exe", kOscdimg + "oscdimg.exe", "oscdimg.exe"}}},
    {TAIKArchitecture::archX86, TAIKArchitecture::archAMD64},
    kImage,
    {kMedia + "=ISO\\", kOscdimg + "etfsboot.com=etfsboot.com", kOscdimg + "efisys.bin=efisys.bin",
     kImage + "=winpe.wim", kImage + "=ISO\\sources\\boot.wim"},
    kOscdimg + "efisys_EX.bin",
    "/Mount-Image /ImageFile:<$WORK>winpe.wim /Index:1 /MountDir:<$WORK>Mount",
    "",
    "/Unmount-Image /MountDir:<$WORK>Mount /Commit",
    "/Unmount-Image /MountDir:<$WORK>Mount /Discard",
    "-n -b<$WORK>etfsboot.com <$WORK>ISO <$ISO>",
    "-n -bootdata:2#p0,e,b<$WORK>etfsboot.com#pEF,e,b<$WORK>efisys.bin <$WORK>ISO <$ISO>",
    "The Windows Assessment and Deployment Kit with its Windows PE add-on was found and the installation can "
    "continue.",
    "The Windows Assessment and Deployment Kit does not seem to be complete: it needs its Deployment Tools and the "
    "Windows PE add-on.",
    // The boot sectors go to the tools' folder, not along inside Media\Boot.
    {"winpe.wim=" + kImage, "boot\\etfsboot.com=" + kOscdimg + "etfsboot.com",
     "boot\\efisys.bin=" + kOscdimg + "efisys.bin", "boot\\efisys_EX.bin=" + kOscdimg + "efisys_EX.bin",
     "bootmgr=" + kMedia + "\\bootmgr", "bootmgr.efi=" + kMedia + "\\bootmgr.efi", "boot=" + kMedia + "\\Boot",
     "EFI=" + kMedia + "\\EFI"},
    kKitsRootKey,
    kKitsRootValue,
    &InstallDeploymentKitFolder,
};

}  // namespace qbcd
