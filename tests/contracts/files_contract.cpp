// What every implementation of platform::IFiles answers, as its interface states it: existence,
// folders, enumeration, whole files, appends, exclusive creation, reads and writes at an offset,
// paths against the current folder, and the shell's copy and delete. Each test works in a scratch
// folder of the platform's own (tests/contracts/scratch_folder.h); cases that only one implementation
// can run stay in that platform's tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/text_rules.h"
#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/contracts/scratch_folder.h"
#include "tests/support/case_names.h"

namespace {

using namespace platform;

// Copies run without confirmation prompts or error dialogs. Deletes in Delete and the shell cases
// pass only kFofNoConfirmation.
constexpr uint16_t kCopyFlags = kFofNoConfirmation | kFofNoErrorUi;

// Every path the tests build goes through At, so all files land below the scratch folder that
// scratch_ creates for each test.
class FilesContract : public ::testing::Test {
 protected:
  // Joins with a backslash. Callers may spell the relative part in any case, since the contract
  // treats names without regard to case.
  std::string At(const std::string& relative) const { return scratch_->Path() + "\\" + relative; }

  // A file with the given content, its folders made first.
  void Put(const std::string& relative, const std::string& content = "x") const {
    // ExtractFilePath gives the folder part of the full path. An ASSERT inside a helper returns
    // only from Put, so the calling test keeps running after a failed Put.
    ASSERT_TRUE(Files().ForceDirectories(text_rules::ExtractFilePath(At(relative)))) << relative;
    ASSERT_TRUE(Files().WriteFile(At(relative), content)) << relative;
  }
  // "<missing>" stands apart from "", so one EXPECT_EQ tells an absent file from an empty one.
  std::string Read(const std::string& relative) const { return Files().ReadFile(At(relative)).value_or("<missing>"); }
  // True for a file or a folder, so checks of what is gone need not know which it was.
  bool Exists(const std::string& relative) const {
    return Files().FileExists(At(relative)) || Files().DirectoryExists(At(relative));
  }
  // Returns the shell operation's code, which the tests expect to be 0 on success.
  int32_t Copy(const std::string& from, const std::string& to) const {
    return Files().ShellFileOperation(kFoCopy, At(from), At(to), kCopyFlags);
  }
  int32_t Delete(const std::string& relative) const {
    // A delete has no destination, so an empty string is passed instead of a path below the
    // scratch folder.
    return Files().ShellFileOperation(kFoDelete, At(relative), "", kFofNoConfirmation);
  }

  // Every entry below Relative, folders with a trailing backslash, sorted: a picture of a tree to
  // compare before and after an operation that must leave it alone.
  std::vector<std::string> Tree(const std::string& relative) const {
    // Sorting makes the picture independent of the order in which FindFiles enumerates.
    std::vector<std::string> tree;
    AddTree(relative, "", tree);
    std::sort(tree.begin(), tree.end());
    return tree;
  }

  // Made by the member initialiser when the fixture is constructed, before any test body runs, and
  // released with the fixture.
  std::unique_ptr<qbcd_contract::IScratchFolder> scratch_ = qbcd_contract::NewScratchFolder();

 private:
  // Recurses into each folder. Folder is the path below the scratch folder used to search, and
  // shown is the prefix recorded in the picture. Skipping "." and ".." keeps the recursion from
  // revisiting the same or the parent folder. For Kit holding boot\bcd, the picture gets "boot\"
  // and then "boot\bcd".
  void AddTree(const std::string& folder, const std::string& shown, std::vector<std::string>& tree) const {
    std::vector<FindData> entries;
    Files().FindFiles(At(folder + "\\*"), entries);
    for (const auto& entry : entries) {
      if (entry.Name == "." || entry.Name == "..") continue;
      if ((entry.Attributes & kFileAttributeDirectory) == 0) {
        tree.push_back(shown + entry.Name);
        continue;
      }
      tree.push_back(shown + entry.Name + "\\");
      AddTree(folder + "\\" + entry.Name, shown + entry.Name + "\\", tree);
    }
  }
};

// Enumeration order is not part of the contract, so names are sorted before comparing.
std::vector<std::string> SortedNames(const std::vector<FindData>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.Name);
  std::sort(names.begin(), names.end());
  return names;
}

