/*
 * Builds a message by replacing each "%s" or "%d" in the pattern with the next argument string, in
 * order.
 */
#include <initializer_list>

#include "platform/exception.h"

namespace platform {

std::string Format(const std::string& pattern, std::initializer_list<std::string> args) {
  std::string result;
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    const bool placeholder =
        pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'd');
    // Once the arguments run out, a placeholder is copied as it is: Format("%s-%d", {"a"}) gives
    // "a-%d".
    if (placeholder && next != args.end()) {
      result += *next++;
      ++i;
    } else {
      result += pattern[i];
    }
  }
  return result;
}

}  // namespace platform
