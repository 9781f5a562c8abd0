// The file service on the Windows file system: existence, folders, enumeration, whole files,
// exclusive creation, reads and writes at an offset, paths and the shell's copy and delete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/support/case_names.h"
#include "tests/win32/win32_test_support.h"

namespace {

using namespace platform;
using qbcd_win32_test::TempFolder;

// Each test gets its own TempFolder; temp_ / name is the path of name inside it.
class FilesTest : public ::testing::Test {
 protected:
  TempFolder temp_;
};

// A trailing backslash must not stop a folder from being found, and neither check may answer true
// for the other kind of entry.
TEST_F(FilesTest, FilesAndFoldersAreToldApart) {
  temp_.WriteFile("file.txt");
  EXPECT_TRUE(Files().FileExists(temp_ / "file.txt"));
  EXPECT_FALSE(Files().DirectoryExists(temp_ / "file.txt"));
  EXPECT_TRUE(Files().DirectoryExists(temp_.Path()));
  EXPECT_TRUE(Files().DirectoryExists(temp_.Path() + "\\"));
  EXPECT_FALSE(Files().FileExists(temp_.Path()));
  EXPECT_FALSE(Files().FileExists(temp_ / "missing"));
  EXPECT_TRUE(Files().DirectoryExists("C:\\"));
}

// Passing an existing folder again still succeeds. The call fails when a path component is a file.
TEST_F(FilesTest, ForceDirectoriesCreatesEveryMissingParent) {
  EXPECT_TRUE(Files().ForceDirectories(temp_ / "a\\b\\c\\"));
  EXPECT_TRUE(Files().DirectoryExists(temp_ / "a\\b\\c"));
  EXPECT_TRUE(Files().ForceDirectories(temp_ / "a\\b"));
  temp_.WriteFile("file");
  EXPECT_FALSE(Files().ForceDirectories(temp_ / "file\\below"));
}

// The content holds CR LF, a NUL and 0xFF, and its explicit length of 12 keeps the NUL from ending
// it. Writing "" must empty the file. WriteFile creates no missing folders, and a second delete of
// the same file fails.
TEST_F(FilesTest, WholeFilesKeepEveryByte) {
  const std::string bytes("line\r\n\0\xff end", 12);
  ASSERT_TRUE(Files().WriteFile(temp_ / "data.bin", bytes));
  EXPECT_EQ(Files().ReadFile(temp_ / "data.bin"), bytes);
  ASSERT_TRUE(Files().WriteFile(temp_ / "data.bin", ""));
  EXPECT_EQ(Files().ReadFile(temp_ / "data.bin"), "");
  EXPECT_EQ(Files().ReadFile(temp_ / "missing"), std::nullopt);
  EXPECT_FALSE(Files().WriteFile(temp_ / "no folder\\data.bin", bytes));
  EXPECT_TRUE(Files().DeleteFile(temp_ / "data.bin"));
  EXPECT_FALSE(Files().DeleteFile(temp_ / "data.bin"));
}

// Sorted by byte value, so comparisons do not depend on the order in which entries are enumerated.
std::vector<std::string> Names(const std::vector<FindData>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.Name);
  std::sort(names.begin(), names.end());
  return names;
}

// "*.txt" must also match "two.TXT", so the mask ignores case. The second call reuses the same
// vector, and its expectation of exactly six names requires FindFiles to replace earlier entries
// rather than append to them.
TEST_F(FilesTest, FindFilesListsMatchesWithAttributesAndSizes) {
  temp_.WriteFile("one.txt", "12345");
  temp_.WriteFile("two.TXT", "");
  temp_.WriteFile("three.xml");
  Files().ForceDirectories(temp_ / "sub");
  std::vector<FindData> entries;
  ASSERT_EQ(Files().FindFiles(temp_ / "*.txt", entries), kErrorSuccess);
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"one.txt", "two.TXT"}));
  for (const auto& entry : entries) {
    if (entry.Name == "one.txt") {
      EXPECT_EQ(entry.Size, 5u);
    }
  }

  ASSERT_EQ(Files().FindFiles(temp_ / "*", entries), kErrorSuccess);
  // "." and ".." are listed too, and they carry the folder attribute just as "sub" does.
  EXPECT_EQ(Names(entries), (std::vector<std::string>{".", "..", "one.txt", "sub", "three.xml", "two.TXT"}));
  for (const auto& entry : entries)
    EXPECT_EQ((entry.Attributes & kFileAttributeDirectory) != 0, entry.Name == "sub" || entry.Name[0] == '.')
        << entry.Name;
}

