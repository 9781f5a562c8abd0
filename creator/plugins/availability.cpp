// Detection runs on every read of Available: the three kinds of detectors in a fixed order, each
// list in file order, the first success deciding. Nothing is cached, nothing raises for bad texts.
#include <algorithm>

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

}  // namespace

bool TApplicationPlugin::Available() {
  return DetectByFolder() || DetectByRegistryFolder() || DetectByRegistryFile();
}

bool TApplicationPlugin::DetectByFolder() {
  std::vector<std::string> candidates;
  for (const std::string& detector : FileSysPathDetectors) {
    candidates.clear();
    SolvePathVariants(WithAngleBrackets(detector), candidates);
    for (const std::string& candidate : candidates) {
      if (platform::Files().DirectoryExists(candidate)) {
        appPath_ = IncludeTrailingBackslash(candidate);
        return true;
      }
    }
  }
  return false;
}

// The value is taken as the folder, as read: neither expanded nor tested.
bool TApplicationPlugin::DetectByRegistryFolder() {
  std::string value;
  for (const std::string& detector : RegPathDetectors) {
    if (ReadDetectorValue(detector, value)) {
      appPath_ = IncludeTrailingBackslash(value);
      return true;
    }
  }
  return false;
}

bool TApplicationPlugin::DetectByRegistryFile() {
  std::string value;
  for (const std::string& detector : RegPathByFileDetectors) {
    if (ReadDetectorValue(detector, value)) {
      appPath_ = ExtractFilePath(value);
      return true;
    }
  }
  return false;
}

}  // namespace qbcd
