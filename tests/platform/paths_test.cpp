// Windows path resolution on the simulated machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "machine/machine.h"
#include "platform/exception.h"
#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

// One table row holds three things: the Windows path given to ToNative, the Windows error it must
// return (0 for success), and the expected native path. The native path is compared only when the
// error is 0.
struct PathCase {
  const char* name;
  const char* windowsPath;
  int32_t error;
  const char* nativeSuffix;  // below the machine folder; "/" prefixed for absolute native paths
};

// Each case runs with the process's current folder set to the native form of
// C:\Users\Tester\Documents, which the relative and drive-only rows resolve against. TearDown puts
// the previous folder back so later suites see the usual one.
class PathResolution : public ::testing::TestWithParam<PathCase> {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    // Runs after machine_ is built, since members are constructed before SetUp and Native needs
    // the machine's folder.
    std::filesystem::current_path(machine_.Native("C:\\Users\\Tester\\Documents"));
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  qbcd_test::TempMachine machine_{64};
  std::filesystem::path previous_;
};

TEST_P(PathResolution, MapsToTheMachineFolder) {
  const PathCase& c = GetParam();
  std::string native;
  // ASSERT stops the case on a wrong code, so native is never compared after an unexpected
  // failure.
  ASSERT_EQ(platform::Machine::Current().ToNative(c.windowsPath, native), c.error);
  // For an expected failure the output string is not checked.
  if (c.error != 0) return;
  // Example: "drive_c/Windows" becomes Folder() + "/drive_c/Windows", while the Z: row's
  // "/usr/bin" is taken unchanged because it starts with '/'.
  const std::string expected =
      c.nativeSuffix[0] == '/' ? std::string(c.nativeSuffix) : machine_.Folder() + "/" + c.nativeSuffix;
  EXPECT_EQ(native, expected);
}

// For parts that already exist, the letter case comes from the disk, so "c:\WINDOWS\system32"
// gives "Windows/System32". New parts keep the case they were written in. Dot and dot-dot fold
// away, and ".." never climbs above the drive root.
INSTANTIATE_TEST_SUITE_P(
    Table, PathResolution,
    ::testing::Values(PathCase{"Exact", "C:\\Windows\\System32", 0, "drive_c/Windows/System32"},
                      PathCase{"LetterCaseOfExistingParts", "c:\\WINDOWS\\system32", 0, "drive_c/Windows/System32"},
                      PathCase{"NewPartsAsWritten", "C:\\windows\\NewFolder\\Sub", 0, "drive_c/Windows/NewFolder/Sub"},
                      PathCase{"TrailingBackslash", "C:\\Program Files\\", 0, "drive_c/Program Files"},
                      PathCase{"ForwardSlashes", "C:/Program Files (x86)/Common Files", 0,
                               "drive_c/Program Files (x86)/Common Files"},
                      PathCase{"BareDriveOnCurrentDriveIsCurrentFolder", "C:", 0, "drive_c/Users/Tester/Documents"},
                      PathCase{"DriveRoot", "C:\\", 0, "drive_c"},
                      PathCase{"Relative", "..\\Desktop", 0, "drive_c/Users/Tester/Desktop"},
                      PathCase{"RootedWithoutDrive", "\\Windows", 0, "drive_c/Windows"},
                      PathCase{"DotDotStopsAtRoot", "C:\\..\\..\\Windows\\.\\Fonts", 0, "drive_c/Windows/Fonts"},
                      PathCase{"TrailingDotsAndBlanksDropped", "C:\\Windows. \\Fonts", 0, "drive_c/Windows/Fonts"},
                      PathCase{"UnknownDrive", "Q:\\Data", platform::kErrorPathNotFound, ""},
                      PathCase{"InvalidCharacter", "C:\\Win<dows", platform::kErrorInvalidName, ""},
                      PathCase{"UncPath", "\\\\server\\share", 53, ""},
                      PathCase{"ZIsTheNativeRoot", "Z:\\usr\\bin", 0, "/usr/bin"}),
    qbcd_test::CaseName());

// Reverse mapping: a native path inside drive_c gives a C: path, and drive_c itself gives "C:\"
// with its backslash. Any other native path is placed under Z:.
TEST(PathResolution, NativeToWindowsPrefersTheDriveOverZ) {
  qbcd_test::TempMachine machine;
  const auto& current = platform::Machine::Current();
  EXPECT_EQ(current.ToWindows(machine.Folder() + "/drive_c/Windows"), "C:\\Windows");
  EXPECT_EQ(current.ToWindows(machine.Folder() + "/drive_c"), "C:\\");
  EXPECT_EQ(current.ToWindows("/usr/share"), "Z:\\usr\\share");
}

// A folder without machine.ini must fail in the constructor with a platform::Exception whose text
// names "qbcd-machine init".
TEST(PathResolution, BrokenMachineFileIsAClearError) {
  const std::string folder = qbcd_test::MakeTempFolder("qbcd-broken");
  try {
    platform::Machine machine(folder);
    FAIL() << "a folder without machine.ini was accepted";
  } catch (const platform::Exception& error) {
    EXPECT_NE(std::string(error.what()).find("qbcd-machine init"), std::string::npos) << error.what();
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