// A missing match in an existing folder and a missing folder give different codes, and the first
// case leaves the vector empty.
TEST_F(FilesTest, FindFilesAnswersWhyNothingWasFound) {
  std::vector<FindData> entries;
  EXPECT_EQ(Files().FindFiles(temp_ / "*.none", entries), kErrorFileNotFound);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(Files().FindFiles(temp_ / "missing\\*", entries), kErrorPathNotFound);
}

// The current folder is shared by the whole process, so the test sets it back at its end for the
// tests that follow.
TEST_F(FilesTest, RelativePathsResolveAgainstTheCurrentFolder) {
  const std::string previous = Files().CurrentDirectory();
  ASSERT_TRUE(Files().SetCurrentDirectory(temp_.Path()));
  EXPECT_EQ(Files().CurrentDirectory(), temp_.Path());
  // The "." and ".." parts are resolved against the current folder: a, then up again, then b and c
  // give b\c below temp_.
  EXPECT_EQ(Files().FullPath("a\\..\\b\\.\\c"), temp_ / "b\\c");
  temp_.WriteFile("here.txt");
  EXPECT_TRUE(Files().FileExists("here.txt"));
  EXPECT_FALSE(Files().SetCurrentDirectory(temp_ / "missing"));
  Files().SetCurrentDirectory(previous);
}

struct ShellOperationCase {
  const char* name;
  // Paths relative to temp_; each file is written with its own relative path as its content.
  std::vector<std::string> Folders, Files;  // made before the operation
  uint32_t Operation;
  std::string From, To;
  uint16_t Flags;
  // Paths relative to temp_, each checked for being a file or a folder after the operation.
  std::vector<std::string> ThereAfter, GoneAfter;
};

class ShellOperation : public FilesTest, public ::testing::WithParamInterface<ShellOperationCase> {};

TEST_P(ShellOperation, FollowsTheShellsRules) {
  const auto& operation = GetParam();
  for (const auto& folder : operation.Folders) ASSERT_TRUE(Files().ForceDirectories(temp_ / folder));
  for (const auto& file : operation.Files) temp_.WriteFile(file, file);
  // An empty To stays empty instead of becoming temp_ itself, so a delete is given no destination.
  const std::string to = operation.To.empty() ? "" : temp_ / operation.To;
  ASSERT_EQ(Files().ShellFileOperation(operation.Operation, temp_ / operation.From, to, operation.Flags), 0);
  for (const auto& path : operation.ThereAfter)
    EXPECT_TRUE(Files().FileExists(temp_ / path) || Files().DirectoryExists(temp_ / path)) << path;
  for (const auto& path : operation.GoneAfter)
    EXPECT_FALSE(Files().FileExists(temp_ / path) || Files().DirectoryExists(temp_ / path)) << path;
}

// Asks no confirmation and shows no error dialog, so a copy cannot stop to wait for input.
constexpr uint16_t kCopyFlags = kFofNoConfirmation | kFofNoErrorUi;

// FileToNewNameWithMissingParents creates "new" and names the copy b.txt, so no new\a.txt appears.
// A folder copied to a missing destination becomes that destination, giving copy\deep\f, while one
// copied into an existing folder becomes a subfolder, giving copy\src\f.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellOperation,
    ::testing::Values(
        ShellOperationCase{
            "FileIntoFolder", {"dest"}, {"a.txt"}, kFoCopy, "a.txt", "dest", kCopyFlags, {"dest\\a.txt", "a.txt"}, {}},
        ShellOperationCase{"FileToNewNameWithMissingParents",
                           {},
                           {"a.txt"},
                           kFoCopy,
                           "a.txt",
                           "new\\b.txt",
                           kCopyFlags,
                           {"new\\b.txt"},
                           {"new\\a.txt"}},
        ShellOperationCase{"FolderToMissingDestinationBecomesTheCopy",
                           {"src\\deep"},
                           {"src\\deep\\f"},
                           kFoCopy,
                           "src",
                           "copy",
                           kCopyFlags,
                           {"copy\\deep\\f"},
                           {"copy\\src"}},
        ShellOperationCase{"FolderIntoExistingFolderBecomesASubfolder",
                           {"src", "copy"},
                           {"src\\f"},
                           kFoCopy,
                           "src",
                           "copy",
                           kCopyFlags,
                           {"copy\\src\\f"},
                           {"copy\\f"}},
        ShellOperationCase{"MaskCopiesEveryMatch",
                           {"dest"},
                           {"a.exe", "b.exe", "c.txt"},
                           kFoCopy,
                           "*.exe",
                           "dest",
                           kCopyFlags,
                           {"dest\\a.exe", "dest\\b.exe"},
                           {"dest\\c.txt"}},
        ShellOperationCase{"DeleteRemovesAFolderWithItsContent",
                           {"old\\deep"},
                           {"old\\deep\\f"},
                           kFoDelete,
                           "old",
                           "",
                           kFofNoConfirmation,
                           {},
                           {"old"}},
        ShellOperationCase{"DeleteRemovesAFile",
                           {},
                           {"a.txt", "b.txt"},
                           kFoDelete,
                           "a.txt",
                           "",
                           kFofNoConfirmation,
                           {"b.txt"},
                           {"a.txt"}}),
    qbcd_test::CaseName());

