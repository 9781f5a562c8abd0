// Reads a Windows installation medium kept in an ISO file or on a disc in a drive: its UDF file
// system (udf_medium.h) when that holds the files, its ISO 9660 tree otherwise, with the xorriso
// program (whose library is GPL: it is run, not linked). Only what a kit needs is copied out, never
// install.wim's gigabytes.
#pragma once

#include <string>

#include "kit/import/kit_import.h"

namespace kit_import {

// Copies sources/boot.wim, bootmgr, bootmgr.efi, boot/ and efi/ of the ISO file or block device Iso,
// whatever the letter case of their names on the disc, into the native folder Destination under
// those names; a UDF file system that holds sources/boot.wim is read rather than the ISO 9660 tree.
// The copy of sources/boot.wim is reported in percent. Throws Refusal when Iso is no ISO image,
// holds no sources/boot.wim or has a damaged UDF file system, kit_tool::Failure when xorriso
// cannot be run or fails, or the folder cannot be written.
void ExtractMediumFiles(const std::string& iso, const std::string& destination, const ReportLine& report);

}  // namespace kit_import
