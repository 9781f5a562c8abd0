// The file-name mask match of the POSIX machine.
#pragma once

#include <string>

namespace platform {

// Windows file-name mask match: "*" and "?", without regard to case; "*.*" matches every name.
bool MatchesFileMask(const std::string& name, const std::string& mask);

}  // namespace platform
