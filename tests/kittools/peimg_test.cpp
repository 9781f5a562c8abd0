// The preparation stand-in: it accepts a mounted Windows PE tree without changing it.
#include <gtest/gtest.h>

#include "tests/kittools/tool_runner.h"
#include "tests/support/temp_machine.h"

namespace {

using kit_test::ListTree;
using kit_test::RunStandIn;

class PeImgTest : public ::testing::Test {
 protected:
  // Gives the mount folder a SYSTEM hive at windows\system32\config, which the successful case
  // expects to find unchanged, and gives Plain only a text file so that it serves as a folder with
  // no Windows PE image.
  void SetUp() override {
    machine_.WriteFile("C:\\Work\\Mount\\windows\\system32\\config\\system", "hive");
    machine_.WriteFile("C:\\Work\\Plain\\readme.txt", "no Windows here");
  }

  qbcd_test::TempMachine machine_;
};

TEST_F(PeImgTest, PreparesAMountedTreeWithoutChangingIt) {
  const std::string mount = machine_.Native("C:\\Work\\Mount");
  // The listing is taken before the run so the check afterwards shows the tree is unchanged; the
  // hive's content is compared separately.
  const auto before = ListTree(mount);
  auto run = RunStandIn("qbcd-peimg", "/prep C:\\Work\\Mount /f", "C:\\Work");
  EXPECT_EQ(run.ExitCode, 0) << run.Text();
  EXPECT_TRUE(run.HasProgressLine()) << run.Text();
  EXPECT_EQ(ListTree(mount), before);
  EXPECT_EQ(kit_test::ReadNativeFile(mount + "/windows/system32/config/system"), "hive");
}

TEST_F(PeImgTest, RefusesWhatIsNotAMountedImage) {
  struct Case {
    const char* Arguments;
    int ExitCode;
    const char* Message;
  };
  for (const Case& c : {Case{"/prep C:\\Work\\Plain /f", 1, "holds no mounted Windows PE image"},
                        Case{"/prep C:\\Work\\Missing /f", 1, "'C:\\Work\\Missing' does not exist"},
                        Case{"/prep C:\\Work\\Mount", 2, "unsupported arguments '/prep C:\\Work\\Mount'"},
                        Case{"/cleanup C:\\Work\\Mount /f", 2, "unsupported arguments"}}) {
    auto run = RunStandIn("qbcd-peimg", c.Arguments, "C:\\Work");
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Arguments;
    // Each message only has to appear somewhere in the output.
    EXPECT_NE(run.Text().find(c.Message), std::string::npos) << c.Arguments << "\n" << run.Text();
  }
}

}  // namespace
