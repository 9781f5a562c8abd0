#include "creator/xml/text_utils.h"

#include "base/text_rules.h"

namespace qbcd {

// FNV-1a: needs no table, and spreads names that differ in one digit, as generated names do.
uint32_t HashIgnoringCaseAscii(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(text_rules::LowerAscii(c))) * 16777619u;
  return hash;
}

}  // namespace qbcd
