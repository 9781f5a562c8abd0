// Parts of Windows path names as the creator takes them apart: drive, folder, file name, relative
// form (the folder and name parts are text_rules' ExtractFilePath and ExtractFileName). Backslash and
// drive colon delimit; letter case (ASCII) is ignored where names are compared.
#pragma once

#include <string>

namespace qbcd {

// "C:" of "C:\A\b.txt", "\\server\share" of a UNC path, else empty.
std::string ExtractFileDrive(const std::string& path);
// Path with a backslash appended unless it already ends with one.
std::string IncludeTrailingBackslash(const std::string& path);
// Path relative to the folder of BaseName (its folder part): common leading folders are dropped
// without regard to letter case, each remaining base folder becomes "..\". Path on another drive
// comes back unchanged.
std::string ExtractRelativePath(const std::string& baseName, const std::string& path);

}  // namespace qbcd
