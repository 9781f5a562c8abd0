// The sample kit: a small, structurally complete set of the kit's Windows PE files (boot files, a
// boot sector that explains itself, and a winpe.wim with real registry hives) so that a build runs
// end to end where no real kit is installed. It does not boot Windows PE; users put a real kit's
// files in place for that. It comes in the kit's two PC flavours: x86 (BIOS) and amd64 (BIOS and UEFI).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample_kit {

// The architectures of the flavours, named as the kit names their folders: "x86", "amd64".
const std::vector<std::string>& SampleArchitectures();

struct SampleKitOptions {
  // One of SampleArchitectures(): the flavour written.
  std::string Architecture = "x86";
  // When non-zero, incompressible filler files grow the image to about this many bytes (for
  // measuring a build on an image of realistic size).
  uint64_t ImageBytes = 0;
};

// The bytes of the sample's no-emulation boot sector (assembled at build time).
std::string BootSector();
// The amd64 flavour's UEFI boot image: a FAT image holding EFI\BOOT\BOOTX64.EFI, the sample's UEFI
// program, which prints the boot sector's message (both made at build time).
std::string EfiBootImage();

// Writes the architecture folder of the kit's PE tools (e.g. Tools\PETools\x86) at the native
// folder Folder: bootmgr, bootmgr.efi, boot\ (etfsboot.com, efisys.bin, bcd, boot.sdi), EFI\ and
// winpe.wim, whose image names the architecture in its name and its WINDOWS/ARCH property. Only the
// amd64 flavour's efisys.bin boots; the x86 one stands in for the file. Throws platform::Exception
// on failure or for an architecture the sample has no flavour for.
void WriteSampleKit(const std::string& folder, const SampleKitOptions& options);

// The same flavour in the current deployment kit's layout below its root folder Root (native):
// Windows Preinstallation Environment\<arch>\en-us\winpe.wim, ...\<arch>\Media\ (bootmgr,
// bootmgr.efi, Boot\, EFI\) and Deployment Tools\<arch>\Oscdimg\ (etfsboot.com, efisys.bin), all
// under Assessment and Deployment Kit\. Throws platform::Exception.
void WriteSampleDeploymentKit(const std::string& root, const SampleKitOptions& options);

}  // namespace sample_kit
