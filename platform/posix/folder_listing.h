// One folder of the simulated machine read for a folder search: each entry with the attributes
// Windows reports, found from the folder's own listing and from statuses and extended attributes
// taken relative to the open folder, so that no entry costs a look-up of its whole path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

// True when Native is a folder, or a link to one.
bool IsNativeFolder(const std::string& native);

// What a folder search needs to know of one entry beyond its name.
struct EntryKind {
  bool Folder = false;
  uint64_t Size = 0;  // a file's size; folders have none
};

// The kind of the entry Name of the open folder FolderFd, given the type its listing reported
// (a dirent d_type). A folder is settled by the listing alone; anything else takes a status that
// follows links: a file for its size, a link for what it leads to, and an entry of unknown type,
// since some file systems report no types at all. False when that status cannot be taken (a link
// that leads nowhere, an entry gone since the listing).
bool KindOfListedEntry(int folderFd, const char* name, unsigned char listedType, EntryKind& kind);

// How a folder is read: the mask its entries' Windows names are matched with, whether only the
// matching entries are wanted, whether "." and ".." are left out (a drive's root has none), whether
// they get their full attributes or only the folder attribute, and whether the entries are named as
// stored natively (for the platform's own work on them) instead of by their Windows names.
struct FolderReading {
  std::string Mask;
  bool MatchesOnly = true;
  bool AtRoot = false;
  bool DescribeDotEntries = true;
  bool NativeNames = false;
};

// Reads the native Folder once, in the order the file system lists it, into Entries. Answers 0,
// 3 when there is no such folder, or 5 when it cannot be read.
int32_t ReadFolder(const std::string& folder, const FolderReading& how, std::vector<ListedEntry>& entries);

}  // namespace platform