// Case is ignored, a trailing backslash still names a folder, and a file is never reported as a
// folder or the other way round. The drive root must count as an existing folder.
TEST_F(FilesContract, FilesAndFoldersAreToldApart) {
  Put("Data\\a.txt");
  EXPECT_TRUE(Files().FileExists(At("data\\A.TXT"))) << "names without regard to case";
  EXPECT_FALSE(Files().DirectoryExists(At("Data\\a.txt")));
  EXPECT_TRUE(Files().DirectoryExists(At("Data")));
  EXPECT_TRUE(Files().DirectoryExists(At("Data\\")));
  EXPECT_FALSE(Files().FileExists(At("Data")));
  EXPECT_FALSE(Files().FileExists(At("missing")));
  EXPECT_FALSE(Files().DirectoryExists(At("missing")));
  EXPECT_TRUE(Files().DirectoryExists("C:\\"));
}

// A trailing backslash is accepted, and a folder that already exists is success. A file standing
// where a folder must go makes the call fail, and nothing is created below it.
TEST_F(FilesContract, ForceDirectoriesCreatesEveryMissingParent) {
  EXPECT_TRUE(Files().ForceDirectories(At("a\\b\\c\\")));
  EXPECT_TRUE(Files().DirectoryExists(At("a\\b\\c")));
  EXPECT_TRUE(Files().ForceDirectories(At("a\\b"))) << "a folder that exists";
  Put("file");
  EXPECT_FALSE(Files().ForceDirectories(At("file\\below")));
  EXPECT_FALSE(Files().DirectoryExists(At("file\\below")));
}

// The mask matches without regard to case and does not descend into sub, so inner.txt is not
// listed. Sizes are the byte counts written by Put.
TEST_F(FilesContract, FindFilesListsMatchesWithAttributesAndSizes) {
  Put("one.txt", "12345");
  Put("two.TXT", "");
  Put("three.xml");
  Put("sub\\inner.txt");
  std::vector<FindData> entries;
  ASSERT_EQ(Files().FindFiles(At("*.txt"), entries), kErrorSuccess);
  EXPECT_EQ(SortedNames(entries), (std::vector<std::string>{"one.txt", "two.TXT"})) << "without regard to case";
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.Size, entry.Name == "one.txt" ? 5u : 0u) << entry.Name;
    EXPECT_EQ(entry.Attributes & kFileAttributeDirectory, 0u) << entry.Name;
  }

  // The same vector is reused. The expected list has exactly six names, so FindFiles must replace
  // the earlier results rather than append to them. The dot entries are reported as folders.
  ASSERT_EQ(Files().FindFiles(At("*"), entries), kErrorSuccess);
  EXPECT_EQ(SortedNames(entries), (std::vector<std::string>{".", "..", "one.txt", "sub", "three.xml", "two.TXT"}));
  for (const auto& entry : entries)
    EXPECT_EQ((entry.Attributes & kFileAttributeDirectory) != 0, entry.Name == "sub" || entry.Name[0] == '.')
        << entry.Name;
}

// Unlike an ordinary folder, a drive root lists neither "." nor "..".
TEST_F(FilesContract, ADriveRootHasNoDotEntries) {
  std::vector<FindData> entries;
  ASSERT_EQ(Files().FindFiles("C:\\*", entries), kErrorSuccess);
  EXPECT_FALSE(std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.Name == ".."; }));
  EXPECT_FALSE(std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.Name == "."; }));
}

// An existing folder with no match answers kErrorFileNotFound. A missing folder answers
// kErrorPathNotFound. Either way the list is left empty.
TEST_F(FilesContract, FindFilesAnswersWhyNothingWasFound) {
  Put("note.txt");
  std::vector<FindData> entries;
  EXPECT_EQ(Files().FindFiles(At("*.none"), entries), kErrorFileNotFound);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(Files().FindFiles(At("missing\\*.xml"), entries), kErrorPathNotFound);
  EXPECT_TRUE(entries.empty());
}

