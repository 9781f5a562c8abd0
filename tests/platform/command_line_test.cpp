// Windows command-line splitting and quoting.
#include <gtest/gtest.h>

#include "platform/processes.h"
#include "tests/support/case_names.h"

namespace {

// One table row: the name that labels the instance, the raw command line, and the arguments
// SplitCommandLine must return, in order.
struct SplitCase {
  const char* name;
  const char* line;
  std::vector<std::string> args;
};

class SplitCommandLine : public ::testing::TestWithParam<SplitCase> {};

// Each row runs as its own test, so a broken splitting rule is reported under its case name while
// the other rows still run.
TEST_P(SplitCommandLine, FollowsTheWindowsRules) {
  EXPECT_EQ(platform::SplitCommandLine(GetParam().line), GetParam().args);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitCommandLine,
                         ::testing::Values(SplitCase{"PlainArguments",
                                                     "/mountrw winpe.wim 1 C:\\QuarnyBootCD\\Mount",
                                                     {"/mountrw", "winpe.wim", "1", "C:\\QuarnyBootCD\\Mount"}},
                                           SplitCase{"BlanksAndTabsSeparate", "  a\t b  ", {"a", "b"}},
                                           SplitCase{"QuotedPathWithBlank",
                                                     "\"C:\\Program Files\\x.exe\" -n",
                                                     {"C:\\Program Files\\x.exe", "-n"}},
                                           SplitCase{"BackslashPairBeforeQuote", "a\\\\\"b c\" d", {"a\\b c", "d"}},
                                           SplitCase{"EscapedQuote", "a\\\"b", {"a\"b"}},
                                           SplitCase{"DoubledQuoteInsideQuotes", "\"a \"\"q\"\" b\"", {"a \"q\" b"}},
                                           SplitCase{"BackslashBeforeBlankStays", "C:\\dir\\ x", {"C:\\dir\\", "x"}},
                                           SplitCase{"EmptyQuotedArgument", "\"\"", {""}}),
                         qbcd_test::CaseName());

// Quoting and then splitting must give back the argument unchanged; the "x " prefix stands in the
// program's place, so the quoted argument is always the second element.
TEST(QuoteArgument, RoundTripsThroughSplit) {
  for (std::string argument : {"plain", "with blank", "C:\\Program Files\\", "quote\"inside", "", "tail\\\\"}) {
    auto args = platform::SplitCommandLine("x " + platform::QuoteArgument(argument));
    // ASSERT leaves the test before args[1] is read whenever the split yields any other count.
    ASSERT_EQ(args.size(), 2u) << argument;
    EXPECT_EQ(args[1], argument);
  }
}

}  // namespace
