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
constexpr const char* kNoMachine = "QBCD_MACHINE=/nonexistent-qbcd-machine ";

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
  TempMachine machine_;
};

TEST_P(ProgramTest, PrintsWhereItShouldAndEndsWithItsExitStatus) {
  const ProgramCase& test = GetParam();
  const std::string program = BinDir() + "/" + test.Program;
  if (!fs::exists(program)) GTEST_SKIP() << test.Program << " is not built (QBCD_BUILD_GUI=OFF)";
  const CommandResult run = RunCommandApart(std::string(test.Prefix) + Quoted(program) + " " + test.Arguments);
  EXPECT_EQ(run.ExitCode, test.ExitCode) << run.Output << run.Errors;
  if (*test.Printed == '\0')
    EXPECT_EQ(run.Output, "");
  else
    EXPECT_NE(run.Output.find(test.Printed), std::string::npos) << run.Output;
  if (*test.Error == '\0')
    EXPECT_EQ(run.Errors, "");
  else
    EXPECT_NE(run.Errors.find(test.Error), std::string::npos) << run.Errors;
}

INSTANTIATE_TEST_SUITE_P(
    Qbcd, ProgramTest,
    ::testing::Values(
        ProgramCase{"Version", "", "qbcd", "--version", 0, "qbcd (QuarnyBootCD) " QBCD_TEST_VERSION "\n", ""},
        ProgramCase{"HelpNamesEveryOption", "", "qbcd", "--help", 0, "--check-plugin FILE | --help | --version\n", ""},
        ProgramCase{"HelpDescribesOutput", "", "qbcd", "-h", 0, "  --output PATH ", ""},
        ProgramCase{"UnknownOption", "", "qbcd", "--fast", 2, "", "qbcd: unknown option --fast\nUsage: qbcd "},
        ProgramCase{"NoMachine", kNoMachine, "qbcd", "--list", 2, "",
                    "qbcd: No machine at /nonexistent-qbcd-machine/machine.ini"}),
    qbcd_test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Machine, ProgramTest,
    ::testing::Values(
        ProgramCase{"Version", "", "qbcd-machine", "--version", 0,
                    "qbcd-machine (QuarnyBootCD) " QBCD_TEST_VERSION "\n", ""},
        ProgramCase{"Help", "", "qbcd-machine", "--help", 0, "qbcd-machine --help | --version\n", ""},
        ProgramCase{"CommandHelp", "", "qbcd-machine", "init --help", 0, "usage: qbcd-machine init DIR", ""},
        ProgramCase{"NoCommand", "", "qbcd-machine", "", 2, "", "usage: qbcd-machine COMMAND"},
        ProgramCase{"UnknownCommand", "", "qbcd-machine", "grow", 2, "", "qbcd-machine: unknown command 'grow'"},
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

TEST(MachineOptionsTest, InitTakesValuesAfterEquals) {
  const std::string folder = MakeTempFolder("qbcd-equals") + "/m";
  const CommandResult run =
      RunCommand(Quoted(BinDir() + "/qbcd-machine") + " init " + Quoted(folder) + " --bits=32 --user=Alice");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  const std::string ini = ReadNativeFile(folder + "/machine.ini");
  EXPECT_NE(ini.find("Bits=32\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("User=Alice\n"), std::string::npos) << ini;
  fs::remove_all(fs::path(folder).parent_path());
}

TEST(MachineOptionsTest, KitTakesValuesAfterEquals) {
  const TempMachine machine;
  const CommandResult run = RunCommand(Quoted(BinDir() + "/qbcd-machine") +
                                       " kit 'C:\\Kits\\Equals\\' --kind=aik --arch=amd64 --image-size=0");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_TRUE(fs::exists(machine.Native("C:\\Kits\\Equals\\Tools\\PETools\\amd64\\winpe.wim")));
  EXPECT_FALSE(fs::exists(machine.Native("C:\\Kits\\Equals\\Tools\\PETools\\x86")));
}

}  // namespace
}  // namespace qbcd_test
