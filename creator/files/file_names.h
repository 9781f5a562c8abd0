// Parts of Windows path names as the creator takes them apart: drive, folder, file name, relative
// form. Backslash and drive colon delimit; letter case is ignored where names are compared.
#pragma once

#include <string>

namespace qbcd {

// "C:" of "C:\A\b.txt", "\\server\share" of a UNC path, else empty.
std::string ExtractFileDrive(const std::string& path);
// Everything up to and including the last backslash or drive colon; empty when there is none.
std::string ExtractFilePath(const std::string& path);
// Everything after the last backslash or drive colon.
std::string ExtractFileName(const std::string& path);
// Path with a backslash appended unless it already ends with one.
std::string IncludeTrailingBackslash(const std::string& path);
// Path relative to the folder of BaseName (its folder part): common leading folders are dropped
// without regard to letter case, each remaining base folder becomes "..\". Path on another drive
// comes back unchanged.
std::string ExtractRelativePath(const std::string& baseName, const std::string& path);
// Equality of two names without regard to ASCII letter case.
bool SameFileName(const std::string& a, const std::string& b);

}  // namespace qbcd