// kCopyFlags asks no confirmation, so an existing b.txt is replaced at once.
TEST_F(FilesTest, CopyOverwritesAnExistingFileWithoutAsking) {
  temp_.WriteFile("a.txt", "new");
  temp_.WriteFile("b.txt", "old");
  ASSERT_EQ(Files().ShellFileOperation(kFoCopy, temp_ / "a.txt", temp_ / "b.txt", kCopyFlags), 0);
  EXPECT_EQ(Files().ReadFile(temp_ / "b.txt"), "new");
}

// "RUN.LOG" appends to run.log because names ignore case. The 9 bytes include a NUL, giving 7 + 9
// = 16 bytes in all. Appending to a folder fails, and no missing folder is created.
TEST_F(FilesTest, AppendKeepsWhatTheFileHeldAndCreatesAMissingOne) {
  EXPECT_TRUE(Files().AppendFile(temp_ / "empty.log", ""));
  EXPECT_EQ(Files().ReadFile(temp_ / "empty.log"), "") << "empty bytes only create the file";
  ASSERT_TRUE(Files().AppendFile(temp_ / "run.log", "first\r\n"));
  ASSERT_TRUE(Files().AppendFile(temp_ / "RUN.LOG", std::string("second\0\r\n", 9)));
  EXPECT_EQ(Files().ReadFile(temp_ / "run.log"), std::string("first\r\nsecond\0\r\n", 16));
  EXPECT_FALSE(Files().AppendFile(temp_ / "missing\\run.log", "x"));
  EXPECT_FALSE(Files().DirectoryExists(temp_ / "missing")) << "missing folders are not created";
  EXPECT_FALSE(Files().AppendFile(temp_.Path(), "x"));
}

TEST_F(FilesTest, ANewFileIsMadeOnlyWhereNothingIs) {
  // Starts at -1 so that the first check proves the call writes the error even on success.
  int32_t error = -1;
  EXPECT_TRUE(Files().CreateNewFile(temp_ / "run.log", error));
  EXPECT_EQ(error, kErrorSuccess);
  EXPECT_EQ(Files().ReadFile(temp_ / "run.log"), "");
  temp_.WriteFile("kept.log", "kept");
  // Any existing entry, whatever the case of its name and whether file or folder, makes the call
  // fail with kErrorFileExists and leaves the entry untouched.
  EXPECT_FALSE(Files().CreateNewFile(temp_ / "KEPT.LOG", error));
  EXPECT_EQ(error, kErrorFileExists);
  EXPECT_EQ(Files().ReadFile(temp_ / "kept.log"), "kept");
  ASSERT_TRUE(Files().ForceDirectories(temp_ / "folder"));
  EXPECT_FALSE(Files().CreateNewFile(temp_ / "folder", error));
  EXPECT_EQ(error, kErrorFileExists) << "a folder is something there too";
  EXPECT_FALSE(Files().CreateNewFile(temp_ / "missing\\run.log", error));
  EXPECT_EQ(error, kErrorPathNotFound);
}

