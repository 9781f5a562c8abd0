/*
 * Maps each boot-files choice to the name the user types and back, and holds the fixed relative
 * paths of the 2023 boot files.
 */
#include "creator/kit/boot_files.h"

namespace qbcd {

const char* const ImageBootManager2023 = "Windows\\Boot\\EFI_EX\\bootmgfw_EX.efi";
const char* const ImageEfiBootImage2023 = "Windows\\Boot\\DVD_EX\\EFI\\en-US\\efisys_EX.bin";
const char* const WorkBootManager2023 = "bootmgfw_EX.efi";

const char* BootFilesName(TBootFiles BootFiles) {
  // Any value other than bf2023 reads as "2011".
  return BootFiles == TBootFiles::bf2023 ? "2023" : "2011";
}

std::optional<TBootFiles> BootFilesNamed(const std::string& Name) {
  // Tries both values, so a name only matches exactly; anything else gives nullopt.
  for (const TBootFiles bootFiles : {TBootFiles::bf2011, TBootFiles::bf2023})
    if (Name == BootFilesName(bootFiles)) return bootFiles;
  return std::nullopt;
}

}  // namespace qbcd