// The explicit length of 12 keeps the NUL and the 0xff byte inside the string; otherwise the
// literal would end at the NUL. Writing "" afterwards must replace the file, not keep the old
// bytes.
TEST_F(FilesContract, WholeFilesKeepEveryByte) {
  const std::string bytes("line\r\n\0\xff end", 12);
  ASSERT_TRUE(Files().WriteFile(At("data.bin"), bytes));
  EXPECT_EQ(Read("DATA.Bin"), bytes);
  ASSERT_TRUE(Files().WriteFile(At("data.bin"), "")) << "replaced whole";
  EXPECT_EQ(Read("data.bin"), "");
  // Both a missing file and a folder read as nullopt. A second DeleteFile on the same name returns
  // false.
  EXPECT_EQ(Files().ReadFile(At("missing")), std::nullopt);
  EXPECT_FALSE(Files().WriteFile(At("no folder\\data.bin"), bytes));
  EXPECT_FALSE(Exists("no folder")) << "the folder is not made";
  ASSERT_TRUE(Files().ForceDirectories(At("folder")));
  EXPECT_EQ(Files().ReadFile(At("folder")), std::nullopt) << "a folder";
  EXPECT_TRUE(Files().DeleteFile(At("data.bin")));
  EXPECT_FALSE(Files().FileExists(At("data.bin")));
  EXPECT_FALSE(Files().DeleteFile(At("data.bin")));
}

// Appending nothing still creates the file. The 9-byte second part, with its embedded NUL, follows
// the 7-byte first part for 16 bytes in all. RUN.LOG reaches the same file as run.log.
TEST_F(FilesContract, AppendKeepsWhatTheFileHeldAndCreatesAMissingOne) {
  EXPECT_TRUE(Files().AppendFile(At("empty.log"), ""));
  EXPECT_EQ(Read("empty.log"), "") << "empty bytes only create the file";
  ASSERT_TRUE(Files().AppendFile(At("run.log"), "first\r\n"));
  ASSERT_TRUE(Files().AppendFile(At("RUN.LOG"), std::string("second\0\r\n", 9)));
  EXPECT_EQ(Read("run.log"), std::string("first\r\nsecond\0\r\n", 16));
  // Append never creates folders and refuses a folder as its target.
  EXPECT_FALSE(Files().AppendFile(At("missing\\run.log"), "x"));
  EXPECT_FALSE(Exists("missing")) << "missing folders are not created";
  EXPECT_FALSE(Files().AppendFile(scratch_->Path(), "x")) << "a folder";
}

// What stands at the new file's place before, and what CreateNewFile answers.
enum class Before { Nothing, File, Folder };

struct NewFileCase {
  const char* name;
  Before Made;
  const char* Where;  // made below the scratch folder as Made says
  const char* Path;   // asked for
  int32_t Error;      // 0: the file is made
};

class NewFiles : public FilesContract, public ::testing::WithParamInterface<NewFileCase> {};

// Logs is always made first, so each case varies only what stands at Where.
TEST_P(NewFiles, AreMadeOnlyWhereNothingIs) {
  const auto& place = GetParam();
  ASSERT_TRUE(Files().ForceDirectories(At("Logs")));
  if (place.Made == Before::File) Put(place.Where, "kept");
  if (place.Made == Before::Folder) {
    ASSERT_TRUE(Files().ForceDirectories(At(place.Where)));
  }
  // error starts at -1 so the test can see that CreateNewFile sets it on success as well as on
  // refusal. The boolean result must agree with the code.
  int32_t error = -1;
  EXPECT_EQ(Files().CreateNewFile(At(place.Path), error), place.Error == kErrorSuccess);
  EXPECT_EQ(error, place.Error);
  if (place.Error == kErrorSuccess) {
    EXPECT_EQ(Read(place.Path), "") << "an empty file";
    return;
  }
  // After a refusal, whatever was there is unchanged: a file still holds "kept", a folder still
  // exists, and in AMissingFolder nothing was created at Where.
  EXPECT_EQ(Read(place.Where), place.Made == Before::File ? "kept" : "<missing>") << "what was there stays";
  EXPECT_EQ(Files().DirectoryExists(At(place.Where)), place.Made == Before::Folder) << "what was there stays";
}

// A file where a parent folder should be is kErrorPathNotFound, not kErrorFileExists. A folder at
// the file's own place counts as existing.
INSTANTIATE_TEST_SUITE_P(
    Places, NewFiles,
    ::testing::Values(
        NewFileCase{"Nothing", Before::Nothing, "Logs\\run.log", "Logs\\run.log", kErrorSuccess},
        NewFileCase{"NothingSpeltOtherwise", Before::Nothing, "Logs\\run.log", "LOGS\\run.log", kErrorSuccess},
        NewFileCase{"AFile", Before::File, "Logs\\run.log", "Logs\\RUN.LOG", kErrorFileExists},
        NewFileCase{"AFolder", Before::Folder, "Logs\\run.log", "Logs\\run.log", kErrorFileExists},
        NewFileCase{"AMissingFolder", Before::Nothing, "Logs\\Missing", "Logs\\Missing\\run.log", kErrorPathNotFound},
        NewFileCase{"AFileInTheFoldersPlace", Before::File, "Logs\\old", "Logs\\old\\run.log", kErrorPathNotFound}),
    qbcd_test::CaseName());

