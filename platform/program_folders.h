// Where the running program finds its companions: its data (the plugins folder, the menu programs,
// the sample applications) and the helper programs it starts (qbcd-usbimage, the kit's stand-ins).
// In a build tree and on Windows they lie beside the program; a program installed in PREFIX/bin
// finds them in PREFIX/share/quarnybootcd and PREFIX/libexec/quarnybootcd, whatever PREFIX is, so
// that an unpacked package works from any folder.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

enum class ECompanions { Data, Helpers };

// The native folder of KIND's companions of a program that lies in PROGRAMFOLDER.
std::filesystem::path CompanionFolderOf(const std::filesystem::path& programFolder, ECompanions kind);
// The same for the running program, as a native path and as a Windows path ending in a backslash.
std::filesystem::path OwnCompanionFolder(ECompanions kind);
std::string OwnCompanionWindowsFolder(ECompanions kind);

}  // namespace platform
