// One application that the creator can put on the CD, as its plugin file describes it: names, files,
// menu entries and the detectors that find out whether, and where, it is installed on this machine.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "creator/plugins/collection_item.h"
#include "creator/plugins/list_item.h"

namespace qbcd {

// The kinds of detectors, in the order Available tries them.
enum class TDetectorType { dtFileSys, dtRegPath, dtRegPathByFile };

// What one detector finds on this machine, now.
struct TDetection {
  // filesys: every folder its text stands for; the registry kinds: the value read, when it could be.
  std::vector<std::string> Resolved;
  bool Succeeded = false;
  std::string Folder;  // the application's folder, when it succeeded
};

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
  // Every detector with its kind, in the order Available tries them.
  std::vector<std::pair<TDetectorType, std::string>> Detectors() const;
  // What a detector of this kind with this text finds; Available stops at the first success.
  static TDetection Detect(TDetectorType Type, const std::string& Text);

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
  std::string appPath_;
  int imageIndex_ = -1;
};

}  // namespace qbcd
