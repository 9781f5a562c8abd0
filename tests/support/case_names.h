// Names of parameterised test cases: each case is named by what it is about, so that the names ctest
// lists stay the same from build to build instead of showing the bytes of the parameter. Kept free
// of the simulated POSIX machine, as the Windows build compiles it too.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qbcd_test {

// GoogleTest refuses a case name that is empty or holds anything but ASCII letters, digits and '_';
// the check is by hand because isalnum() would follow the locale.
inline std::string SanitizedCaseName(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    result += kept ? c : '_';
  }
  return result.empty() ? std::string("Unnamed") : result;
}

inline std::string SanitizedCaseName(const char* text) {
  return SanitizedCaseName(text == nullptr ? std::string_view() : std::string_view(text));
}

// The fourth argument of INSTANTIATE_TEST_SUITE_P for case structs with a `name` member.
struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return SanitizedCaseName(info.param.name);
  }
};

// The same for suites over plain numbers, such as bit widths: the prefix says what the number is.
class NumberedCaseName {
 public:
  explicit NumberedCaseName(const char* prefix) : prefix_(prefix) {}

  template <class Number>
  std::string operator()(const testing::TestParamInfo<Number>& info) const {
    return SanitizedCaseName(prefix_ + std::to_string(info.param));
  }

 private:
  std::string prefix_;
};

}  // namespace qbcd_test
