// One application that the creator can put on the CD, as its plugin file describes it: names, files,
// menu entries and the detectors that find out whether, and where, it is installed on this machine.
#pragma once

#include <string>
#include <vector>

#include "creator/plugins/collection_item.h"
#include "creator/plugins/list_item.h"

namespace qbcd {

class TApplicationPlugin : public TCollectionItem {
 public:
  TApplicationPlugin() = default;

  std::string ApplicationNameID;       // element "name"
  std::string ApplicationID;           // element "guid"
  std::string ApplicationDisplayName;  // element "displayname"
  std::vector<std::string> Dependencies;
  std::vector<std::string> FilesRequired;
  std::vector<std::string> FilesOptional;
  std::vector<std::string> RegPathDetectors;        // registry values that hold the folder
  std::vector<std::string> RegPathByFileDetectors;  // registry values that hold a file in the folder
  std::vector<std::string> FileSysPathDetectors;    // folder paths, placeholders in square brackets
  std::vector<std::string> MenuEntries;             // file part "=" menu title
  std::string MenuGroup;
  std::string Purpose;

  // Folder of the last successful detection, with a trailing backslash; empty before one.
  const std::string& AppPath() const { return appPath_; }
  // Index in the wizard's product image list, -1 for none.
  int ImageIndex() const { return imageIndex_; }

  // Runs every detector against this machine, now, and answers whether one found the application;
  // a success records its folder in AppPath, a failure leaves AppPath alone.
  bool Available();

  // Adds the definition in one plugin file to this one: texts are replaced, lists appended to.
  // The XML library's exceptions pass through, leaving this definition as it was.
  void LoadFromFile(const std::string& fileName);

  // From another definition: the lists and the five texts; AppPath and ImageIndex stay.
  void Assign(const TCollectionItem& source) override;
  std::string GetDisplayName() const override;
  std::string ClassName() const override { return "TApplicationPlugin"; }

  // Caption, image, purpose and availability (which runs the detection) into a list row, which gets
  // at least two sub-items.
  void FillListItem(TListItem& item);

 private:
  bool DetectByFolder();
  bool DetectByRegistryFolder();
  bool DetectByRegistryFile();

  std::string appPath_;
  int imageIndex_ = -1;
};

}  // namespace qbcd
