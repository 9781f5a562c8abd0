/*
 * Matches names against masks case-insensitively by walking both strings, backtracking to the last
 * star on a mismatch.
 */
#include "platform/posix/text.h"

#include "shared/text/text_rules.h"

namespace platform {
namespace {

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
      // The last star absorbs one more name character and matching resumes after it; e.g. "a*c"
      // against "abbc" retries from each "b".
      mask = starMask;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*mask == '*') ++mask;
  return *mask == 0;
}

}  // namespace

bool MatchesFileMask(const std::string& name, const std::string& mask) {
  if (mask == "*.*") return true;
  return Match(name.c_str(), mask.c_str());
}

}  // namespace platform
