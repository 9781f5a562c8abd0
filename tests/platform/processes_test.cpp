// Processes started on the simulated machine by Windows command-line rules; ending a child ends
// every process it started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "machine/machine.h"
#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/support/temp_machine.h"

namespace {

using platform::Processes;

// Each test gets a fresh machine. The helper child program is copied to a Program Files path with
// blanks in it, and the working folder name also holds a blank, so command-line quoting is
// exercised on both.
class ProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.WriteFile(kChild, "");
    std::filesystem::copy_file(qbcd_test::BinDir() + "/qbcd_test_child", machine_.Native(kChild),
                               std::filesystem::copy_options::overwrite_existing);
    // The working folder must exist before Start, since a missing one is refused (see
    // FailuresAnswerWindowsCodes).
    platform::Files().ForceDirectories("C:\\Work Folder");
  }

  // Every start uses the shared working folder and expects error 0. The caller still checks the
  // returned pointer before using it.
  std::unique_ptr<platform::IProcess> Start(const std::string& commandLine, platform::ProcessOptions options = {}) {
    int32_t error = -1;
    auto process = Processes().Start(commandLine, "C:\\Work Folder", options, error);
    EXPECT_EQ(error, 0);
    return process;
  }

  // Reads what the child wrote with its "record" command, one entry per line. An absent file gives
  // an empty list.
  std::vector<std::string> RecordedLines() {
    std::ifstream in(machine_.Native("C:\\Work Folder\\record.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static constexpr const char* kChild = "C:\\Program Files\\Test Tools\\child.exe";
  qbcd_test::TempMachine machine_;
};

TEST_F(ProcessesTest, QuotedProgramWithBlanksRunsInItsWorkingFolder) {
  auto process = Start("\"C:\\Program Files\\Test Tools\\child.exe\" record record.txt label \"two words\" exit 3");
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->Wait(10000), platform::kWaitObject0);
  EXPECT_EQ(process->ExitCode(), 3u);
  auto lines = RecordedLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(platform::WindowsPathOf(lines[0]), "C:\\Work Folder");
  EXPECT_EQ(lines[4], "two words");
}

// Here there are no quotes and no ".exe", so the program is found from the command line's leading
// words. The three recorded lines show the rest became arguments.
TEST_F(ProcessesTest, UnquotedProgramIsFoundByTheShortestPrefix) {
  auto process = Start("C:\\Program Files\\Test Tools\\child record record.txt");
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->Wait(10000), platform::kWaitObject0);
  EXPECT_EQ(process->ExitCode(), 0u);
  EXPECT_EQ(RecordedLines().size(), 3u);
}

TEST_F(ProcessesTest, TimeOutEndsTheWaitWhileTheChildGoesOn) {
  auto process = Start("\"C:\\Program Files\\Test Tools\\child.exe\" sleep 1500 record record.txt");
  ASSERT_NE(process, nullptr);
  // A 50 ms wait ends while the child still sleeps 1500 ms, and the exit code meanwhile reads
  // kStillActive. The second wait lets it finish and write its record.
  EXPECT_EQ(process->Wait(50), platform::kWaitTimeout);
  EXPECT_EQ(process->ExitCode(), platform::kStillActive);
  EXPECT_EQ(process->Wait(10000), platform::kWaitObject0);
  EXPECT_FALSE(RecordedLines().empty()) << "the child finished its work after the time-out";
}

// The code passed to Terminate becomes the exit code read after the wait.
TEST_F(ProcessesTest, TerminateEndsAHangingChild) {
  auto process = Start("\"C:\\Program Files\\Test Tools\\child.exe\" sleep 60000");
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->Wait(20), platform::kWaitTimeout);
  EXPECT_TRUE(process->Terminate(1));
  EXPECT_EQ(process->Wait(1000), platform::kWaitObject0);
  EXPECT_EQ(process->ExitCode(), 1u);
}

// True while the process runs; a zombie (ended, not yet reaped by its new parent) counts as ended.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto afterName = line.rfind(')');
  // Example: "123 (sleep) S 1 ..." gives 'S' at afterName + 2, so this returns true; 'Z' returns
  // false.
  return afterName != std::string::npos && afterName + 2 < line.size() && line[afterName + 2] != 'Z';
}

// The script backgrounds a sleep, writes that sleep's pid into the working folder, then waits for
// it. Terminate must end this grandchild too, not only the shell.
TEST_F(ProcessesTest, TerminateEndsEveryProcessTheChildStarted) {
  machine_.WriteFile("C:\\Tools\\hang.sh", "#!/bin/sh\nsleep 1000 &\necho $! > grandchild.pid\nwait\n");
  ASSERT_EQ(chmod(machine_.Native("C:\\Tools\\hang.sh").c_str(), 0755), 0);
  auto process = Start("C:\\Tools\\hang.sh");
  ASSERT_NE(process, nullptr);
  const std::string pidFile = machine_.Native("C:\\Work Folder\\grandchild.pid");
  // Generous bounds: a broken child fails the test instead of hanging the suite.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t grandchild = 0;
  while (grandchild <= 0 && std::chrono::steady_clock::now() < deadline) {
    // Each 20 ms wait paces the polling and confirms that the script has not ended by itself.
    EXPECT_EQ(process->Wait(20), platform::kWaitTimeout) << "the script hangs until it is ended";
    // Reading a file that is missing or still empty leaves grandchild at 0, so the loop tries
    // again.
    std::ifstream(pidFile) >> grandchild;
  }
  ASSERT_GT(grandchild, 0) << "the script did not start its grandchild";
  ASSERT_TRUE(Running(grandchild));

  EXPECT_TRUE(process->Terminate(1));
  EXPECT_EQ(process->Wait(10000), platform::kWaitObject0);
  // The grandchild may vanish a little after the wait returns, so it is polled until gone or until
  // the deadline it shares with the first loop.
  while (Running(grandchild) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(Running(grandchild)) << "the grandchild outlived the ended child";
  // Kills a surviving sleep so that a failed case does not leave it running.
  if (Running(grandchild)) kill(grandchild, SIGKILL);
}

// OnOutputLine is called once for each output line, in order and without line ends.
TEST_F(ProcessesTest, OutputLinesReachTheCallback) {
  std::vector<std::string> lines;
  platform::ProcessOptions options;
  options.OnOutputLine = [&](const std::string& line) { lines.push_back(line); };
  auto process = Start("\"C:\\Program Files\\Test Tools\\child.exe\" print 3", options);
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->Wait(10000), platform::kWaitObject0);
  EXPECT_EQ(lines, (std::vector<std::string>{"line 0", "line 1", "line 2"}));
}

// Each failure returns nullptr and sets error. An empty command line is reported the same way as a
// missing program.
TEST_F(ProcessesTest, FailuresAnswerWindowsCodes) {
  int32_t error = 0;
  platform::ProcessOptions options;
  EXPECT_EQ(Processes().Start("C:\\Missing\\tool.exe /x", "C:\\Work Folder", options, error), nullptr);
  EXPECT_EQ(error, platform::kErrorFileNotFound);
  EXPECT_EQ(Processes().Start(std::string("\"") + kChild + "\"", "C:\\No Such Folder", options, error), nullptr);
  EXPECT_EQ(error, 267);
  EXPECT_EQ(Processes().Start("", "C:\\Work Folder", options, error), nullptr);
  EXPECT_EQ(error, platform::kErrorFileNotFound);
}

}  // namespace
