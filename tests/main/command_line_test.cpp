// The command lines of the built programs: version and help, where errors go, the exit status
// (0 done, 1 failed, 2 could not start) and option values after "=".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/main/command_run.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace qbcd_test {
namespace {

namespace fs = std::filesystem;

// Without a display, whatever the environment of the test run offers.
constexpr const char* kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
// The expected errors name /nonexistent-qbcd-machine/machine.ini, so the programs read the machine
// from this folder; set before the program, it applies to that one command only.
constexpr const char* kNoMachine = "QBCD_MACHINE=/nonexistent-qbcd-machine ";

// Printed and Error are searched for as substrings, except that "" requires the stream to be
// empty. Prefix is pasted directly before the quoted program, so a non-empty prefix must end with
// a space.
struct ProgramCase {
  const char* name;
  const char* Prefix;   // environment before the program
  const char* Program;  // built beside the tests
  const char* Arguments;
  int ExitCode;
  const char* Printed;  // on standard output; "" when nothing may be printed there
  const char* Error;    // on standard error; "" when nothing may be printed there
};

// Every case runs on a fresh machine, which the commands that need one may change.
class ProgramTest : public ::testing::TestWithParam<ProgramCase> {
 protected:
  // Cases without kNoMachine run alongside this member; PathThatDoesNotResolve ends with status 1
  // rather than the no-machine status 2 with it in place.
  TempMachine machine_;
};

// Each case checks the exit status first, then standard output, then standard error, each
// separately.
TEST_P(ProgramTest, PrintsWhereItShouldAndEndsWithItsExitStatus) {
  const ProgramCase& test = GetParam();
  const std::string program = BinDir() + "/" + test.Program;
  // A program not built is skipped, not failed, so a build without the GUI still passes.
  if (!fs::exists(program)) GTEST_SKIP() << test.Program << " is not built (QBCD_BUILD_GUI=OFF)";
  // Standard error is kept apart, so a message printed to the wrong stream fails one of the two
  // checks below.
  const CommandResult run = RunCommandApart(std::string(test.Prefix) + Quoted(program) + " " + test.Arguments);
  EXPECT_EQ(run.ExitCode, test.ExitCode) << run.Output << run.Errors;
  // An empty Printed means nothing at all may appear on standard output, not merely that nothing
  // is looked for.
  if (*test.Printed == '\0')
    EXPECT_EQ(run.Output, "");
  else
    EXPECT_NE(run.Output.find(test.Printed), std::string::npos) << run.Output;
  if (*test.Error == '\0')
    EXPECT_EQ(run.Errors, "");
  else
    EXPECT_NE(run.Errors.find(test.Error), std::string::npos) << run.Errors;
}

// QBCD_TEST_VERSION is joined to the literals at compile time, so it must be a string literal
// macro; "Version" expects the whole first line, its "\n" included.
INSTANTIATE_TEST_SUITE_P(Qbcd, ProgramTest,
                         ::testing::Values(ProgramCase{"Version", "", "qbcd", "--version", 0,
                                                       "qbcd (QuarnyBootCD) " QBCD_TEST_VERSION "\n", ""},
                                           ProgramCase{"HelpNamesEveryOption", "", "qbcd", "--help", 0,
                                                       "--check-plugin FILE | -h|--help | -V|--version\n", ""},
                                           ProgramCase{"HelpDescribesOutput", "", "qbcd", "-h", 0, "  --output PATH ",
                                                       ""},
                                           ProgramCase{"NoMachine", kNoMachine, "qbcd", "--list", 2, "",
                                                       "qbcd: No machine at /nonexistent-qbcd-machine/machine.ini"}),
                         qbcd_test::CaseName());

// Status 2 marks a command line or setup refused before work starts, and 1 marks a command that
// started and failed. For example, "path 'Q:\x'" gets 1 because parsing succeeded and only the
// resolution failed.
INSTANTIATE_TEST_SUITE_P(
    Machine, ProgramTest,
    ::testing::Values(
        ProgramCase{"Version", "", "qbcd-machine", "--version", 0,
                    "qbcd-machine (QuarnyBootCD) " QBCD_TEST_VERSION "\n", ""},
        ProgramCase{"Help", "", "qbcd-machine", "--help", 0, "qbcd-machine -h|--help | -V|--version\n", ""},
        ProgramCase{"CommandHelp", "", "qbcd-machine", "init --help", 0, "usage: qbcd-machine init DIR", ""},
        ProgramCase{"NoCommand", "", "qbcd-machine", "", 2, "", "usage: qbcd-machine COMMAND"},
        ProgramCase{"PathWithoutMachine", kNoMachine, "qbcd-machine", "path 'C:\\'", 2, "",
                    "qbcd-machine: path: No machine at /nonexistent-qbcd-machine/machine.ini"},
        ProgramCase{"KitWithoutMachine", kNoMachine, "qbcd-machine", "kit", 2, "", "qbcd-machine: kit: No machine at "},
        ProgramCase{"AppsWithoutMachine", kNoMachine, "qbcd-machine", "apps", 2, "",
                    "qbcd-machine: apps: No machine at "},
        ProgramCase{"PathThatDoesNotResolve", "", "qbcd-machine", "path 'Q:\\x'", 1, "",
                    "qbcd-machine path: cannot resolve 'Q:\\x'"},
        ProgramCase{"BitsWithoutValue", "", "qbcd-machine", "init m --bits", 2, "",
                    "qbcd-machine: --bits needs 32 or 64"},
        // The forgotten value must not swallow the next option.
        ProgramCase{"BitsFollowedByAnOption", "", "qbcd-machine", "init m --bits --sample", 2, "",
                    "qbcd-machine: --bits needs 32 or 64"},
        ProgramCase{"BitsAfterEqualsChecked", "", "qbcd-machine", "init m --bits=16", 2, "",
                    "qbcd-machine: --bits takes 32 or 64, not '16'"},
        ProgramCase{"UserWithoutValue", "", "qbcd-machine", "init m --user", 2, "",
                    "qbcd-machine: --user needs a user name"},
        ProgramCase{"UserEmptyAfterEquals", "", "qbcd-machine", "init m --user=", 2, "",
                    "qbcd-machine: --user needs a user name"},
        ProgramCase{"SampleWithValue", "", "qbcd-machine", "init m --sample=yes", 2, "",
                    "qbcd-machine: --sample takes no value"},
        ProgramCase{"KindWithoutValue", "", "qbcd-machine", "kit --kind", 2, "",
                    "qbcd-machine: --kind needs aik or current"},
        ProgramCase{"KindAfterEqualsChecked", "", "qbcd-machine", "kit --kind=newest", 2, "",
                    "qbcd-machine: --kind takes aik or current, not 'newest'"},
        ProgramCase{"ArchAfterEqualsChecked", "", "qbcd-machine", "kit --arch=arm64", 2, "",
                    "qbcd-machine: --arch takes x86 or amd64, not 'arm64'"},
        ProgramCase{"ImageSizeWithoutValue", "", "qbcd-machine", "kit --image-size=", 2, "",
                    "qbcd-machine: --image-size needs a number of megabytes"},
        ProgramCase{"FromWithoutValue", "", "qbcd-machine", "kit --from", 2, "", "qbcd-machine: --from needs a path"},
        // The medium is read, and refused, before anything is installed: the tools' lines stay away.
        ProgramCase{"FromAfterEqualsRead", "", "qbcd-machine", "kit --from=/nonexistent-qbcd-medium", 1, "",
                    "/nonexistent-qbcd-medium"}),
    qbcd_test::CaseName());

// Qt ends a program that cannot open a display; --help and --version must not need one.
INSTANTIATE_TEST_SUITE_P(Wizard, ProgramTest,
                         ::testing::Values(ProgramCase{"HelpWithoutDisplay", kNoDisplay, "QuarnyBootCD", "--help", 0,
                                                       "Usage: QuarnyBootCD [--help | --version]", ""},
                                           ProgramCase{"ShortHelpWithoutDisplay", kNoDisplay, "QuarnyBootCD", "-h", 0,
                                                       "Usage: QuarnyBootCD ", ""},
                                           ProgramCase{"VersionWithoutDisplay", kNoDisplay, "QuarnyBootCD", "--version",
                                                       0, "QuarnyBootCD " QBCD_TEST_VERSION "\n", ""}),
                         qbcd_test::CaseName());

using qbcd_test::ReadNativeFile;

// The console programs' shared conventions: a command line they cannot start with is one line on
// standard error, naming what is wrong and where help is, and exit status 2; "--" ends the options;
// the short forms mean what the long ones do.
struct ConventionCase {
  // Unlike ProgramCase, Errors must match exactly and Printed only has to start the output.
  const char* name;
  const char* Program;  // below the source tree's root for scripts, else built beside the tests
  const char* Arguments;
  int ExitCode;
  const char* Errors;   // the whole of standard error
  const char* Printed;  // the start of standard output
};

// Like ProgramTest, each case gets a fresh TempMachine for the commands it runs.
class ConsoleConventionTest : public ::testing::TestWithParam<ConventionCase> {
 protected:
  TempMachine machine_;
};

// Every field of the case is checked for each of the three programs, the shell script included.
TEST_P(ConsoleConventionTest, HoldForEveryProgram) {
  const ConventionCase& test = GetParam();
  // A '/' in Program marks a script: "scripts/run.sh" resolves under SourceDir(), while "qbcd"
  // resolves under BinDir().
  const bool script = std::string(test.Program).find('/') != std::string::npos;
  const std::string program = (script ? SourceDir() : BinDir()) + "/" + test.Program;
  const CommandResult run = RunCommandApart(Quoted(program) + " " + test.Arguments);
  EXPECT_EQ(run.ExitCode, test.ExitCode) << run.Output << run.Errors;
  // Exact equality means one line with its "\n" and nothing else on standard error.
  EXPECT_EQ(run.Errors, test.Errors);
  // rfind(Printed, 0) returns 0 only when the output starts with Printed. With "" it is always 0,
  // so cases that print nothing leave standard output unchecked here.
  EXPECT_EQ(run.Output.rfind(test.Printed, 0), 0u) << run.Output;
}

// In the double-dash cases the word after "--" is taken as an argument, so "-- --list" is refused
// as an unexpected argument, not run as --list.
INSTANTIATE_TEST_SUITE_P(
    Programs, ConsoleConventionTest,
    ::testing::Values(
        ConventionCase{"QbcdUnknownOption", "qbcd", "--bogus", 2, "qbcd: unknown option '--bogus'; try 'qbcd --help'\n",
                       ""},
        ConventionCase{"QbcdStrayArgument", "qbcd", "--list stray", 2,
                       "qbcd: unexpected argument 'stray'; try 'qbcd --help'\n", ""},
        ConventionCase{"QbcdDoubleDashEndsTheOptions", "qbcd", "-- --list", 2,
                       "qbcd: unexpected argument '--list'; try 'qbcd --help'\n", ""},
        ConventionCase{"QbcdShortVersion", "qbcd", "-V", 0, "", "qbcd (QuarnyBootCD) "},
        ConventionCase{"QbcdShortOutputNeedsItsValue", "qbcd", "-o", 2,
                       "qbcd: -o needs a file or - (standard output)\n", ""},
        ConventionCase{"QbcdShortAppsNeedsItsValue", "qbcd", "-a", 2, "qbcd: -a needs application names\n", ""},
        ConventionCase{"MachineUnknownOption", "qbcd-machine", "--bogus", 2,
                       "qbcd-machine: unknown option '--bogus'; try 'qbcd-machine --help'\n", ""},
        ConventionCase{"MachineUnknownCommand", "qbcd-machine", "grow", 2,
                       "qbcd-machine: unknown command 'grow'; try 'qbcd-machine --help'\n", ""},
        ConventionCase{"MachineCommandUnknownOption", "qbcd-machine", "kit --bogus", 2,
                       "qbcd-machine: unknown option '--bogus'; try 'qbcd-machine kit --help'\n", ""},
        ConventionCase{"MachineStrayArgument", "qbcd-machine", "apps stray", 2,
                       "qbcd-machine: unexpected argument 'stray'; try 'qbcd-machine apps --help'; apps takes no "
                       "arguments\n",
                       ""},
        ConventionCase{"MachineShortVersion", "qbcd-machine", "-V", 0, "", "qbcd-machine (QuarnyBootCD) "},
        ConventionCase{"RunScriptUnknownOption", "scripts/run.sh", "--bogus", 2,
                       "run.sh: unknown option '--bogus'; try 'scripts/run.sh --help'\n", ""},
        ConventionCase{"RunScriptStrayArgument", "scripts/run.sh", "stray", 2,
                       "run.sh: unexpected argument 'stray'; try 'scripts/run.sh --help'\n", ""},
        ConventionCase{"RunScriptAfterDoubleDash", "scripts/run.sh", "-- --kit-from", 2,
                       "run.sh: unexpected argument '--kit-from'; try 'scripts/run.sh --help'\n", ""}),
    qbcd_test::CaseName());

// size() counts bytes, so a line with multibyte characters is held to 100 bytes, which is stricter
// than 100 columns.
TEST(ConsoleConventionTest, MachineHelpLinesFitOneHundredColumns) {
  for (const char* arguments : {"--help", "init --help", "kit --help", "path --help", "apps --help"}) {
    // The five help commands are run one after another, and a failing line is reported with its
    // command.
    const CommandResult run = RunCommandApart(Quoted(BinDir() + "/qbcd-machine") + " " + arguments);
    EXPECT_EQ(run.ExitCode, 0) << arguments;
    std::istringstream lines(run.Output);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << arguments << ": " << line;
  }
}

// RunCommand merges both streams, so a failed init shows its error in the ASSERT message.
TEST(MachineOptionsTest, InitTakesValuesAfterEquals) {
  // The "m" folder does not exist yet, so init creates it; removing its parent afterwards clears
  // the temporary folder too.
  const std::string folder = MakeTempFolder("qbcd-equals") + "/m";
  const CommandResult run =
      RunCommand(Quoted(BinDir() + "/qbcd-machine") + " init " + Quoted(folder) + " --bits=32 --user=Alice");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  const std::string ini = ReadNativeFile(folder + "/machine.ini");
  // Searching with "\n" pins the whole value, so "Bits=320" would not match "Bits=32\n".
  EXPECT_NE(ini.find("Bits=32\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("User=Alice\n"), std::string::npos) << ini;
  fs::remove_all(fs::path(folder).parent_path());
}

// The kit command writes into the machine of this TempMachine, and each equals-form option has to
// take effect.
TEST(MachineOptionsTest, KitTakesValuesAfterEquals) {
  const TempMachine machine;
  const CommandResult run = RunCommand(Quoted(BinDir() + "/qbcd-machine") +
                                       " kit 'C:\\Kits\\Equals\\' --kind=aik --arch=amd64 --image-size=0");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  // The amd64 image exists and no x86 folder does, so --arch=amd64 is shown to limit the kit to
  // one architecture.
  EXPECT_TRUE(fs::exists(machine.Native("C:\\Kits\\Equals\\Tools\\PETools\\amd64\\winpe.wim")));
  EXPECT_FALSE(fs::exists(machine.Native("C:\\Kits\\Equals\\Tools\\PETools\\x86")));
}

}  // namespace
}  // namespace qbcd_test
