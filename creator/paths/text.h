// Text replacement helpers of the placeholder resolver.
#pragma once

#include <string>

namespace qbcd {

// Every occurrence of From (exact case) replaced by To, scanning forward past each insertion.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to);
// The same, matching From without regard to ASCII letter case.
std::string ReplaceAllIgnoreCase(const std::string& text, const std::string& from, const std::string& to);

}  // namespace qbcd
