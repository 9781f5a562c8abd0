// `qbcd-machine init DIR`: a folder that already holds a machine is refused and left as it was (its
// registry hives above all, which record what is installed on it); any other folder is taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/kittools/tool_runner.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using kit_test::ExpectUnchanged;
using kit_test::RunResult;
using kit_test::RunShell;
using kit_test::ShellQuoted;
using kit_test::Snapshot;
using kit_test::WriteNativeFile;

std::string Machine() {
  return ShellQuoted(qbcd_test::BinDir() + "/qbcd-machine");
}

RunResult Init(const std::string& folder, const std::string& options = "") {
  return RunShell(Machine() + " init " + ShellQuoted(folder) + " " + options);
}

class InitTest : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(scratch_); }
  const std::string scratch_ = qbcd_test::MakeTempFolder("qbcd-init");
};

struct SecondInit {
  const char* name;
  const char* Options;
};

class InitOverAMachine : public InitTest, public ::testing::WithParamInterface<SecondInit> {};

TEST_P(InitOverAMachine, IsRefusedAndChangesNothing) {
  const std::string folder = scratch_ + "/machine";
  ASSERT_EQ(Init(folder).ExitCode, 0);
  // Something installed on it since: a kit, with the registry value that finds it.
  const RunResult installed = RunShell("export QBCD_MACHINE=" + ShellQuoted(folder) + " && " + Machine() +
                                       " kit --kind current --arch x86 >/dev/null");
  ASSERT_EQ(installed.ExitCode, 0) << installed.Text();
  const auto before = Snapshot(folder);

  const RunResult run = Init(folder, GetParam().Options);
  EXPECT_EQ(run.ExitCode, 1) << run.Text();
  EXPECT_NE(run.Text().find(folder + " already holds a machine, which was left as it was. To make a new machine, give "
                                     "a folder that holds none: qbcd-machine init NEWDIR."),
            std::string::npos)
      << run.Text();
  ExpectUnchanged(folder, before);
}

INSTANTIATE_TEST_SUITE_P(Options, InitOverAMachine,
                         ::testing::Values(SecondInit{"Same", ""}, SecondInit{"WithSample", "--sample"},
                                           SecondInit{"OtherBitsAndUser", "--bits 32 --user Other"}),
                         qbcd_test::CaseName());

// What is left of a machine whose machine.ini was lost still holds its drive and hives.
TEST_F(InitTest, MachineWithoutItsMachineIniIsRefusedToo) {
  const std::string folder = scratch_ + "/machine";
  ASSERT_EQ(Init(folder).ExitCode, 0);
  fs::remove(folder + "/machine.ini");
  const auto before = Snapshot(folder);
  const RunResult run = Init(folder);
  EXPECT_EQ(run.ExitCode, 1) << run.Text();
  EXPECT_NE(run.Text().find("already holds a machine"), std::string::npos) << run.Text();
  ExpectUnchanged(folder, before);
}

TEST_F(InitTest, FolderWithoutAMachineIsTaken) {
  const std::string empty = scratch_ + "/empty";
  fs::create_directory(empty);
  const std::string withFiles = scratch_ + "/with files";
  WriteNativeFile(withFiles + "/notes.txt", "kept");
  for (const std::string& folder : {empty, withFiles}) {
    const RunResult run = Init(folder);
    EXPECT_EQ(run.ExitCode, 0) << folder << "\n" << run.Text();
    EXPECT_TRUE(fs::is_regular_file(folder + "/machine.ini")) << folder;
    EXPECT_TRUE(fs::is_directory(folder + "/drive_c/Windows/System32/config")) << folder;
  }
  EXPECT_EQ(qbcd_test::ReadNativeFile(withFiles + "/notes.txt"), "kept");
}

}  // namespace
