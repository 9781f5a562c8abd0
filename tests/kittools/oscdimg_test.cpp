// The ISO stand-in: an ISO of a folder with a no-emulation boot sector, read back with xorriso.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>

#include "tests/kittools/tool_runner.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using kit_test::ListTree;
using kit_test::ReadNativeFile;
using kit_test::RunShell;
using kit_test::RunStandIn;
using kit_test::ShellQuoted;

class OscdImgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.WriteFile("C:\\Work\\ISO\\bootmgr", "boot manager");
    machine_.WriteFile("C:\\Work\\ISO\\sources\\boot.wim", "image");
    machine_.WriteFile("C:\\Work\\ISO\\Apps\\A program with a long name.exe", "program");
  }

  kit_test::RunResult OscdImg(const std::string& arguments) {
    return RunStandIn("qbcd-oscdimg", arguments, "C:\\Work");
  }

  // The El Torito report of the ISO's boot image without its block address: number, platform,
  // bootable, emulation, load segment, header partition type, load sectors.
  std::vector<std::string> BootImageReport() {
    auto report = RunShell("xorriso -indev " + ShellQuoted(iso_) + " -report_el_torito plain");
    for (const auto& line : report.Lines) {
      if (!line.starts_with("El Torito boot img")) continue;
      std::istringstream fields(line.substr(line.find(':') + 1));
      std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
      if (!values.empty()) values.pop_back();
      return values;
    }
    ADD_FAILURE() << report.Text();
    return {};
  }

  qbcd_test::TempMachine machine_;
  std::string iso_ = machine_.Native("C:\\Work\\QuarnyBootCD.iso");
};

const char* const kCommandLine = "-n -bC:\\Work\\etfsboot.com C:\\Work\\ISO C:\\Work\\QuarnyBootCD.iso";

TEST_F(OscdImgTest, BootImageLoadsTheWholeBootFileWithoutEmulation) {
  struct Case {
    size_t BootBytes;
    const char* LoadSectors;
  };
  for (const Case& c : {Case{2048, "4"}, Case{2049, "5"}, Case{512, "1"}, Case{100, "1"}}) {
    machine_.WriteFile("C:\\Work\\etfsboot.com", std::string(c.BootBytes, '\x90'));
    auto run = OscdImg(kCommandLine);
    ASSERT_EQ(run.ExitCode, 0) << run.Text();
    EXPECT_TRUE(run.HasProgressLine()) << run.Text();
    EXPECT_EQ(BootImageReport(), (std::vector<std::string>{"1", "BIOS", "y", "none", "0x0000", "0x00", c.LoadSectors}))
        << c.BootBytes << " bytes";
  }
}

TEST_F(OscdImgTest, IsoHoldsTheSourceTreeWithLongNamesAndHidesTheBootFile) {
  machine_.WriteFile("C:\\Work\\etfsboot.com", std::string(2048, '\x90'));
  machine_.WriteFile("C:\\Work\\QuarnyBootCD.iso", "an older ISO");
  ASSERT_EQ(OscdImg(kCommandLine).ExitCode, 0);
  EXPECT_FALSE(fs::exists(iso_ + ".partial")) << "the written file took the ISO's name";

  const std::string extracted = machine_.Native("C:\\Extracted");
  auto extract = RunShell("xorriso -osirrox on -indev " + ShellQuoted(iso_) + " -extract / " + ShellQuoted(extracted));
  ASSERT_EQ(extract.ExitCode, 0) << extract.Text();
  EXPECT_EQ(ListTree(extracted), ListTree(machine_.Native("C:\\Work\\ISO")));
  EXPECT_EQ(ReadNativeFile(extracted + "/Apps/A program with a long name.exe"), "program");
  EXPECT_EQ(ReadNativeFile(extracted + "/sources/boot.wim"), "image");
}

