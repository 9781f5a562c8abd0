// The Windows Automated Installation Kit: imagex, peimg and oscdimg, and one folder per
// architecture below Tools\PETools with the Windows PE image and its boot files.
#include <iterator>

#include "base/text_rules.h"
#include "creator/files/file_names.h"
#include "creator/kit/automated_installation_kit.h"
#include "creator/kit/kinds/kinds.h"
#include "creator/paths/placeholders.h"
#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace qbcd {

const char* const AIKToolPaths[3] = {"Tools\\<$ARCHITECTURE>\\imagex.exe", "Tools\\PETools\\peimg.exe",
                                     "Tools\\PETools\\oscdimg.exe"};
const char* const AIKToolFallbackPaths[3] = {"Tools\\<$ARCHITECTURE>\\imagex.exe", "Tools\\<$ARCHITECTURE>\\peimg.exe",
                                             "Tools\\<$ARCHITECTURE>\\oscdimg.exe"};
const char* const AIKToolNames[3] = {"imagex.exe", "peimg.exe", "oscdimg.exe"};
const char* const AIKBootFiles[8] = {
    "Tools\\PETools\\<$ARCHITECTURE>\\bootmgr=ISO\\bootmgr",
    "Tools\\PETools\\<$ARCHITECTURE>\\bootmgr.efi=ISO\\bootmgr.efi",
    "Tools\\PETools\\<$ARCHITECTURE>\\boot\\etfsboot.com=etfsboot.com",
    "Tools\\PETools\\<$ARCHITECTURE>\\boot\\efisys.bin=efisys.bin",
    "Tools\\PETools\\<$ARCHITECTURE>\\boot=ISO\\boot\\",
    "Tools\\PETools\\<$ARCHITECTURE>\\EFI=ISO\\EFI\\",
    "Tools\\PETools\\<$ARCHITECTURE>\\winpe.wim=winpe.wim",
    "Tools\\PETools\\<$ARCHITECTURE>\\winpe.wim=ISO\\sources\\boot.wim",
};

namespace {

// The Windows Installer's record of one component of the installed kit: the folder it went to.
constexpr const char* kComponentKey =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components\\"
    "12F762C57034A814BB25FBB99924AA1C\\";
constexpr const char* kComponentValue = "685F8E137FE4005448D4AB786574F41F";

// The kit installs into the 64-bit program files folder even when its installer is a 32-bit one.
std::string LocateWindowsAik() {
  std::string folder = SolvePath("<$PROGRAMFILES>\\Windows AIK\\");
  std::string component;
  if (RegReadString(platform::kHkeyLocalMachine, kComponentKey, kComponentValue, component, 32)) {
    const auto cut = component.find_last_of("\\:");
    folder = cut == std::string::npos ? "" : component.substr(0, cut + 1);
  }
  return text_rules::ReplaceAll(folder, " (x86)\\", "\\");
}

// Its 32-bit installer puts it into the program files folder of 64-bit programs all the same.
std::string InstallWindowsAikFolder() {
  std::string programFiles;
  platform::Shell().SpecialFolder(platform::kCsidlProgramFiles, programFiles);
  return text_rules::ReplaceAll(IncludeTrailingBackslash(programFiles) + "Windows AIK\\", " (x86)\\", "\\");
}

}  // namespace

const TKitKindDescription WindowsAikKind = {
    TKitKind::kkAutomatedInstallationKit,
    "aik",
    "Tools\\PETools",
    &LocateWindowsAik,
    {{{AIKToolPaths[0], AIKToolFallbackPaths[0], AIKToolNames[0]},
      {AIKToolPaths[1], AIKToolFallbackPaths[1], AIKToolNames[1]},
      {AIKToolPaths[2], AIKToolFallbackPaths[2], AIKToolNames[2]}}},
    {TAIKArchitecture::archX86},
    "Tools\\PETools\\<$ARCHITECTURE>\\winpe.wim",
    std::vector<std::string>(std::begin(AIKBootFiles), std::end(AIKBootFiles)),
    "Tools\\PETools\\<$ARCHITECTURE>\\boot\\efisys_EX.bin",
    "/mountrw winpe.wim 1 <$WORK>Mount",
    "/prep <$WORK>Mount /f",
    "/unmount <$WORK>Mount /commit",
    "/unmount <$WORK>Mount",
    "-n -b<$WORK>etfsboot.com <$WORK>ISO <$ISO>",
    "-n -bootdata:2#p0,e,b<$WORK>etfsboot.com#pEF,e,b<$WORK>efisys.bin <$WORK>ISO <$ISO>",
    "The Windows Automated Installation Kit was found and the installation can continue.",
    "The AIK installation does not seem to be complete.",
    {"=Tools\\PETools\\<$ARCHITECTURE>"},
    "",
    "",
    &InstallWindowsAikFolder,
};

}  // namespace qbcd
