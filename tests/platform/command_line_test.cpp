// Windows command-line splitting and quoting.
#include <gtest/gtest.h>

#include "platform/processes.h"

namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> args;
};

class SplitCommandLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLine, FollowsTheWindowsRules) {
  EXPECT_EQ(platform::SplitCommandLine(GetParam().line), GetParam().args);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitCommandLine,
                         ::testing::Values(SplitCase{"/mountrw winpe.wim 1 C:\\QuarnyBootCD\\Mount",
                                                     {"/mountrw", "winpe.wim", "1", "C:\\QuarnyBootCD\\Mount"}},
                                           SplitCase{"  a\t b  ", {"a", "b"}},
                                           SplitCase{"\"C:\\Program Files\\x.exe\" -n",
                                                     {"C:\\Program Files\\x.exe", "-n"}},
                                           SplitCase{"a\\\\\"b c\" d", {"a\\b c", "d"}}, SplitCase{"a\\\"b", {"a\"b"}},
                                           SplitCase{"\"a \"\"q\"\" b\"", {"a \"q\" b"}},
                                           SplitCase{"C:\\dir\\ x", {"C:\\dir\\", "x"}}, SplitCase{"\"\"", {""}}));

TEST(QuoteArgument, RoundTripsThroughSplit) {
  for (std::string argument : {"plain", "with blank", "C:\\Program Files\\", "quote\"inside", "", "tail\\\\"}) {
    auto args = platform::SplitCommandLine("x " + platform::QuoteArgument(argument));
    ASSERT_EQ(args.size(), 2u) << argument;
    EXPECT_EQ(args[1], argument);
  }
}

}  // namespace
