#include "creator/files/file_names.h"

#include <gtest/gtest.h>

namespace qbcd {
namespace {

struct NameParts {
  std::string path, drive, folder, name;
};

class FileNamePartsTest : public testing::TestWithParam<NameParts> {};

TEST_P(FileNamePartsTest, SplitsAtLastBackslashOrDriveColon) {
  const NameParts& parts = GetParam();
  EXPECT_EQ(ExtractFileDrive(parts.path), parts.drive);
  EXPECT_EQ(ExtractFilePath(parts.path), parts.folder);
  EXPECT_EQ(ExtractFileName(parts.path), parts.name);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FileNamePartsTest,
    testing::Values(NameParts{"C:\\A\\b.txt", "C:", "C:\\A\\", "b.txt"}, NameParts{"C:b.txt", "C:", "C:", "b.txt"},
                    NameParts{"C:\\A\\", "C:", "C:\\A\\", ""}, NameParts{"b.txt", "", "", "b.txt"},
                    NameParts{"\\\\srv\\share\\x\\y.exe", "\\\\srv\\share", "\\\\srv\\share\\x\\", "y.exe"}));

struct RelativeCase {
  std::string base, path, expected;
};

class RelativePathTest : public testing::TestWithParam<RelativeCase> {};

TEST_P(RelativePathTest, DropsCommonFoldersAndClimbsTheRest) {
  EXPECT_EQ(ExtractRelativePath(GetParam().base, GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RelativePathTest,
    testing::Values(RelativeCase{"C:\\A\\*.exe", "C:\\A\\B\\C\\x.exe", "B\\C\\x.exe"},
                    RelativeCase{"C:\\A\\*.exe", "C:\\A\\x.exe", "x.exe"},
                    RelativeCase{"c:\\a\\b\\*.exe", "C:\\A\\B\\x.exe", "x.exe"},  // letter case ignored
                    RelativeCase{"C:\\A\\B\\*.exe", "C:\\A\\D\\x.exe", "..\\D\\x.exe"},
                    RelativeCase{"C:\\A\\B\\C\\*.*", "C:\\x.exe", "..\\..\\..\\x.exe"},
                    RelativeCase{"C:\\A\\*.exe", "D:\\A\\x.exe", "D:\\A\\x.exe"}));  // another drive

TEST(IncludeTrailingBackslashTest, AddsOnlyAMissingBackslash) {
  EXPECT_EQ(IncludeTrailingBackslash("C:\\A"), "C:\\A\\");
  EXPECT_EQ(IncludeTrailingBackslash("C:\\A\\"), "C:\\A\\");
  EXPECT_EQ(IncludeTrailingBackslash(""), "\\");
}

}  // namespace
}  // namespace qbcd
