// What a mount puts in the mount folder. Extracting a whole image costs more than the rest of a CD
// build, and the creator reads only the registry hives and the boot files for the 2023 certificate
// (below Windows\Boot\EFI_EX and Windows\Boot\DVD_EX), so a mount writes the image's folders, those
// files with their content, and every other file as a placeholder: a sparse file of the file's
// size that holds no data. Comparing the tree at commit with the one laid out tells what to write
// back, so an untouched placeholder leaves its file in the image as it was.
//
// Limits: a placeholder reads as zeros; a program that changes a file must write it whole (a copy
// over it, as the creator does), since a placeholder changed in part goes into the image with zeros
// around the change; placeholders carry neither the image's times nor its attributes; hard links
// and reparse points of the image become separate placeholders, and a placeholder whose data is
// never written keeps them as they were in the image, whatever happens to its times or mode (on a
// file system that stores sparse files: see tree_snapshot.h). A placeholder renamed or linked under
// a new name goes into the image under that name as zeros.
#pragma once

#include <string>

#include "kit/imagex/tree_snapshot.h"
#include "kit/imagex/wim_file.h"

namespace imagex {

// True for the files a mount writes with their content, which a commit writes back only when they
// changed (Path relative to the image's root).
bool IsReadInPlace(const std::string& path);

// Lays Image out in Folder (existing and empty) and answers the tree as it was laid out; throws
// kit_tool::Failure and may leave part of it.
Snapshot LayOutImage(WimFile& wim, int image, const std::string& folder);

}  // namespace imagex
