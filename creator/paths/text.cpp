/*
 * Replaces every non-overlapping occurrence of one text by another, scanning left to right. One
 * shared template does the copying and takes the search function as an argument, so exact and
 * case-insensitive replacement differ only in how the next hit is found.
 */
#include "creator/paths/text.h"

#include <algorithm>
#include <cctype>

namespace qbcd {
namespace {

template <typename Find>
std::string Replace(const std::string& text, const std::string& from, const std::string& to, Find find) {
  // An empty From would match at every position and never advance, so the text comes back
  // unchanged.
  if (from.empty()) return text;
  std::string result;
  size_t start = 0, hit;
  while ((hit = find(text, from, start)) != std::string::npos) {
    // Copies the gap before the hit, then To. Scanning resumes after the matched From and never
    // inside To, so "aa" with From "a" and To "aa" gives "aaaa".
    result.append(text, start, hit - start).append(to);
    start = hit + from.size();
  }
  return result.append(text, start, std::string::npos);
}

size_t FindExact(const std::string& text, const std::string& what, size_t start) {
  return text.find(what, start);
}

size_t FindIgnoreCase(const std::string& text, const std::string& what, size_t start) {
  auto equal = [](char a, char b) {
    // Each char goes through unsigned char because std::toupper has undefined behaviour for
    // negative values other than EOF.
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  };
  auto hit =
      std::search(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), what.begin(), what.end(), equal);
  return hit == text.end() ? std::string::npos : static_cast<size_t>(hit - text.begin());
}

}  // namespace

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  return Replace(text, from, to, FindExact);
}

std::string ReplaceAllIgnoreCase(const std::string& text, const std::string& from, const std::string& to) {
  return Replace(text, from, to, FindIgnoreCase);
}

}  // namespace qbcd
