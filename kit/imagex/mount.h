// Mounting an image writable without a file-system driver: the image is laid out in the mount
// folder (see image_layout.h for what that holds), and unmounting writes back what changed (or
// nothing) and empties the folder again.
#pragma once

#include <string>

namespace imagex {

// Told with the usage of each tool built on this core, as the mount folder is no full copy.
inline constexpr char kMountedFilesNote[] =
    "While an image is mounted, its files read as zeros, except the registry hives\n"
    "(Windows\\System32\\config\\*, Users\\Default\\NTUSER.DAT) and the boot files for the 2023\n"
    "certificate (below Windows\\Boot\\EFI_EX and Windows\\Boot\\DVD_EX): a program that changes a\n"
    "file must write it whole.";

// Paths are Windows paths of the simulated machine. Throw kit_tool::Failure.
void MountWritable(const std::string& wimPath, int image, const std::string& folderPath);
void Unmount(const std::string& folderPath, bool commit);

}  // namespace imagex