// Creation is exclusive: the second request for the same name is refused with kErrorFileExists
// instead of opening the file the first one made.
TEST_F(FilesContract, TwoRunsAskingForTheSameNewFileGetItOnce) {
  int32_t first = -1, second = -1;
  EXPECT_TRUE(Files().CreateNewFile(At("run.log"), first));
  EXPECT_EQ(first, kErrorSuccess);
  EXPECT_FALSE(Files().CreateNewFile(At("run.log"), second));
  EXPECT_EQ(second, kErrorFileExists);
}

// The file ends where the written bytes end. The start is 14 bytes; 5 bytes at offset 9 end at 14,
// so the length stays the same. 12 bytes at 9 make 21. "\r\n" at 7 leaves 9 bytes. Starting from
// an empty file, 3 bytes at offset 2 give 5 bytes, the first two of them zero.
TEST_F(FilesContract, WriteAtReplacesTheTailOfAFile) {
  Put("run.log", "Copying\r\n10%\r\n");
  ASSERT_TRUE(Files().WriteFileAt(At("RUN.LOG"), 9, "20%\r\n"));
  EXPECT_EQ(Read("run.log"), "Copying\r\n20%\r\n") << "the same length";
  ASSERT_TRUE(Files().WriteFileAt(At("run.log"), 9, "100%, done\r\n"));
  EXPECT_EQ(Read("run.log"), "Copying\r\n100%, done\r\n") << "longer";
  ASSERT_TRUE(Files().WriteFileAt(At("run.log"), 7, "\r\n"));
  EXPECT_EQ(Read("run.log"), "Copying\r\n") << "shorter: what followed is cut";
  ASSERT_TRUE(Files().WriteFileAt(At("run.log"), 0, ""));
  EXPECT_EQ(Read("run.log"), "") << "nothing at 0 empties the file";
  ASSERT_TRUE(Files().WriteFileAt(At("run.log"), 2, std::string("a\0b", 3)));
  EXPECT_EQ(Read("run.log"), std::string("\0\0a\0b", 5)) << "a gap before the bytes is zeros";
}

// A missing file, a missing folder and a folder are all refused. Nothing is created in any of
// these cases.
TEST_F(FilesContract, WriteAtNeverCreatesAFile) {
  EXPECT_FALSE(Files().WriteFileAt(At("run.log"), 0, "x"));
  EXPECT_FALSE(Files().FileExists(At("run.log")));
  EXPECT_FALSE(Files().WriteFileAt(At("missing\\run.log"), 0, "x"));
  EXPECT_FALSE(Exists("missing"));
  EXPECT_FALSE(Files().WriteFileAt(scratch_->Path(), 0, "x")) << "a folder";
}

// Reads of ten.bin, which holds "0123456789".
struct ReadAtCase {
  // Offset and count go to ReadFileAt unchanged; Bytes is what must come back.
  const char* name;
  uint64_t Offset;
  size_t Count;
  const char* Bytes;
};

class ReadsAt : public FilesContract, public ::testing::WithParamInterface<ReadAtCase> {};

TEST_P(ReadsAt, AnswerTheBytesThere) {
  Put("ten.bin", "0123456789");
  EXPECT_EQ(Files().ReadFileAt(At("TEN.BIN"), GetParam().Offset, GetParam().Count), GetParam().Bytes);
}

// A read is clipped at the end of the file: offset 8 with count 4 gives "89", and an offset at or
// past the end gives "". The last two cases use each type's maximum, where offset plus count would
// wrap, and must still answer only what lies in the file.
INSTANTIATE_TEST_SUITE_P(Places, ReadsAt,
                         ::testing::Values(ReadAtCase{"Start", 0, 4, "0123"}, ReadAtCase{"Middle", 3, 2, "34"},
                                           ReadAtCase{"Whole", 0, 10, "0123456789"},
                                           ReadAtCase{"AcrossTheEnd", 8, 4, "89"}, ReadAtCase{"AtTheEnd", 10, 4, ""},
                                           ReadAtCase{"PastTheEnd", 100, 1, ""}, ReadAtCase{"NothingAsked", 3, 0, ""},
                                           ReadAtCase{"FarBeyondAnyOffset", UINT64_MAX, 4, ""},
                                           ReadAtCase{"EverythingAsked", 6, SIZE_MAX, "6789"}),
                         qbcd_test::CaseName());

