/*
 * Checks the path helpers on Windows-style text: splitting a path into drive, folder and name,
 * making a path relative to a mask's folder, and adding a trailing backslash.
 */
#include "creator/files/file_names.h"

#include <gtest/gtest.h>

#include "base/text_rules.h"
#include "tests/support/case_names.h"

namespace qbcd {
namespace {

struct NameParts {
  const char* name;
  std::string path, drive, folder, fileName;
};

class FileNamePartsTest : public testing::TestWithParam<NameParts> {};

// The folder part keeps its trailing backslash, or only the drive's colon, and the name is what
// follows; for a UNC path the drive is the server and share.
TEST_P(FileNamePartsTest, SplitsAtLastBackslashOrDriveColon) {
  const NameParts& parts = GetParam();
  EXPECT_EQ(ExtractFileDrive(parts.path), parts.drive);
  EXPECT_EQ(text_rules::ExtractFilePath(parts.path), parts.folder);
  EXPECT_EQ(text_rules::ExtractFileName(parts.path), parts.fileName);
}

// Drive-relative "C:b.txt" splits at the colon, so its folder is just "C:".
INSTANTIATE_TEST_SUITE_P(Paths, FileNamePartsTest,
                         testing::Values(NameParts{"FullPath", "C:\\A\\b.txt", "C:", "C:\\A\\", "b.txt"},
                                         NameParts{"DriveRelative", "C:b.txt", "C:", "C:", "b.txt"},
                                         NameParts{"FolderOnly", "C:\\A\\", "C:", "C:\\A\\", ""},
                                         NameParts{"BareName", "b.txt", "", "", "b.txt"},
                                         NameParts{"UncShare", "\\\\srv\\share\\x\\y.exe", "\\\\srv\\share",
                                                   "\\\\srv\\share\\x\\", "y.exe"}),
                         qbcd_test::CaseName());

struct RelativeCase {
  const char* name;
  std::string base, path, expected;
};

class RelativePathTest : public testing::TestWithParam<RelativeCase> {};

// The base is a mask whose folder counts: from C:\A\B\C\*.* to C:\x.exe three folders are climbed,
// giving "..\..\..\x.exe"; a path on another drive comes back whole.
TEST_P(RelativePathTest, DropsCommonFoldersAndClimbsTheRest) {
  EXPECT_EQ(ExtractRelativePath(GetParam().base, GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RelativePathTest,
    testing::Values(RelativeCase{"DeeperFolder", "C:\\A\\*.exe", "C:\\A\\B\\C\\x.exe", "B\\C\\x.exe"},
                    RelativeCase{"SameFolder", "C:\\A\\*.exe", "C:\\A\\x.exe", "x.exe"},
                    RelativeCase{"LetterCaseIgnored", "c:\\a\\b\\*.exe", "C:\\A\\B\\x.exe", "x.exe"},
                    RelativeCase{"SiblingFolder", "C:\\A\\B\\*.exe", "C:\\A\\D\\x.exe", "..\\D\\x.exe"},
                    RelativeCase{"ClimbsToTheRoot", "C:\\A\\B\\C\\*.*", "C:\\x.exe", "..\\..\\..\\x.exe"},
                    RelativeCase{"AnotherDrive", "C:\\A\\*.exe", "D:\\A\\x.exe", "D:\\A\\x.exe"}),
    qbcd_test::CaseName());

TEST(IncludeTrailingBackslashTest, AddsOnlyAMissingBackslash) {
  EXPECT_EQ(IncludeTrailingBackslash("C:\\A"), "C:\\A\\");
  EXPECT_EQ(IncludeTrailingBackslash("C:\\A\\"), "C:\\A\\");
  // An empty path becomes a lone backslash.
  EXPECT_EQ(IncludeTrailingBackslash(""), "\\");
}

}  // namespace
}  // namespace qbcd
