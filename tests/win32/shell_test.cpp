// The shell service on Windows: special folders as a 32-bit program sees them, the Windows and
// system folders, drives, and opening a program through the shell.
#include "platform/shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "creator/registry/registry_helpers.h"
#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/win32/win32_test_support.h"

namespace {

using namespace platform;

// Windows compares paths without regard to case, so these tests compare upper-cased copies; the
// cast to unsigned char keeps toupper defined for bytes above 127.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(Shell, WindowsAndSystemFoldersExistAndNest) {
  const std::string windows = Shell().WindowsDirectory(), system = Shell().SystemDirectory();
  EXPECT_TRUE(Files().DirectoryExists(windows)) << windows;
  EXPECT_TRUE(Files().DirectoryExists(system)) << system;
  // rfind from position 0 matches only at the start, so this checks that the system folder lies
  // inside the Windows folder, e.g. C:\WINDOWS\SYSTEM32 begins with C:\WINDOWS\; the added
  // backslash keeps a sibling such as C:\WINDOWSX from passing.
  EXPECT_EQ(Upper(system).rfind(Upper(windows) + "\\", 0), 0u) << system;
}

TEST(Shell, SpecialFoldersAreExistingFolders) {
  for (int csidl : {kCsidlWindows, kCsidlSystem, kCsidlProgramFiles, kCsidlAppData, kCsidlPersonal, kCsidlFonts}) {
    std::string path;
    ASSERT_TRUE(Shell().SpecialFolder(csidl, path)) << csidl;
    EXPECT_TRUE(Files().DirectoryExists(path)) << csidl << " " << path;
  }
  std::string windows;
  ASSERT_TRUE(Shell().SpecialFolder(kCsidlWindows, windows));
  EXPECT_EQ(Upper(windows), Upper(Shell().WindowsDirectory()));
}

// The placeholders fall back on the registry's program files value; both must name one folder.
TEST(Shell, ProgramFilesIsTheFolderTheRegistryNamesForThisProgramsView) {
  std::string fromShell, fromRegistry;
  ASSERT_TRUE(Shell().SpecialFolder(kCsidlProgramFiles, fromShell));
  ASSERT_TRUE(RegReadString(kHkeyLocalMachine, "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                            fromRegistry, 32));
  EXPECT_EQ(Upper(fromShell), Upper(fromRegistry));
}

TEST(Shell, AnUnknownFolderIsNotFound) {
  std::string path = "untouched";
  // The sentinel shows that a failed look-up leaves the output string as it was.
  EXPECT_FALSE(Shell().SpecialFolder(0x7F, path));
  EXPECT_EQ(path, "untouched");
}

TEST(Shell, DriveCIsAFixedDriveAndAbsentLettersHaveNoRoot) {
  const uint32_t drives = Shell().LogicalDrives();
  // Bit letter minus 'A' stands for that drive, so C is bit 2, mask 0x4.
  EXPECT_NE(drives & (1u << ('C' - 'A')), 0u);
  EXPECT_EQ(Shell().DriveType("C:\\"), kDriveFixed);
  // Checks only the highest absent letter from Z down to D, then stops; with all of them present
  // nothing is checked.
  for (char letter = 'Z'; letter >= 'D'; --letter) {
    if ((drives & (1u << (letter - 'A'))) != 0) continue;
    EXPECT_EQ(Shell().DriveType(std::string{letter, ':', '\\'}), kDriveNoRootDir) << letter;
    break;
  }
}

TEST(Shell, OpeningAProgramStartsItWithItsParametersInItsFolder) {
  qbcd_win32_test::TempFolder temp;
  const std::string child = qbcd_win32_test::ProgramFolder() + "\\qbcd_test_child.exe";
  // ShellExecute reports success with a value above 32; the child runs on its own, so its output
  // file is polled for below.
  EXPECT_GT(Shell().ShellExecute("open", child, "record opened.txt", temp.Path()), 32);
  bool opened = false;
  // Up to 200 tries 50 ms apart, about ten seconds; a file not yet written reads as empty and
  // gives no lines.
  for (int attempt = 0; attempt < 200 && !opened; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto lines = qbcd_win32_test::Lines(Files().ReadFile(temp / "opened.txt").value_or(""));
    opened = lines.size() == 3 && lines[1] == "record" && lines[2] == "opened.txt";
  }
  EXPECT_TRUE(opened);
}

}  // namespace
