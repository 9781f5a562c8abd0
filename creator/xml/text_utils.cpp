#include "creator/xml/text_utils.h"

namespace qbcd {
namespace {

char UpperOf(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char LowerOf(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

std::string_view TrimView(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && IsTrimmed(text[first])) ++first;
  while (last > first && IsTrimmed(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::string Trim(std::string_view text) {
  return std::string(TrimView(text));
}

std::string TrimRight(std::string_view text) {
  size_t last = text.size();
  while (last > 0 && IsTrimmed(text[last - 1])) --last;
  return std::string(text.substr(0, last));
}

std::string UpperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperOf(c);
  return result;
}

std::string LowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = LowerOf(c);
  return result;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerOf(a[i]) != LowerOf(b[i])) return false;
  return true;
}

// FNV-1a: needs no table, and spreads names that differ in one digit, as generated names do.
uint32_t HashIgnoringCaseAscii(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(LowerOf(c))) * 16777619u;
  return hash;
}

std::string ReplaceAllIgnoreCase(const std::string& text, std::string_view pattern, std::string_view replacement) {
  if (pattern.empty() || text.size() < pattern.size()) return text;
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    if (i + pattern.size() <= text.size() && SameTextAscii(std::string_view(text).substr(i, pattern.size()), pattern)) {
      result += replacement;
      i += pattern.size();
    } else {
      result += text[i++];
    }
  }
  return result;
}

}  // namespace qbcd
