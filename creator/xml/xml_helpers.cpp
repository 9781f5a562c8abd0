/*
 * Holds the reader's line counter, the error texts for list indexes and attribute names (which
 * quote that counter), and small text tests used when reading and looking up nodes: integer
 * parsing, "name[n]" suffixes, the node name rule and a case-blind wildcard match.
 */
#include "creator/xml/xml_helpers.h"

#include <charconv>

#include "base/text_rules.h"
#include "creator/xml/xml_lib.h"

namespace qbcd {
namespace {

int32_t readerLine = 1;

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

int32_t XMLReaderLine() {
  return readerLine;
}
void ResetXMLReaderLine() {
  readerLine = 1;
}

namespace xml_detail {

void SetReaderLine(int32_t line) {
  readerLine = line;
}
void MoveReaderLine(int32_t lines) {
  readerLine += lines;
}
std::string ReaderLineText() {
  return std::to_string(readerLine);
}

void RaiseListIndex(int32_t index) {
  throw platform::EListError(platform::Format("List index out of bounds (%d)", {std::to_string(index)}));
}

void RaiseEmptyAttributeName() {
  throw EXMLNodeAttrNameInvalid(
      platform::Format("TXMLAttribute.SetName(): Attribute name can not be empty! (Line: %d)", {ReaderLineText()}));
}

void RaiseAttributeNameTaken(std::string_view name) {
  throw EXMLNodeAttrNameExists(
      platform::Format("TXMLAttribute.SetName(): Attribute with the name (\"%s\") already exist! (Line: %d)",
                       {std::string(name), ReaderLineText()}));
}

bool ParseInteger(std::string_view text, int32_t& value) {
  if (text.empty()) return false;
  const char* first = text.data();
  // std::from_chars takes no leading plus, so one '+' is skipped; a '+' before '-' stays and fails
  // the parse, as does a lone '+'.
  if (*first == '+' && text.size() > 1 && text[1] != '-') ++first;
  auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  // The whole text must be consumed: "12a" stops at 'a' and gives false; a value outside 32 bits
  // gives an error code and false.
  return error == std::errc() && end == text.data() + text.size();
}

bool HasIndexSuffix(std::string_view name) {
  const size_t open = name.find('['), close = name.find(']');
  return open != std::string_view::npos && close != std::string_view::npos && open < close && close == name.size() - 1;
}

int32_t IndexSuffixNumber(std::string_view name) {
  const size_t open = name.find('[');
  int32_t number = -1;
  // Expects HasIndexSuffix to hold: for "a[2]", open is 1 and the length 4-1-2 = 1 takes "2".
  if (!ParseInteger(name.substr(open + 1, name.size() - open - 2), number)) return -1;
  return number;
}

std::string StripIndexSuffix(std::string_view name) {
  std::string trimmed = text_rules::TrimControls(name);
  // Without a '[', find gives npos and the whole trimmed name is returned.
  return trimmed.substr(0, trimmed.find('['));
}

bool PassesNameRule(const std::string& name) {
  if (text_rules::TrimControlsView(name).empty()) return false;
  if (name.size() >= 3 && text_rules::SameTextAscii(std::string_view(name).substr(0, 3), "xml")) return false;
  const char first = name[0];
  // The first character is tested on the untrimmed name; the check above makes sure it is not
  // empty.
  if (first != ':' && first != '_' && !IsAsciiLetter(first)) return false;
  bool letter = false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i > 0 && c != '-' && c != ':' && c != '_' && !IsAsciiDigit(c) && !IsAsciiLetter(c)) return false;
    // '_' counts as a letter here, so "_1" passes while ":1" fails for want of one.
    letter = letter || c == '_' || IsAsciiLetter(c);
  }
  return letter;
}

}  // namespace xml_detail

bool MatchesMask(const std::string& name, const std::string& mask) {
  size_t n = 0, m = 0;
  size_t starMask = std::string::npos, starName = 0;
  // On a mismatch the last '*' takes one more name character and matching restarts just after it;
  // after 200 steps the answer is false.
  for (int steps = 0; steps < 200; ++steps) {
    if (m < mask.size() && mask[m] == '*') {
      while (m < mask.size() && mask[m] == '*') ++m;
      starMask = m;
      starName = n;
      continue;
    }
    if (n == name.size() && m == mask.size()) return true;
    if (n < name.size() && m < mask.size() &&
        (mask[m] == '?' || text_rules::UpperAscii(mask[m]) == text_rules::UpperAscii(name[n]))) {
      ++n;
      ++m;
      continue;
    }
    // With name "ab" and mask "a*": 'a' matches, the star sets starMask 2 and starName 1, the next
    // step fails, n becomes 2, and both ends are reached.
    if (starMask == std::string::npos || starName >= name.size()) return false;
    n = ++starName;
    m = starMask;
  }
  return false;
}

}  // namespace qbcd
