// Helpers shared by the XML library's own units: the reader's line counter, node name rules and
// index suffixes of path names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbcd::xml_detail {

void SetReaderLine(int32_t line);
// Adds to the reader's line counter (negative to go back).
void MoveReaderLine(int32_t lines);
// The name rule that CheckNodeNames applies.
bool PassesNameRule(const std::string& name);
// "name[n]": the first "[" stands before the first "]", which is the last character.
bool HasIndexSuffix(std::string_view name);
// The number in the suffix, -1 when it is not a number.
int32_t IndexSuffixNumber(std::string_view name);
// The name trimmed and cut from its "[" on.
std::string StripIndexSuffix(std::string_view name);

}  // namespace qbcd::xml_detail
