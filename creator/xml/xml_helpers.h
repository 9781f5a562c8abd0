// The XML library's own helpers, shared by its units: the reader's line counter, the node name rule,
// index suffixes of path names, integer texts, and the errors of list indexes and attribute names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbcd::xml_detail {

void SetReaderLine(int32_t line);
// Adds to the reader's line counter (negative to go back).
void MoveReaderLine(int32_t lines);
// The reader's line as the "(Line: %d)" messages show it.
std::string ReaderLineText();
// The name rule that CheckNodeNames applies.
bool PassesNameRule(const std::string& name);
// "name[n]": the first "[" stands before the first "]", which is the last character.
bool HasIndexSuffix(std::string_view name);
// The number in the suffix, -1 when it is not a number.
int32_t IndexSuffixNumber(std::string_view name);
// The name trimmed and cut from its "[" on.
std::string StripIndexSuffix(std::string_view name);
// A signed decimal integer that fits 32 bits (a "+" allowed before it); false for anything else.
bool ParseInteger(std::string_view text, int32_t& value);
[[noreturn]] void RaiseListIndex(int32_t index);
// The refusals of an attribute name, with the reader's line.
[[noreturn]] void RaiseEmptyAttributeName();
[[noreturn]] void RaiseAttributeNameTaken(std::string_view name);

}  // namespace qbcd::xml_detail
