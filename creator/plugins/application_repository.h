// Every application definition the creator knows, in the order they were added; loaded from the
// plugin files beside the program and shown, one row per definition, in the wizard's list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "creator/plugins/application_plugin.h"
#include "creator/plugins/list_item.h"

namespace qbcd {

class TApplicationRepository {
 public:
  // Replaces the contents by one definition per file matching Mask (folder and file mask, no
  // subfolders), in the order the file system lists them. A file the XML reader rejects stops the
  // load with its exception; what was added up to it, its own empty definition included, stays.
  void LoadPlugins(const std::string& mask);
  // Appends a new empty definition.
  TApplicationPlugin& Add();
  // Appends a definition made elsewhere, e.g. one already read from its file.
  TApplicationPlugin& Add(std::unique_ptr<TApplicationPlugin> plugin);
  // The definition at Index; platform::EListError outside 0 to Count - 1.
  TApplicationPlugin& Items(int index) const;
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }
  // The definition whose position is the row's index fills the row; other rows stay as they are.
  void FillListItem(TListItem& item) const;

 private:
  std::vector<std::unique_ptr<TApplicationPlugin>> items_;
};

}  // namespace qbcd
