// The sample kit: a small, structurally complete set of the kit's Windows PE files (boot files, a
// boot sector that explains itself, and a winpe.wim with real registry hives) so that a build runs
// end to end where no real kit is installed. It does not boot Windows PE; users put a real kit's
// files in place for that. It comes in the kit's two PC flavours: x86 (BIOS) and amd64 (BIOS and UEFI).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "creator/kit/kit_kind.h"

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
// The same with its own volume label (QBCD_2023), standing in for the EFI boot image signed for the
// 2023 certificate; and the UEFI program alone, standing in for the boot manager signed for it.
std::string EfiBootImage2023();
std::string UefiProgram();

// Writes the architecture folder of the kit's PE tools (e.g. Tools\PETools\x86) at the native
// folder Folder: bootmgr, bootmgr.efi, boot\ (etfsboot.com, efisys.bin, bcd, boot.sdi), EFI\ and
// winpe.wim, whose image names the architecture in its name and its WINDOWS/ARCH property. Only the
// amd64 flavour's efisys.bin boots; the x86 one stands in for the file. The amd64 flavour also has
// boot\efisys_EX.bin, and its image carries the boot files for the 2023 certificate
// (qbcd::ImageBootManager2023, qbcd::ImageEfiBootImage2023), as the images of 2024 on do. Throws platform::Exception
// on failure or for an architecture the sample has no flavour for.
void WriteSampleKit(const std::string& folder, const SampleKitOptions& options);

// The native path of a place below the kit folder (a Windows path relative to it).
using KitPlace = std::function<std::string(const std::string& relativePath)>;

// The same flavour in the layout of a kind of kit: each of the kind's sample entries is moved from
// the flavour's folder to its place in the kit, replacing what was there. Throws platform::Exception.
void WriteSampleKitOfKind(const qbcd::TKitKindDescription& kind, const SampleKitOptions& options,
                          const KitPlace& place);

}  // namespace sample_kit
