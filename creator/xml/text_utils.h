// Small text helpers of the XML library: trimming as the library's texts need it and ASCII case
// folding for names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbcd {

// Without bytes of 32 and below at both ends / at the end.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);
std::string TrimRight(std::string_view text);
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);
// Equal for texts that SameTextAscii takes as equal.
uint32_t HashIgnoringCaseAscii(std::string_view text);
// Replaces every occurrence of Pattern (ASCII letters compared without regard to case).
std::string ReplaceAllIgnoreCase(const std::string& text, std::string_view pattern, std::string_view replacement);

}  // namespace qbcd
