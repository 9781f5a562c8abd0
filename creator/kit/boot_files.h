// Which Secure Boot certificate the CD's UEFI boot files are signed for. The 2011 ones come with
// every kit and boot on every machine that has not taken the 2011 certificate back; Windows PE
// images from 2024 on also carry boot files signed for the 2023 certificate, for machines whose
// firmware refuses the 2011 ones. Only an amd64 CD boots UEFI, so only it can take the 2023 ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qbcd {

enum class TBootFiles : uint8_t { bf2011, bf2023 };

// Where a Windows PE image carries its boot files for the 2023 certificate, below its root: the
// boot manager for a USB stick's \EFI\Boot\bootx64.efi, and the CD's EFI boot image.
extern const char* const ImageBootManager2023;
extern const char* const ImageEfiBootImage2023;
// Where a build leaves the boot manager for 2023, below the working folder, for a USB output.
extern const char* const WorkBootManager2023;

// "2011" or "2023", as the user chooses them.
const char* BootFilesName(TBootFiles BootFiles);
std::optional<TBootFiles> BootFilesNamed(const std::string& Name);

}  // namespace qbcd
