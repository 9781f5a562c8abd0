// Where the imaging tool keeps its mounts. The record of a mount lives in a file beside its image
// file (never in the mounted tree, which would carry it into the image on commit); the machine's
// table of mounted images maps each mount folder to its image file, as unmount names only the folder.
#pragma once

#include <optional>
#include <string>

#include "kit/imagex/tree_snapshot.h"

namespace imagex {

struct MountRecord {
  int Image = 1;
  std::string Folder;  // native, canonical
  Snapshot LaidOut;    // the tree as the mount left it
};

// The record file that belongs to an image file.
std::string RecordFileOf(const std::string& wimFile);
void SaveRecord(const std::string& wimFile, const MountRecord& record);
// Throws kit_tool::Failure when the record is missing or damaged.
MountRecord LoadRecord(const std::string& wimFile);

// The mounted images of the machine QBCD_MACHINE names.
class MountTable {
 public:
  MountTable();
  // The image file mounted at Folder (native, canonical).
  std::optional<std::string> ImageAt(const std::string& folder) const;
  void Add(const std::string& folder, const std::string& wimFile);
  void Remove(const std::string& folder);

 private:
  std::string file_;
};

}  // namespace imagex