// The file ends where the written bytes end. The 14-byte "Copying\r\n10%\r\n" with 12 bytes
// written at 9 becomes 21 bytes. Writing "\r\n" at 7 then cuts it to 9 bytes, and writing 3 bytes
// at 2 into the emptied file gives 5 bytes with two zeros first.
TEST_F(FilesTest, WriteAtReplacesTheTailOfAFileAndNeverCreatesOne) {
  temp_.WriteFile("run.log", "Copying\r\n10%\r\n");
  ASSERT_TRUE(Files().WriteFileAt(temp_ / "RUN.LOG", 9, "100%, done\r\n"));
  EXPECT_EQ(Files().ReadFile(temp_ / "run.log"), "Copying\r\n100%, done\r\n") << "longer";
  ASSERT_TRUE(Files().WriteFileAt(temp_ / "run.log", 7, "\r\n"));
  EXPECT_EQ(Files().ReadFile(temp_ / "run.log"), "Copying\r\n") << "shorter: what followed is cut";
  ASSERT_TRUE(Files().WriteFileAt(temp_ / "run.log", 0, ""));
  EXPECT_EQ(Files().ReadFile(temp_ / "run.log"), "");
  ASSERT_TRUE(Files().WriteFileAt(temp_ / "run.log", 2, std::string("a\0b", 3)));
  EXPECT_EQ(Files().ReadFile(temp_ / "run.log"), std::string("\0\0a\0b", 5)) << "a gap before the bytes is zeros";
  EXPECT_FALSE(Files().WriteFileAt(temp_ / "new.log", 0, "x"));
  EXPECT_FALSE(Files().FileExists(temp_ / "new.log"));
  EXPECT_FALSE(Files().WriteFileAt(temp_.Path(), 0, "x")) << "a folder";
}

// Reads stop at the file's end. An offset at or past the end answers an empty string, not nullopt,
// even for UINT64_MAX, where offset plus count must not overflow. SIZE_MAX reads everything from
// the offset on, and only a missing file or a folder gives nullopt.
TEST_F(FilesTest, ReadAtAnswersTheBytesThere) {
  temp_.WriteFile("ten.bin", "0123456789");
  const std::string file = temp_ / "TEN.BIN";
  EXPECT_EQ(Files().ReadFileAt(file, 0, 4), "0123");
  EXPECT_EQ(Files().ReadFileAt(file, 3, 2), "34");
  EXPECT_EQ(Files().ReadFileAt(file, 8, 4), "89") << "across the end";
  EXPECT_EQ(Files().ReadFileAt(file, 10, 4), "") << "at the end";
  EXPECT_EQ(Files().ReadFileAt(file, 100, 1), "") << "past the end";
  EXPECT_EQ(Files().ReadFileAt(file, UINT64_MAX, 4), "") << "beyond any offset";
  EXPECT_EQ(Files().ReadFileAt(file, 6, SIZE_MAX), "6789") << "everything asked";
  EXPECT_EQ(Files().ReadFileAt(temp_ / "missing.bin", 0, 4), std::nullopt);
  EXPECT_EQ(Files().ReadFileAt(temp_.Path(), 0, 4), std::nullopt) << "a folder";
}

// A copy into the folder's own subtree answers kDeDestSubtree and creates nothing; this holds for
// different spellings and for a missing target. "bootstrap" begins with "boot" but is not below
// it, so the check has to compare whole path components.
TEST_F(FilesTest, AFolderIsNeverCopiedIntoItself) {
  ASSERT_TRUE(Files().ForceDirectories(temp_ / "boot\\fonts"));
  temp_.WriteFile("boot\\bcd");
  EXPECT_EQ(Files().ShellFileOperation(kFoCopy, temp_ / "boot", temp_ / "boot\\fonts", kCopyFlags), kDeDestSubtree);
  EXPECT_EQ(Files().ShellFileOperation(kFoCopy, temp_ / "BOOT", temp_ / "boot\\Fonts\\new", kCopyFlags), kDeDestSubtree)
      << "spelt otherwise, to a new folder";
  EXPECT_FALSE(Files().DirectoryExists(temp_ / "boot\\fonts\\boot"));
  EXPECT_FALSE(Files().DirectoryExists(temp_ / "boot\\fonts\\new"));
  EXPECT_EQ(Files().ShellFileOperation(kFoCopy, temp_ / "boot", temp_ / "bootstrap", kCopyFlags), kErrorSuccess)
      << "a sibling whose name starts alike is no subfolder";
  EXPECT_TRUE(Files().FileExists(temp_ / "bootstrap\\bcd"));
}

}  // namespace
