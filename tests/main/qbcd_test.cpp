// qbcd end to end: a machine with the sample kit, qbcd copied beside its plugin files and menu
// program, and the ISO it builds read back with independent tools (xorriso, wimlib-imagex, hivexget).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/main/wizard_support.h"
#include "tests/support/case_names.h"

namespace qbcd_test {
namespace {

namespace fs = std::filesystem;

struct CommandResult {
  int ExitCode = -1;
  std::string Output;
};

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.Output.append(buffer, got);
  const int status = pclose(pipe);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

bool ToolAvailable(const std::string& tool) {
  return RunCommand("command -v " + tool).ExitCode == 0;
}

std::string ReadNative(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class QbcdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xorriso", "wimlib-imagex", "hivexget"}) {
      if (!ToolAvailable(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    const CommandResult kit = RunCommand(Quoted(BinDir() + "/qbcd-machine") + " kit");
    ASSERT_EQ(kit.ExitCode, 0) << kit.Output;
    creator_ = machine_.Native("C:\\Creator");
    fs::create_directories(creator_ + "/plugins");
    fs::copy_file(BinDir() + "/qbcd", creator_ + "/qbcd");
    machine_.PlaceMenuProgram();
    machine_.AddPlugin("quarnyqt", {"QuarnyQt.exe=Quarny Qt"});
    machine_.AddPlugin("stavemill", {"Stavemill.exe=Stavemill"});
    machine_.InstallApplication("quarnyqt", {"QuarnyQt.exe", "help\\manual.txt"});
  }

  CommandResult Qbcd(const std::string& arguments) { return RunCommand(Quoted(creator_ + "/qbcd") + " " + arguments); }
  std::string Iso() const { return machine_.Native("C:\\QuarnyBootCD\\QuarnyBootCD.iso"); }

  WizardMachine machine_;
  std::string creator_;
};

TEST_F(QbcdTest, BuildsAnIsoWhoseBootImageHoldsTheStagedApplicationsMenuAndStartCommand) {
  const CommandResult run = Qbcd("");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("The Windows Automated Installation Kit was found"), std::string::npos);
  EXPECT_NE(run.Output.find("Creating your Quarny boot CD has finished.\n"
                            "Please use your favourite CD burning software to write the following file to a CD:\n"
                            "C:\\QuarnyBootCD\\QuarnyBootCD.iso\n"
                            "On this system the file is " +
                            Iso() + "\n"),
            std::string::npos)
      << run.Output;

  const CommandResult catalog = RunCommand("xorriso -indev " + Quoted(Iso()) + " -report_el_torito plain");
  EXPECT_NE(catalog.Output.find("El Torito boot img :   1  BIOS  y   none"), std::string::npos) << catalog.Output;

  const std::string out = machine_.Native("C:\\Check");
  fs::create_directories(out);
  ASSERT_EQ(RunCommand("xorriso -osirrox on -indev " + Quoted(Iso()) + " -extract /sources/boot.wim " +
                       Quoted(out + "/boot.wim"))
                .ExitCode,
            0);
  const CommandResult extract =
      RunCommand("wimlib-imagex extract " + Quoted(out + "/boot.wim") +
                 " 1 /Apps /Windows/System32/config/SYSTEM --no-acls --dest-dir=" + Quoted(out + "/image"));
  ASSERT_EQ(extract.ExitCode, 0) << extract.Output;
  EXPECT_EQ(ReadNative(out + "/image/Apps/Applications.exe"), "MZ menu");
  EXPECT_EQ(ReadNative(out + "/image/Apps/quarnyqt/help/manual.txt"), "MZ help\\manual.txt");
  EXPECT_EQ(ReadNative(out + "/image/Apps/Applications.ini"),
            "[cmd.exe]\r\nTitle=Command line\r\n\r\n[quarnyqt\\QuarnyQt.exe]\r\nTitle=Quarny Qt\r\n\r\n");
  const CommandResult cmdLine = RunCommand("hivexget " + Quoted(out + "/image/SYSTEM") + " '\\Setup' CmdLine");
  EXPECT_EQ(cmdLine.Output, "X:\\Apps\\Applications.exe\n");

  const std::string workFolder = machine_.Native("C:\\QuarnyBootCD");
  for (const auto& entry : fs::directory_iterator(workFolder)) {
    if (entry.path().filename().string().rfind("log-", 0) != 0) continue;
    EXPECT_NE(ReadNative(entry.path()).find("Creating your Quarny boot CD has finished.\r\n"), std::string::npos);
  }
}

TEST_F(QbcdTest, ListsEveryPluginWithItsAvailability) {
  machine_.Machine.WriteFile("C:\\Creator\\plugins\\accent.xml",
                             "<plugin><application><name>accent</name><displayname>Caf\xC3\xA9</displayname>"
                             "<purpose>Passwords \xC3\xA0 la carte</purpose></application></plugin>");
  const CommandResult list = Qbcd("--list");
  EXPECT_NE(list.Output.find("accent\tCaf\xC3\xA9\tPasswords \xC3\xA0 la carte\t"), std::string::npos)
      << "plugin texts reach the terminal as UTF-8 again\n"
      << list.Output;
  ASSERT_EQ(list.ExitCode, 0) << list.Output;
  EXPECT_NE(
      list.Output.find("quarnyqt\tquarnyqt display\tquarnyqt purpose\tAvailable\tC:\\Program Files\\quarnyqt\\\n"),
      std::string::npos)
      << list.Output;
  EXPECT_NE(list.Output.find("stavemill\tstavemill display\tstavemill purpose\tUnavailable\t\n"), std::string::npos)
      << list.Output;
}

struct RefusalCase {
  const char* name;
  const char* Arguments;
  const char* Message;
};

class QbcdRefusalTest : public QbcdTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(QbcdRefusalTest, RefusesWithAMessageAndBuildsNothing) {
  const CommandResult run = Qbcd(GetParam().Arguments);
  EXPECT_EQ(run.ExitCode, 2) << run.Output;
  EXPECT_NE(run.Output.find(GetParam().Message), std::string::npos) << run.Output;
  EXPECT_FALSE(fs::exists(machine_.Native("C:\\QuarnyBootCD\\Apps")));
  EXPECT_FALSE(fs::exists(Iso()));
}

INSTANTIATE_TEST_SUITE_P(Refusals, QbcdRefusalTest,
                         ::testing::Values(RefusalCase{"UnknownApplication", "--apps QuarnyQt,nosuch",
                                                       "no plugin names the application \"nosuch\""},
                                           RefusalCase{
                                               "UnavailableApplication", "--apps STAVEMILL",
                                               "the application \"STAVEMILL\" is not available on this machine"},
                                           RefusalCase{"NoKit", "--kit 'C:\\Nowhere\\'",
                                                       "There is no AIK installation in the specified folder."},
                                           RefusalCase{"UnknownOption", "--fast", "unknown option --fast"}),
                         qbcd_test::CaseName());

}  // namespace
}  // namespace qbcd_test
