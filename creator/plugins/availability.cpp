// Detection runs on every read of Available: the three kinds of detectors in a fixed order, each
// list in file order, the first success deciding. Nothing is cached, nothing raises for bad texts.
#include <algorithm>

#include "base/text_rules.h"
#include "creator/files/file_names.h"
#include "creator/paths/path_variants.h"
#include "creator/plugins/application_plugin.h"
#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"

namespace qbcd {
namespace {

// Detector texts write placeholders in square brackets because angle brackets would be markup.
std::string WithAngleBrackets(std::string text) {
  std::replace(text.begin(), text.end(), '[', '<');
  std::replace(text.begin(), text.end(), ']', '>');
  return text;
}

// The value a registry detector names, read in the 32-bit view.
bool ReadDetectorValue(const std::string& detector, std::string& value) {
  platform::HKEY root = 0;
  std::string key, name;
  return SplitRegPath(detector, root, key, name) && RegReadString(root, key, name, value, 32);
}

// Candidates are tried in the order the placeholders give them, the first existing folder deciding.
TDetection FindFolder(const std::string& text) {
  TDetection detection;
  SolvePathVariants(WithAngleBrackets(text), detection.Resolved);
  for (const std::string& candidate : detection.Resolved) {
    if (platform::Files().DirectoryExists(candidate)) {
      detection.Succeeded = true;
      detection.Folder = IncludeTrailingBackslash(candidate);
      break;
    }
  }
  return detection;
}

// A regpath value is taken as the folder, as read: neither expanded nor tested.
TDetection ReadRegistryDetector(TDetectorType type, const std::string& text) {
  TDetection detection;
  std::string value;
  if (!ReadDetectorValue(text, value)) return detection;
  detection.Resolved.push_back(value);
  detection.Succeeded = true;
  detection.Folder =
      type == TDetectorType::dtRegPath ? IncludeTrailingBackslash(value) : text_rules::ExtractFilePath(value);
  return detection;
}

}  // namespace

bool TApplicationPlugin::Available() {
  for (const auto& [type, text] : Detectors()) {
    const TDetection detection = Detect(type, text);
    if (detection.Succeeded) {
      appPath_ = detection.Folder;
      return true;
    }
  }
  return false;
}

std::vector<std::pair<TDetectorType, std::string>> TApplicationPlugin::Detectors() const {
  std::vector<std::pair<TDetectorType, std::string>> detectors;
  for (const std::string& text : FileSysPathDetectors) detectors.emplace_back(TDetectorType::dtFileSys, text);
  for (const std::string& text : RegPathDetectors) detectors.emplace_back(TDetectorType::dtRegPath, text);
  for (const std::string& text : RegPathByFileDetectors) detectors.emplace_back(TDetectorType::dtRegPathByFile, text);
  return detectors;
}

TDetection TApplicationPlugin::Detect(TDetectorType Type, const std::string& Text) {
  return Type == TDetectorType::dtFileSys ? FindFolder(Text) : ReadRegistryDetector(Type, Text);
}

}  // namespace qbcd
