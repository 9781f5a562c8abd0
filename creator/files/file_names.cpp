/*
 * Splits Windows paths by hand into the drive of a drive-letter or UNC path and the folder names
 * between drive and file name. From these it builds a relative path by matching leading folders
 * without regard to ASCII case.
 */
#include "creator/files/file_names.h"

#include <vector>

#include "base/text_rules.h"

namespace qbcd {
namespace {

// The folder names of a folder path without its drive: "\A\B\" gives "A", "B".
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  size_t begin = 0;
  while (begin < folder.size()) {
    size_t end = folder.find('\\', begin);
    if (end == std::string::npos) end = folder.size();
    // Empty pieces are skipped, so leading, trailing and doubled backslashes add no names.
    if (end > begin) names.push_back(folder.substr(begin, end - begin));
    begin = end + 1;
  }
  return names;
}

std::vector<std::string> FolderNamesWithoutDrive(const std::string& path) {
  return FolderNames(text_rules::ExtractFilePath(path).substr(ExtractFileDrive(path).size()));
}

}  // namespace

std::string ExtractFileDrive(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  // A UNC drive runs up to the backslash after the share: "\\srv\share\a.txt" gives "\\srv\share",
  // "\\srv\share" alone gives the whole text, and "\\srv" gives nothing.
  if (path.rfind("\\\\", 0) != 0) return "";
  const size_t server = path.find('\\', 2);
  if (server == std::string::npos) return "";
  const size_t share = path.find('\\', server + 1);
  return path.substr(0, share);
}

std::string IncludeTrailingBackslash(const std::string& path) {
  return !path.empty() && path.back() == '\\' ? path : path + '\\';
}

std::string ExtractRelativePath(const std::string& baseName, const std::string& path) {
  if (!text_rules::SameTextAscii(ExtractFileDrive(baseName), ExtractFileDrive(path))) return path;
  const std::vector<std::string> base = FolderNamesWithoutDrive(baseName);
  const std::vector<std::string> target = FolderNamesWithoutDrive(path);
  size_t common = 0;
  while (common < base.size() && common < target.size() && text_rules::SameTextAscii(base[common], target[common]))
    ++common;
  std::string relative;
  // Each base folder past the common ones climbs one level: base "C:\A\B\*.exe" and path
  // "C:\A\C\f.txt" share "A", giving "..\C\f.txt".
  for (size_t i = common; i < base.size(); ++i) relative += "..\\";
  for (size_t i = common; i < target.size(); ++i) relative += target[i] + '\\';
  return relative + text_rules::ExtractFileName(path);
}

}  // namespace qbcd
