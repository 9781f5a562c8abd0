/*
 * Implements the rules declared in names.h. Pure ASCII names pass unchanged both ways, and other
 * names go through the ANSI conversions of base/ansi_text.h. The mask match is a case-insensitive
 * wildcard match that backtracks only to the last star.
 */
#include "machine/names.h"

#include "base/ansi_text.h"
#include "base/text_rules.h"

namespace platform {
namespace {

// Greedy match that remembers only the last '*'. On a mismatch it retries with that star
// swallowing one more name character. For example, "ab.txt" against "*.txt": the star first
// matches nothing and fails at 'a', then matches "a" and fails at 'b', then matches "ab", after
// which ".txt" lines up.
bool Match(const char* name, const char* mask) {
  const char* starName = nullptr;
  const char* starMask = nullptr;
  while (*name) {
    if (*mask == '*') {
      starMask = ++mask;
      starName = name;
    } else if (*mask == '?' || text_rules::LowerAscii(*mask) == text_rules::LowerAscii(*name)) {
      ++mask, ++name;
    } else if (starMask) {
      mask = starMask;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*mask == '*') ++mask;
  // Stars left at the mask's end match nothing, so "abc" matches "abc**"; any other leftover mask
  // character fails the match.
  return *mask == 0;
}

bool IsAscii(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string NativeName(const std::string& windowsName) {
  if (IsAscii(windowsName)) return windowsName;
  // A name that is valid UTF-8 but has no ANSI form is returned as the same bytes, since
  // WindowsName handed it out unchanged.
  if (IsUtf8(windowsName) && !AnsiFromUtf8(windowsName)) return windowsName;
  return Utf8FromAnsi(windowsName);
}

std::string WindowsName(const std::string& nativeName) {
  if (IsAscii(nativeName)) return nativeName;
  return AnsiFromUtf8(nativeName).value_or(nativeName);
}

bool MatchesFileMask(const std::string& name, const std::string& mask) {
  // Checked before the match because the plain match would demand a dot in the name.
  if (mask == "*.*") return true;
  return Match(name.c_str(), mask.c_str());
}

}  // namespace platform
