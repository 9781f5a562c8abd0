// Small text helpers of the POSIX machine.
#pragma once

#include <string>

namespace platform {

std::string LowerAscii(std::string text);
std::string Trim(const std::string& text);
// Windows file-name mask match: "*" and "?", without regard to case; "*.*" matches every name.
bool MatchesFileMask(const std::string& name, const std::string& mask);

}  // namespace platform
