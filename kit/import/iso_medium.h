// Reads a Windows installation medium kept in an ISO file with the xorriso program (whose library
// is GPL: it is run, not linked). Only what a kit needs is copied out, never install.wim's gigabytes.
#pragma once

#include <string>

namespace kit_import {

// Copies sources/boot.wim, bootmgr, bootmgr.efi, boot/ and efi/ of the ISO file Iso, whatever the
// letter case of their names on the disc, into the native folder Destination under those names.
// Throws Refusal when Iso is no ISO image or holds no sources/boot.wim, kit_tool::Failure when
// xorriso cannot be run or fails.
void ExtractMediumFiles(const std::string& iso, const std::string& destination);

}  // namespace kit_import
