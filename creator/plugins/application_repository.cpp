/*
 * Keeps the application definitions as owned pointers in insertion order and rebuilds them from
 * the plugin files that a mask finds. Items checks its index and raises EListError when it is out
 * of range. FillListItem instead skips rows whose index has no definition.
 */
#include "creator/plugins/application_repository.h"

#include "creator/files/file_finder.h"
#include "platform/exception.h"

namespace qbcd {

void TApplicationRepository::LoadPlugins(const std::string& mask) {
  Clear();
  std::vector<std::string> fileNames;
  FindFiles(mask, fileNames, true, false, true, false, false);
  // The definition is added before its file is read, so a rejected file leaves it behind empty.
  for (const std::string& fileName : fileNames) Add().LoadFromFile(fileName);
}

TApplicationPlugin& TApplicationRepository::Add() {
  return Add(std::make_unique<TApplicationPlugin>());
}

TApplicationPlugin& TApplicationRepository::Add(std::unique_ptr<TApplicationPlugin> plugin) {
  items_.push_back(std::move(plugin));
  // The vector owns the definition. The returned reference stays valid across later Adds because
  // only the pointer moves.
  return *items_.back();
}

TApplicationPlugin& TApplicationRepository::Items(int index) const {
  if (index < 0 || index >= Count())
    throw platform::EListError(platform::Format("List index out of bounds (%d)", {std::to_string(index)}));
  return *items_[static_cast<size_t>(index)];
}

void TApplicationRepository::FillListItem(TListItem& item) const {
  // The range is checked first, so an out-of-range row is left alone instead of raising.
  if (item.Index >= 0 && item.Index < Count()) Items(item.Index).FillListItem(item);
}

}  // namespace qbcd
