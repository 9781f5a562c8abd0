// File names on the simulated machine: the mask match, and the one rule that turns the Windows names the
// program works with into the names stored natively and back.
#pragma once

#include <string>

namespace platform {

// Windows file-name mask match: "*" and "?", without regard to case; "*.*" matches every name.
bool MatchesFileMask(const std::string& name, const std::string& mask);

// Windows names are Windows-1252 text; native names are UTF-8. A native name with no Windows-1252
// form (other scripts, or bytes that are no UTF-8) is handed out as its own bytes, so that every
// entry can be listed and named again. A Windows name that is valid UTF-8 with a character outside
// Windows-1252 can only be such a name, and is kept as it is on the way back. Both work on one name
// (a path component), the rule being decided name by name. WindowsName(NativeName(w)) is always w,
// and NativeName(WindowsName(n)) is n for every UTF-8 name n; a native name that is no UTF-8 is
// still found, because folder lookups go through the Windows names of the folder's listing. Two
// native names may share a Windows name only when one of them is mojibake of the other (the UTF-8 of
// "日" and of "æ—¥"); a lookup then finds one of them.
std::string NativeName(const std::string& windowsName);
std::string WindowsName(const std::string& nativeName);

}  // namespace platform
