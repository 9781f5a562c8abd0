// A WIM file opened through libwim, with the few operations the imaging tool needs and their
// progress shown as percentage lines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/imagex/tree_snapshot.h"
#include "kit/tool/tool.h"

struct WIMStruct;

namespace imagex {

// A file or folder of an image, its path relative to the image's root with "/" between components.
struct ImageEntry {
  std::string Path;
  bool Directory = false;
  uint64_t Size = 0;  // of the unnamed data stream
};

class WimFile {
 public:
  // Opens the file for writing (so a read-only image fails at mount, not at commit); Shown is the
  // name used in messages. Throws kit_tool::Failure.
  WimFile(const std::string& native, const std::string& shown);
  ~WimFile();
  WimFile(const WimFile&) = delete;
  WimFile& operator=(const WimFile&) = delete;

  int ImageCount() const;
  // Calls Visit for every file and folder of Image below its root, each folder before its content.
  void ForEachEntry(int image, const std::function<void(const ImageEntry&)>& visit) const;
  // Extracts the files at Paths (relative to the image's root) with their folders below Folder.
  void ExtractPaths(int image, const std::string& folder, const std::vector<std::string>& paths,
                    kit_tool::Progress& progress);
  // Writes the changes found under Folder into Image and appends the result to the file.
  void Commit(int image, const std::string& folder, const TreeChanges& changes);
  // Rewrites the whole file so that it depends on its content and Epoch alone: Image's modification
  // time is Epoch and the file's GUID is derived from the images' content, no leftovers of earlier
  // writes remain.
  void MakeReproducible(int image, int64_t epoch);

 private:
  void Check(int code, const std::string& what) const;

  WIMStruct* wim_ = nullptr;
  std::string shown_;
};

// Sets libwim up for the whole program: names in images match without regard to case.
class WimLibrary {
 public:
  WimLibrary();
  ~WimLibrary();
  WimLibrary(const WimLibrary&) = delete;
  WimLibrary& operator=(const WimLibrary&) = delete;
};

}  // namespace imagex
