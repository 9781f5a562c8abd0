// A WIM file opened through libwim, with the few operations the imaging tool needs and their
// progress shown as percentage lines.
#pragma once

#include <memory>
#include <string>

#include "kit/imagex/tree_snapshot.h"

struct WIMStruct;

namespace imagex {

class WimFile {
 public:
  // Opens the file for writing (so a read-only image fails at mount, not at commit); Shown is the
  // name used in messages. Throws kit_tool::Failure.
  WimFile(const std::string& native, const std::string& shown);
  ~WimFile();
  WimFile(const WimFile&) = delete;
  WimFile& operator=(const WimFile&) = delete;

  int ImageCount() const;
  void Extract(int image, const std::string& folder);
  // Writes the changes found under Folder into Image and appends the result to the file.
  void Commit(int image, const std::string& folder, const TreeChanges& changes);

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