// No file or a folder answers nullopt, unlike a read past the end of a real file, which answers an
// empty string.
TEST_F(FilesContract, ReadAtAnswersNothingForWhatIsNoFile) {
  EXPECT_EQ(Files().ReadFileAt(At("missing.bin"), 0, 4), std::nullopt);
  EXPECT_EQ(Files().ReadFileAt(scratch_->Path(), 0, 4), std::nullopt) << "a folder";
}

// The current folder is the process's: it is set back whatever the test's outcome.
class CurrentFolderKept {
 public:
  CurrentFolderKept() : previous_(Files().CurrentDirectory()) {}
  ~CurrentFolderKept() { Files().SetCurrentDirectory(previous_); }
  CurrentFolderKept(const CurrentFolderKept&) = delete;
  CurrentFolderKept& operator=(const CurrentFolderKept&) = delete;

 private:
  std::string previous_;
};

// kept is declared first, so it is destroyed last and restores the folder after everything else in
// the test. Setting the folder accepts a trailing backslash; reading it back answers without one.
// FullPath removes "a\.." and ".", so a\..\b\.\c becomes b\c below the scratch folder.
TEST_F(FilesContract, RelativePathsResolveAgainstTheCurrentFolder) {
  const CurrentFolderKept kept;
  ASSERT_TRUE(Files().SetCurrentDirectory(scratch_->Path() + "\\"));
  EXPECT_EQ(Files().CurrentDirectory(), scratch_->Path()) << "without a trailing backslash";
  EXPECT_EQ(Files().FullPath("a\\..\\b\\.\\c"), At("b\\c"));
  Put("here.txt");
  EXPECT_TRUE(Files().FileExists("here.txt"));
  // A failed change leaves the current folder where it was.
  EXPECT_FALSE(Files().SetCurrentDirectory(At("missing")));
  EXPECT_EQ(Files().CurrentDirectory(), scratch_->Path()) << "a failed change changes nothing";
}

// One shell operation on files and folders made below the scratch folder (each file holds its own
// relative path), and what must be there and gone afterwards.
struct ShellOperationCase {
  const char* name;
  std::vector<std::string> Folders, Files;
  uint32_t Operation;
  std::string From, To;
  uint16_t Flags;
  std::vector<std::string> ThereAfter, GoneAfter;
};

class ShellOperation : public FilesContract, public ::testing::WithParamInterface<ShellOperationCase> {};

TEST_P(ShellOperation, FollowsTheShellsRules) {
  const auto& operation = GetParam();
  for (const auto& folder : operation.Folders) ASSERT_TRUE(Files().ForceDirectories(At(folder)));
  for (const auto& file : operation.Files) Put(file, file);
  // An empty To stays empty. At("") would name the scratch folder itself with a trailing
  // backslash.
  const std::string to = operation.To.empty() ? "" : At(operation.To);
  ASSERT_EQ(Files().ShellFileOperation(operation.Operation, At(operation.From), to, operation.Flags), 0);
  for (const auto& path : operation.ThereAfter) EXPECT_TRUE(Exists(path)) << path;
  for (const auto& path : operation.GoneAfter) EXPECT_FALSE(Exists(path)) << path;
}

// A folder copied to a missing destination becomes that destination (copy\deep\f, not copy\src).
// Copied into an existing folder, it becomes a subfolder. A file given a new name below missing
// folders arrives under that name. A mask copies only matching files.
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
        ShellOperationCase{"FolderToMissingDestinationWithTrailingBackslash",
                           {"src"},
                           {"src\\f"},
                           kFoCopy,
                           "src",
                           "copy\\",
                           kCopyFlags,
                           {"copy\\f"},
                           {"copy\\src"}},
        ShellOperationCase{"FolderToMissingDestinationWithMissingParents",
                           {"src"},
                           {"src\\f"},
                           kFoCopy,
                           "src",
                           "new\\copy",
                           kCopyFlags,
                           {"new\\copy\\f"},
                           {"new\\copy\\src"}},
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

