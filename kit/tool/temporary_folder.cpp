/*
 * Makes a uniquely named folder with mkdtemp and removes it, with everything in it, on destruction
 * unless Release has cleared the path.
 */
#include "kit/tool/temporary_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>

#include "kit/tool/tool.h"

namespace kit_tool {

TemporaryFolder::TemporaryFolder(const std::filesystem::path& parent, const std::string& prefix) {
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  // mkdtemp fills in the X's of pattern itself, so pattern then names the folder it made.
  if (!mkdtemp(pattern.data()))
    throw Failure("cannot create a folder in " + parent.string() + ": " + std::strerror(errno));
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kit_tool
