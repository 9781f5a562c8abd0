// The measured peer of the pipeline benchmark: wimlib's mkwinpeimg building an ISO from the same
// Windows PE image and overlay. It expects installation media, so the kit's PE files are laid out
// that way first (outside the measured time).
#pragma once

#include <string>

namespace pipeline_bench {

// Lays out MediaFolder (native) as mkwinpeimg's --windows-dir from a kit's PE tools folder
// (native, e.g. ...\Tools\PETools\x86): bootmgr, boot\etfsboot.com, boot\bcd, boot\boot.sdi, and
// sources\boot.wim holding the kit's image 1 twice, the second as the bootable setup image with
// \setup.exe and \sources\setup.exe, which mkwinpeimg renames. Throws std::runtime_error.
void MakePeerMedia(const std::string& peToolsFolder, const std::string& mediaFolder);

// Runs mkwinpeimg --iso with the overlay folder and start script (native paths) and answers its
// wall time in seconds. Throws std::runtime_error when it fails or writes no ISO.
double RunPeer(const std::string& mediaFolder, const std::string& overlayFolder, const std::string& startScript,
               const std::string& isoFile);

}  // namespace pipeline_bench