// An existing file is overwritten without asking, and missing parents of a new name are created. A
// file copied onto an existing folder lands inside it under its own name. A missing source gives a
// nonzero code.
TEST_F(FilesContract, CopyFileOverwritesAndCreatesParents) {
  Put("Kit\\bootmgr", "new");
  Put("Work\\ISO\\bootmgr", "old");
  EXPECT_EQ(Copy("Kit\\bootmgr", "Work\\ISO\\bootmgr"), 0);
  EXPECT_EQ(Read("Work\\ISO\\bootmgr"), "new") << "overwritten without asking";
  EXPECT_EQ(Copy("Kit\\bootmgr", "Work\\New\\Deep\\renamed"), 0);
  EXPECT_EQ(Read("Work\\New\\Deep\\renamed"), "new");
  Put("Kit\\bootmgr", "newer");
  EXPECT_EQ(Copy("Kit\\bootmgr", "Work\\ISO"), 0);
  EXPECT_EQ(Read("Work\\ISO\\bootmgr"), "newer") << "a file copied onto a folder goes inside";
  EXPECT_NE(Copy("Kit\\missing", "Work"), kErrorSuccess) << "a missing source";
}

// The first copy makes the missing Work\ISO\boot into the copy. The second copy finds it existing
// and nests another boot inside it. The "*" mask copies the folder's content into boot,
// overwriting bcd.
TEST_F(FilesContract, CopyFolderFollowsTheDestinationRule) {
  Put("Kit\\boot\\bcd", "bcd");
  Put("Kit\\boot\\fonts\\f.ttf", "font");
  ASSERT_EQ(Copy("Kit\\boot", "Work\\ISO\\boot\\"), 0);
  EXPECT_EQ(Read("Work\\ISO\\boot\\bcd"), "bcd") << "a missing destination becomes the copy";
  EXPECT_EQ(Read("Work\\ISO\\boot\\fonts\\f.ttf"), "font");
  ASSERT_EQ(Copy("Kit\\boot", "Work\\ISO\\boot\\"), 0);
  EXPECT_EQ(Read("Work\\ISO\\boot\\boot\\bcd"), "bcd") << "an existing destination receives a subfolder";
  Put("Kit\\boot\\bcd", "changed");
  ASSERT_EQ(Copy("Kit\\boot\\*", "Work\\ISO\\boot"), 0);
  EXPECT_EQ(Read("Work\\ISO\\boot\\bcd"), "changed") << "a mask copies the content into the folder";
}

// A second delete of the same folder fails because nothing is left. The parent Work is never
// removed with its child.
TEST_F(FilesContract, DeleteRemovesFilesAndFolders) {
  Put("Work\\QuarnyBootCD.iso");
  Put("Work\\Apps\\a\\b.exe");
  EXPECT_EQ(Delete("Work\\QuarnyBootCD.iso"), 0);
  EXPECT_FALSE(Exists("Work\\QuarnyBootCD.iso"));
  EXPECT_EQ(Delete("Work\\Apps"), 0);
  EXPECT_FALSE(Exists("Work\\Apps"));
  EXPECT_NE(Delete("Work\\Apps"), 0) << "nothing left to delete";
  EXPECT_TRUE(Files().DirectoryExists(At("Work")));
}

// Copying a folder to a place at or below itself answers kDeDestSubtree, whether that place exists
// or not and however it is spelt, and the unchanged Tree shows nothing was partly copied.
// Kit\bootstrap shares the prefix "boot" but is a sibling, so a plain string prefix check would
// refuse it wrongly.
TEST_F(FilesContract, AFolderIsNeverCopiedIntoItself) {
  Put("Kit\\boot\\bcd", "bcd");
  Put("Kit\\boot\\fonts\\f.ttf", "font");
  const auto original = Tree("Kit");
  EXPECT_EQ(Copy("Kit\\boot", "Kit\\boot\\fonts"), kDeDestSubtree) << "an existing subfolder";
  EXPECT_EQ(Copy("Kit\\boot", "Kit\\boot\\copy"), kDeDestSubtree) << "a new subfolder";
  EXPECT_EQ(Copy("Kit", "kit\\BOOT\\Fonts\\deeper"), kDeDestSubtree) << "spelt otherwise";
  EXPECT_EQ(Tree("Kit"), original);
  EXPECT_EQ(Copy("Kit\\boot", "Kit\\bootstrap"), kErrorSuccess) << "a sibling whose name starts alike";
  EXPECT_EQ(Read("Kit\\bootstrap\\bcd"), "bcd");
}

}  // namespace
