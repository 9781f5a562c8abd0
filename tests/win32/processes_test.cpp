// The process service on Windows: command lines read by CreateProcessA, the working folder, the
// exit code, waiting with a time-out and ending a child. The child is the platform tests' helper.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/support/case_names.h"
#include "tests/win32/win32_test_support.h"

namespace {

using namespace platform;
using qbcd_win32_test::Lines;
using qbcd_win32_test::TempFolder;

// The code the start failure case expects when the working folder is missing.
constexpr int32_t kErrorDirectory = 267;

std::string Child() {
  return qbcd_win32_test::ProgramFolder() + "\\qbcd_test_child.exe";
}

class ProcessesTest : public ::testing::Test {
 protected:
  // Starts with default options; error is preset to -1 so a call that leaves it unset fails the
  // expectation, and the command line is printed with any failure.
  std::unique_ptr<IProcess> Start(const std::string& commandLine, const std::string& workingDir) {
    int32_t error = -1;
    auto process = Processes().Start(commandLine, workingDir, ProcessOptions{}, error);
    EXPECT_EQ(error, kErrorSuccess) << commandLine;
    return process;
  }
  TempFolder temp_;
};

TEST_F(ProcessesTest, ChildRunsInTheWorkingFolderAndItsExitCodeIsRead) {
  auto process = Start(QuoteArgument(Child()) + " record out.txt exit 7", temp_.Path());
  ASSERT_NE(process, nullptr);
  ASSERT_EQ(process->Wait(kInfinite), kWaitObject0);
  EXPECT_EQ(process->ExitCode(), 7u);
  const auto recorded = Files().ReadFile(temp_ / "out.txt");
  ASSERT_TRUE(recorded.has_value());
  const auto lines = Lines(*recorded);
  ASSERT_GE(lines.size(), 1u);
  // The child writes its working folder as the first line of out.txt, so comparing its full path
  // shows where the child ran.
  EXPECT_EQ(Files().FullPath(lines[0]), temp_.Path());
}

TEST_F(ProcessesTest, ArgumentsFollowTheWindowsQuotingRules) {
  const std::string arguments = R"( record out.txt "two words" a\"b "c\\" d)";
  auto process = Start(QuoteArgument(Child()) + arguments, temp_.Path());
  ASSERT_NE(process, nullptr);
  ASSERT_EQ(process->Wait(kInfinite), kWaitObject0);
  const auto lines = Lines(Files().ReadFile(temp_ / "out.txt").value_or(""));
  const std::vector<std::string> expected{"record", "out.txt", "two words", "a\"b", "c\\", "d"};
  // The extra line is the working folder that the child writes before its arguments.
  ASSERT_EQ(lines.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

TEST_F(ProcessesTest, AnUnquotedProgramWithoutExtensionIsFound) {
  std::string program = Child();
  // Drops the last four characters, the ".exe", and leaves the path unquoted; Start is expected to
  // find the program anyway.
  program.erase(program.size() - 4);
  auto process = Start(program + " exit 3", temp_.Path());
  ASSERT_NE(process, nullptr);
  ASSERT_EQ(process->Wait(kInfinite), kWaitObject0);
  EXPECT_EQ(process->ExitCode(), 3u);
}

TEST_F(ProcessesTest, AWaitThatTimesOutLeavesTheChildRunningUntilItIsEnded) {
  auto process = Start(QuoteArgument(Child()) + " sleep 60000", temp_.Path());
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->Wait(50), kWaitTimeout);
  EXPECT_EQ(process->ExitCode(), kStillActive);
  EXPECT_TRUE(process->Terminate(5));
  ASSERT_EQ(process->Wait(kInfinite), kWaitObject0);
  EXPECT_EQ(process->ExitCode(), 5u);
  // Ending a process that has already ended still answers true and leaves its exit code at 5.
  EXPECT_TRUE(process->Terminate(6));
  EXPECT_EQ(process->ExitCode(), 5u);
}

// An empty Program stands for the real child and an empty Folder for the temporary folder itself;
// any other value is a path below that folder.
struct StartFailure {
  const char* name;
  std::string Program, Folder;
  int32_t Error;
};

class ProcessStartFailure : public ProcessesTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(ProcessStartFailure, AnswersNoProcessAndTheWindowsCode) {
  const std::string program = GetParam().Program.empty() ? Child() : temp_ / GetParam().Program;
  const std::string folder = GetParam().Folder.empty() ? temp_.Path() : temp_ / GetParam().Folder;
  // Preset to success, so the expected code must come from Start itself.
  int32_t error = 0;
  EXPECT_EQ(Processes().Start(QuoteArgument(program), folder, ProcessOptions{}, error), nullptr);
  EXPECT_EQ(error, GetParam().Error);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessStartFailure,
                         ::testing::Values(StartFailure{"MissingProgram", "missing.exe", "", kErrorFileNotFound},
                                           StartFailure{"MissingWorkingFolder", "", "missing", kErrorDirectory}),
                         qbcd_test::CaseName());

}  // namespace
