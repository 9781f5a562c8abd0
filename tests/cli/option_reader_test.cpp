// The command-line reader, driven the way qbcd and qbcd-machine drive it: each case is read into a
// trace of what the program would have seen, or the refusal it would have printed.
#include "shared/cli/option_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_names.h"

namespace {

// "--name" takes a value, "--switch" none; everything else is reported as it is classified.
std::string Trace(const std::vector<std::string>& arguments) {
  // Every argument goes through one Next/Is/IsFlag/Value sequence, as the programs do. A thrown
  // EUsage ends the trace with its message, so a refused case shows what was read before the
  // refusal.
  std::string trace;
  cli::TOptionReader reader(arguments);
  try {
    while (reader.Next()) {
      // Is matches "--name" only as the whole name or "--name=". Value then takes the text after
      // "=" or the next argument. The else branch records how the reader classified an argument
      // and the refusal text it would print.
      if (reader.Is("--name"))
        trace += "name=" + reader.Value("a name") + ";";
      else if (reader.IsFlag("--switch"))
        trace += "switch;";
      else
        trace += (reader.IsOption() ? "option " : "operand ") + reader.Current() + " (" + reader.Refusal("help") + ");";
    }
  } catch (const cli::EUsage& usage) {
    trace += std::string("refused: ") + usage.what();
  }
  return trace;
}

// One command line and the exact trace it must produce.
struct ReaderCase {
  const char* name;
  std::vector<std::string> Arguments;
  std::string Trace;
};

class OptionReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(OptionReaderTest, ReadsTheCommandLine) {
  EXPECT_EQ(Trace(GetParam().Arguments), GetParam().Trace);
}

// A value may follow "=" or come as the next argument, and "-" alone counts as a value. A
// following option, "--", or an empty string is refused as a missing value. "--names=x" is not
// "--name". After the first "--" every argument, including a second "--", is an operand.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionReaderTest,
    ::testing::Values(
        ReaderCase{"Nothing", {}, ""},
        ReaderCase{"ValueAsNextArgument", {"--name", "Alice", "--switch"}, "name=Alice;switch;"},
        ReaderCase{"ValueAfterEquals",
                   {"--name=Alice", "rest"},
                   "name=Alice;operand rest (unexpected argument 'rest'; try 'help');"},
        ReaderCase{"ValueHoldingEquals", {"--name=a=b"}, "name=a=b;"},
        ReaderCase{"DashAloneIsAValue", {"--name", "-"}, "name=-;"},
        ReaderCase{"OperandWithEqualsStaysWhole",
                   {"C:\\a=b", "--name=x"},
                   "operand C:\\a=b (unexpected argument 'C:\\a=b'; try 'help');name=x;"},
        ReaderCase{
            "PrefixIsAnotherOption", {"--names=x"}, "option --names=x (unknown option '--names=x'; try 'help');"},
        ReaderCase{"ShortOption", {"-h"}, "option -h (unknown option '-h'; try 'help');"},
        ReaderCase{"MissingAtTheEnd", {"--switch", "--name"}, "switch;refused: --name needs a name"},
        ReaderCase{"NextOptionIsNotTaken", {"--name", "--switch"}, "refused: --name needs a name"},
        ReaderCase{"NextShortOptionIsNotTaken", {"--name", "-h"}, "refused: --name needs a name"},
        ReaderCase{"EmptyAfterEquals", {"--name="}, "refused: --name needs a name"},
        ReaderCase{"EmptyNextArgument", {"--name", ""}, "refused: --name needs a name"},
        ReaderCase{"SwitchRefusesAValue", {"--switch=on"}, "refused: --switch takes no value"},
        ReaderCase{"DoubleDashEndsTheOptions",
                   {"--switch", "--", "--switch", "-"},
                   "switch;operand --switch (unexpected argument '--switch'; try 'help');operand - "
                   "(unexpected argument '-'; try 'help');"},
        ReaderCase{"DoubleDashIsNoValue", {"--name", "--", "x"}, "refused: --name needs a name"},
        ReaderCase{"SecondDoubleDashIsAnOperand", {"--", "--"}, "operand -- (unexpected argument '--'; try 'help');"}),
    qbcd_test::CaseName());

}  // namespace
