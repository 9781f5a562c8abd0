// The XML library's own text rule: a hash of names that equals for names SameTextAscii takes as
// equal (the string rules themselves are base/'s).
#pragma once

#include <cstdint>
#include <string_view>

namespace qbcd {

// Equal for texts that text_rules::SameTextAscii takes as equal.
uint32_t HashIgnoringCaseAscii(std::string_view text);

}  // namespace qbcd