TEST_F(OscdImgTest, RefusesBadRequestsWithAClearMessage) {
  machine_.WriteFile("C:\\Work\\etfsboot.com", std::string(2048, '\x90'));
  machine_.WriteFile("C:\\Work\\empty.com", "");
  struct Case {
    const char* Arguments;
    int ExitCode;
    const char* Message;
  };
  for (const Case& c :
       {Case{"-n -bC:\\Work\\missing.com C:\\Work\\ISO C:\\Work\\QuarnyBootCD.iso", 1,
             "the boot sector file 'C:\\Work\\missing.com' does not exist"},
        Case{"-n -bC:\\Work\\empty.com C:\\Work\\ISO C:\\Work\\QuarnyBootCD.iso", 1, "between 1 and 65535 sectors"},
        Case{"-n -bC:\\Work\\etfsboot.com C:\\Work\\NoTree C:\\Work\\QuarnyBootCD.iso", 1,
             "the source folder 'C:\\Work\\NoTree' does not exist"},
        Case{"-n -bC:\\Work\\etfsboot.com C:\\Work\\ISO C:\\Nowhere\\QuarnyBootCD.iso", 1,
             "the folder of the ISO file 'C:\\Nowhere\\QuarnyBootCD.iso' does not exist"},
        Case{"-n C:\\Work\\ISO C:\\Work\\QuarnyBootCD.iso", 2, "a boot sector file is needed"},
        Case{"-n -u2 -bC:\\Work\\etfsboot.com C:\\Work\\ISO C:\\Work\\QuarnyBootCD.iso", 2, "unsupported arguments"},
        Case{"-n -bC:\\Work\\etfsboot.com C:\\Work\\ISO", 2, "unsupported arguments"}}) {
    auto run = OscdImg(c.Arguments);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Arguments;
    EXPECT_NE(run.Text().find(c.Message), std::string::npos) << c.Arguments << "\n" << run.Text();
    EXPECT_FALSE(fs::exists(iso_)) << c.Arguments;
  }
}

// A writer that fails after filling part of its output file, as on a full disk: it stands first on
// PATH for the ISO maker while the object lives.
class FailingWriter {
 public:
  explicit FailingWriter(const qbcd_test::TempMachine& machine) : previousPath_(std::getenv("PATH")) {
    const std::string folder = machine.Native("C:\\FailingTools");
    kit_test::WriteNativeFile(folder + "/xorriso",
                              "#!/bin/sh\n"
                              "while [ $# -gt 0 ]; do\n"
                              "  if [ \"$1\" = -o ]; then printf 'half an image' > \"$2\"; fi\n"
                              "  shift\n"
                              "done\n"
                              "echo 'xorriso : FAILURE : No space left on device' >&2\n"
                              "exit 5\n");
    fs::permissions(folder + "/xorriso", fs::perms::owner_all);
    setenv("PATH", (folder + ":" + previousPath_).c_str(), 1);
  }
  ~FailingWriter() { setenv("PATH", previousPath_.c_str(), 1); }
  FailingWriter(const FailingWriter&) = delete;
  FailingWriter& operator=(const FailingWriter&) = delete;

 private:
  std::string previousPath_;
};

struct FailedRun {
  const char* name;
  bool WriterFails;      // xorriso fails after filling part of its output
  const char* BootFile;  // as the command line names it
  const char* Message;
};

class OscdImgFailure : public OscdImgTest, public ::testing::WithParamInterface<FailedRun> {};

TEST_P(OscdImgFailure, LeavesNoIsoNeitherPartialNorStale) {
  machine_.WriteFile("C:\\Work\\etfsboot.com", std::string(2048, '\x90'));
  machine_.WriteFile("C:\\Work\\QuarnyBootCD.iso", "the ISO of an earlier run");
  machine_.WriteFile("C:\\Work\\QuarnyBootCD.iso.partial", "left by a killed run");
  std::optional<FailingWriter> writer;
  if (GetParam().WriterFails) writer.emplace(machine_);

  auto run = OscdImg(std::string("-n -b") + GetParam().BootFile + " C:\\Work\\ISO C:\\Work\\QuarnyBootCD.iso");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Text().find(GetParam().Message), std::string::npos) << run.Text();
  EXPECT_FALSE(fs::exists(iso_));
  EXPECT_FALSE(fs::exists(iso_ + ".partial"));
}

INSTANTIATE_TEST_SUITE_P(Runs, OscdImgFailure,
                         ::testing::Values(FailedRun{"WriterFails", true, "C:\\Work\\etfsboot.com",
                                                     "xorriso could not write 'C:\\Work\\QuarnyBootCD.iso'"},
                                           FailedRun{"BootFileMissing", false, "C:\\Work\\missing.com",
                                                     "the boot sector file 'C:\\Work\\missing.com' does not exist"}),
                         qbcd_test::CaseName());

}  // namespace
