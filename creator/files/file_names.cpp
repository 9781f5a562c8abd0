#include "creator/files/file_names.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace qbcd {
namespace {

size_t AfterLastDelimiter(const std::string& path) {
  const size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? 0 : cut + 1;
}

// The folder names of a folder path without its drive: "\A\B\" gives "A", "B".
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  size_t begin = 0;
  while (begin < folder.size()) {
    size_t end = folder.find('\\', begin);
    if (end == std::string::npos) end = folder.size();
    if (end > begin) names.push_back(folder.substr(begin, end - begin));
    begin = end + 1;
  }
  return names;
}

std::vector<std::string> FolderNamesWithoutDrive(const std::string& path) {
  return FolderNames(ExtractFilePath(path).substr(ExtractFileDrive(path).size()));
}

}  // namespace

bool SameFileName(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string ExtractFileDrive(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  if (path.rfind("\\\\", 0) != 0) return "";
  const size_t server = path.find('\\', 2);
  if (server == std::string::npos) return "";
  const size_t share = path.find('\\', server + 1);
  return path.substr(0, share);
}

std::string ExtractFilePath(const std::string& path) {
  return path.substr(0, AfterLastDelimiter(path));
}

std::string ExtractFileName(const std::string& path) {
  return path.substr(AfterLastDelimiter(path));
}

std::string IncludeTrailingBackslash(const std::string& path) {
  return !path.empty() && path.back() == '\\' ? path : path + '\\';
}

std::string ExtractRelativePath(const std::string& baseName, const std::string& path) {
  if (!SameFileName(ExtractFileDrive(baseName), ExtractFileDrive(path))) return path;
  const std::vector<std::string> base = FolderNamesWithoutDrive(baseName);
  const std::vector<std::string> target = FolderNamesWithoutDrive(path);
  size_t common = 0;
  while (common < base.size() && common < target.size() && SameFileName(base[common], target[common])) ++common;
  std::string relative;
  for (size_t i = common; i < base.size(); ++i) relative += "..\\";
  for (size_t i = common; i < target.size(); ++i) relative += target[i] + '\\';
  return relative + ExtractFileName(path);
}

}  // namespace qbcd
