// The sample kit: a small, structurally complete set of the kit's Windows PE files (boot files, a
// boot sector that explains itself, and a winpe.wim with real registry hives) so that a build runs
// end to end where no real kit is installed. It does not boot Windows PE; users put a real kit's
// files in place for that.
#pragma once

#include <cstdint>
#include <string>

namespace sample_kit {

struct SampleKitOptions {
  // When non-zero, incompressible filler files grow the image to about this many bytes (for
  // measuring a build on an image of realistic size).
  uint64_t ImageBytes = 0;
};

// The bytes of the sample's no-emulation boot sector (assembled at build time).
std::string BootSector();

// Writes the architecture folder of the kit's PE tools (e.g. Tools\PETools\x86) at the native
// folder Folder: bootmgr, bootmgr.efi, boot\ (etfsboot.com, efisys.bin, bcd, boot.sdi), EFI\ and
// winpe.wim. Throws platform::Exception on failure.
void WriteSampleKit(const std::string& folder, const SampleKitOptions& options);

}  // namespace sample_kit
