// Mounting an image writable without a file-system driver: the image is laid out in the mount
// folder (see image_layout.h for what that holds), and unmounting writes back what changed (or
// nothing) and empties the folder again.
#pragma once

#include <string>

namespace imagex {

// Paths are Windows paths of the simulated machine. Throw kit_tool::Failure.
void MountWritable(const std::string& wimPath, int image, const std::string& folderPath);
void Unmount(const std::string& folderPath, bool commit);

}  // namespace imagex
