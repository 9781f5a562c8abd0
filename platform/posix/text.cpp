#include "platform/posix/text.h"

#include <cctype>

namespace platform {
namespace {

char Fold(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool Match(const char* name, const char* mask) {
  const char* starName = nullptr;
  const char* starMask = nullptr;
  while (*name) {
    if (*mask == '*') {
      starMask = ++mask;
      starName = name;
    } else if (*mask == '?' || Fold(*mask) == Fold(*name)) {
      ++mask, ++name;
    } else if (starMask) {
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

std::string LowerAscii(std::string text) {
  for (char& c : text) c = Fold(c);
  return text;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool MatchesFileMask(const std::string& name, const std::string& mask) {
  if (mask == "*.*") return true;
  return Match(name.c_str(), mask.c_str());
}

}  // namespace platform
