/*
 * Exercises FindFiles and TFileFinder on a TempMachine whose Windows paths map to native folders
 * through Native, so each test builds a small tree with WriteFile and compares what a search
 * reports. The Find helper passes FindFiles' flags in its own order, and the parameterised suites
 * vary masks, name forms and odd entry names over the same fixture. Callback tests set
 * OnScanFolder, OnFileFound, OnFolderFound, OnDebug or OnFinished before Start and read what they
 * gathered after it returns. Faults come from two sides: a FaultyFiles subclass installed by
 * ScopedOverride refuses one folder, while native permissions and extended attributes change what
 * the real file system answers.
 */
#include "creator/files/file_finder.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "base/text_rules.h"
#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/support/case_names.h"
#include "tests/support/faulty_files.h"
#include "tests/support/temp_machine.h"

namespace qbcd {
namespace {

using Names = std::vector<std::string>;

// Each test gets a fresh TempMachine; the helpers take Windows paths and reach the native files
// through machine_.Native.
class FileFinderTest : public testing::Test {
 protected:
  void MakeFolder(const std::string& windowsPath) const {
    std::filesystem::create_directories(machine_.Native(windowsPath));
  }
  void MarkSystem(const std::string& windowsPath) const {
    const std::string native = machine_.Native(windowsPath);
    // The value is passed with length 3, its characters without a terminator; the assertion stops
    // the test if the native file system refuses user attributes.
    ASSERT_EQ(setxattr(native.c_str(), "user.DOSATTRIB", "0x4", 3, 0), 0);
  }
  // A tree under C:\A with executables on three levels and files the mask must pass over.
  void MakeTree() const {
    // Seven files, five of them .exe, in C:\A and its folders B, C, D and E; the counts 7 and 4
    // checked by the finish test come from this tree.
    machine_.WriteFile("C:\\A\\x.exe");
    machine_.WriteFile("C:\\A\\readme.txt");
    machine_.WriteFile("C:\\A\\B\\y.exe");
    machine_.WriteFile("C:\\A\\B\\notes.txt");
    machine_.WriteFile("C:\\A\\B\\C\\z.exe");
    machine_.WriteFile("C:\\A\\D\\w.exe");
    machine_.WriteFile("C:\\A\\D\\E\\v.exe");
  }
  // The flags come in another order than FindFiles takes them: fullPaths, recursive and
  // relativePaths first, then collectFiles (true) and collectFolders (false) by default, so most
  // calls name only the first three.
  static Names Find(const std::string& masks, bool fullPaths, bool recursive, bool relativePaths,
                    bool collectFiles = true, bool collectFolders = false) {
    Names results;
    FindFiles(masks, results, collectFiles, collectFolders, fullPaths, recursive, relativePaths);
    return results;
  }
  static Names Sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
  }

  qbcd_test::TempMachine machine_;
};

// Counts backslashes, so "B\C\z.exe" has depth 2 and "x.exe" depth 0.
size_t Depth(const std::string& name) {
  return static_cast<size_t>(std::count(name.begin(), name.end(), '\\'));
}

TEST_F(FileFinderTest, RecursiveSearchAppliesTheMaskOnEveryLevelBreadthFirst) {
  MakeTree();
  // Bare relative names of a recursive search below C:\A; the raw order is kept for the depth
  // check below.
  const Names found = Find("C:\\A\\*.exe", false, true, true);
  EXPECT_EQ(Sorted(found), (Names{"B\\C\\z.exe", "B\\y.exe", "D\\E\\v.exe", "D\\w.exe", "x.exe"}));
  // Every file of a level comes before any file of a deeper level, whichever subfolder is listed first.
  EXPECT_TRUE(std::is_sorted(found.begin(), found.end(),
                             [](const std::string& a, const std::string& b) { return Depth(a) < Depth(b); }));
}

struct NameFormCase {
  const char* name;
  std::string masks;
  bool fullPaths, relativePaths;
  Names expected;
};

// Each case runs on a fresh fixture, so every one builds its own tree.
class FileFinderNameFormTest : public FileFinderTest, public testing::WithParamInterface<NameFormCase> {};

TEST_P(FileFinderNameFormTest, ReportsFilesInTheChosenForm) {
  MakeTree();
  // Always recursive; only the masks and the two name-form flags vary, and Sorted hides the
  // breadth-first order.
  EXPECT_EQ(Sorted(Find(GetParam().masks, GetParam().fullPaths, true, GetParam().relativePaths)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FileFinderNameFormTest,
    testing::Values(
        NameFormCase{
            "FullPaths",
            "C:\\A\\*.exe",
            true,
            false,
            {"C:\\A\\B\\C\\z.exe", "C:\\A\\B\\y.exe", "C:\\A\\D\\E\\v.exe", "C:\\A\\D\\w.exe", "C:\\A\\x.exe"}},
        NameFormCase{"BareNames", "C:\\A\\*.exe", false, false, {"v.exe", "w.exe", "x.exe", "y.exe", "z.exe"}},
        NameFormCase{"Relative", "C:\\A\\B\\*.exe", false, true, {"C\\z.exe", "y.exe"}},
        // With two masks there is no base folder: relative names fall back to bare names.
        NameFormCase{
            "TwoMasksRelative", "C:\\A\\B\\C\\*.exe;C:\\A\\D\\*.exe", false, true, {"v.exe", "w.exe", "z.exe"}},
        // Folders are found without regard to case: the mask's spelling leads, entries keep their own.
        NameFormCase{
            "MaskInOtherLetterCase", "c:\\a\\b\\*.EXE", true, false, {"c:\\a\\b\\C\\z.exe", "c:\\a\\b\\y.exe"}}),
    qbcd_test::CaseName());

struct BaseMaskCase {
  const char* name;
  std::string masks, baseMask;
  Names scanned;
};

class FileFinderBaseMaskTest : public FileFinderTest, public testing::WithParamInterface<BaseMaskCase> {};

// Not recursive, so OnScanFolder sees only the masks queued from the Masks text: a bare drive or a
// trailing backslash grows to "\*.*", BaseMask stays empty when more than one mask is queued, and
// the queue is drained once Start returns.
TEST_P(FileFinderBaseMaskTest, NormalisesQueuedMasksAndKeepsOnlyASingleOne) {
  TFileFinder finder;
  finder.Recursive = false;
  finder.Masks = GetParam().masks;
  Names scanned;
  finder.OnScanFolder = [&](const std::string& mask) { scanned.push_back(mask); };
  finder.Start();
  EXPECT_EQ(finder.BaseMask(), GetParam().baseMask);
  EXPECT_EQ(scanned, GetParam().scanned);
  EXPECT_TRUE(finder.Queue().empty());
}

INSTANTIATE_TEST_SUITE_P(Masks, FileFinderBaseMaskTest,
                         testing::Values(BaseMaskCase{"BareDrive", "C:", "C:\\*.*", {"C:\\*.*"}},
                                         BaseMaskCase{"TrailingBackslash", "C:\\A\\", "C:\\A\\*.*", {"C:\\A\\*.*"}},
                                         BaseMaskCase{"Plain", "C:\\A\\*.exe", "C:\\A\\*.exe", {"C:\\A\\*.exe"}},
                                         BaseMaskCase{"TwoMasks", "C:\\A\\*.exe;D:", "", {"C:\\A\\*.exe", "D:\\*.*"}},
                                         // Empty pieces are queued as they stand, the last one too.
                                         BaseMaskCase{"EmptyPieces", "C:\\A\\*.exe;;", "", {"C:\\A\\*.exe", "", ""}},
                                         BaseMaskCase{"Empty", "", "", {""}}),
                         qbcd_test::CaseName());

TEST_F(FileFinderTest, BareDriveAndTrailingBackslashSearchEveryEntryOfTheFolder) {
  MakeTree();
  machine_.WriteFile("C:\\root.txt");
  // Full paths of files and folders, not recursive; the drive root may hold other entries of the
  // machine, so the two names are looked for rather than the list compared whole.
  const Names drive = Find("C:", true, false, false, true, true);
  EXPECT_NE(std::find(drive.begin(), drive.end(), "C:\\root.txt"), drive.end());
  EXPECT_NE(std::find(drive.begin(), drive.end(), "C:\\A"), drive.end());
  EXPECT_EQ(Sorted(Find("C:\\A\\", true, false, false, true, true)),
            (Names{"C:\\A\\B", "C:\\A\\D", "C:\\A\\readme.txt", "C:\\A\\x.exe"}));
}

TEST_F(FileFinderTest, FilesComeFirstThenFoldersAfterWhatResultsHeld) {
  MakeTree();
  Names results{"kept"};
  // FindFiles is called directly to pass a results vector that already holds an entry; found names
  // are appended after it, bare since neither full nor relative paths are asked for.
  FindFiles("C:\\A\\*.*", results, true, true, false, false, false);
  // Two files and two folders of C:\A plus the kept entry; each group is compared sorted because
  // the listing order within it is not fixed.
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(results[0], "kept");
  EXPECT_EQ(Sorted({results[1], results[2]}), (Names{"readme.txt", "x.exe"}));
  EXPECT_EQ(Sorted({results[3], results[4]}), (Names{"B", "D"}));  // folders by their last name
}

TEST_F(FileFinderTest, HiddenAndSystemEntriesAreReportedButSuchFoldersAreNotSearched) {
  machine_.WriteFile("C:\\A\\.secret.exe");
  machine_.WriteFile("C:\\A\\sys.exe");
  MarkSystem("C:\\A\\sys.exe");
  machine_.WriteFile("C:\\A\\.hidden\\inner.exe");
  machine_.WriteFile("C:\\A\\Sys\\inner.exe");
  MarkSystem("C:\\A\\Sys");
  machine_.WriteFile("C:\\A\\Open\\inner.exe");
  // Recursive with relative names: ".secret.exe", "sys.exe", ".hidden" and "Sys" are all reported,
  // but only "Open" is entered, so its inner.exe is the only one found below the first level.
  EXPECT_EQ(Sorted(Find("C:\\A\\*.*", false, true, true, true, true)),
            (Names{".hidden", ".secret.exe", "Open", "Open\\inner.exe", "Sys", "sys.exe"}));
}

TEST_F(FileFinderTest, FolderMatchingTheFileMaskIsReportedOnlyAsAFolder) {
  // The folder "Setup.exe" matches the mask *.exe; it must arrive only through OnFolderFound with
  // the directory attribute and count as the one folder, while tool.exe counts as the one file.
  machine_.WriteFile("C:\\A\\Setup.exe\\inside.txt");
  machine_.WriteFile("C:\\A\\tool.exe");
  TFileFinder finder;
  Names files, folders;
  finder.OnFileFound = [&](const std::string& name, const platform::FindData&) { files.push_back(name); };
  finder.OnFolderFound = [&](const std::string& name, const platform::FindData& record) {
    folders.push_back(name);
    EXPECT_NE(record.Attributes & platform::kFileAttributeDirectory, 0u);
  };
  finder.Masks = "C:\\A\\*.exe";
  finder.Start();
  EXPECT_EQ(files, Names{"C:\\A\\tool.exe"});
  EXPECT_EQ(folders, Names{"C:\\A\\Setup.exe"});
  EXPECT_EQ(finder.FilesFound(), 1);
  EXPECT_EQ(finder.FoldersFound(), 1);
}

TEST_F(FileFinderTest, MissingFolderOrNoMatchFindsNothing) {
  // A folder that does not exist and a mask that matches nothing both leave the results empty.
  machine_.WriteFile("C:\\A\\readme.txt");
  EXPECT_TRUE(Find("C:\\Nowhere\\*.xml", true, true, false).empty());
  EXPECT_TRUE(Find("C:\\A\\*.xml", true, true, false).empty());
}

TEST_F(FileFinderTest, TracesEachStepAndEveryEntryIncludingDotEntries) {
  // One file and no recursion fix the trace at nine lines: four Start steps, the file scan's
  // start, one line for each entry including "." and "..", and the folder scan's start.
  machine_.WriteFile("C:\\A\\x.exe");
  TFileFinder finder;
  finder.Recursive = false;
  finder.Masks = "C:\\A\\*.*";
  Names texts, files;
  finder.OnDebug = [&](const std::string& text) { texts.push_back(text); };
  finder.OnFileFound = [&](const std::string& name, const platform::FindData&) { files.push_back(name); };
  finder.Start();
  const std::string scan = "TFileFinder.ScanFolder(C:\\A\\*.*): ";
  ASSERT_EQ(texts.size(), 9u);
  EXPECT_EQ(Names(texts.begin(), texts.begin() + 5),
            (Names{"TFileFinder.Start.0", "TFileFinder.Start.1", "TFileFinder.Start.2", "TFileFinder.Start.3",
                   scan + "file scan started"}));
  // The three found lines follow the listing order, so they are compared sorted.
  EXPECT_EQ(Sorted(Names(texts.begin() + 5, texts.begin() + 8)),
            (Names{scan + "file scan found .", scan + "file scan found ..", scan + "file scan found x.exe"}));
  EXPECT_EQ(texts[8], scan + "folder scan started");
  EXPECT_EQ(files, Names{"C:\\A\\x.exe"});
}

TEST_F(FileFinderTest, FinishReportsTheCountsAndTheElapsedTime) {
  MakeTree();
  TFileFinder finder;
  finder.Masks = "C:\\A\\*.*";
  int64_t files = -1, folders = -1;
  TDateTime elapsed = -1;
  finder.OnFinished = [&](int64_t filesFound, int64_t foldersFound, TDateTime time) {
    files = filesFound;
    folders = foldersFound;
    elapsed = time;
  };
  finder.Start();
  // Seven files and the folders B, C, D and E from MakeTree; the base folder C:\A itself is not
  // counted.
  EXPECT_EQ(files, 7);
  EXPECT_EQ(folders, 4);
  EXPECT_GT(finder.StartTime(), 40000.0);  // a date of this century, in days since 1899-12-30
  EXPECT_DOUBLE_EQ(elapsed, finder.EndTime() - finder.StartTime());
  EXPECT_GE(elapsed, 0.0);
}

// What a search reports of each entry: its name and record.
std::map<std::string, platform::FindData> Reported(TFileFinder& finder, const std::string& masks) {
  std::map<std::string, platform::FindData> reported;
  finder.OnFileFound = [&](const std::string& name, const platform::FindData& record) { reported[name] = record; };
  finder.OnFolderFound = [&](const std::string& name, const platform::FindData& record) {
    // The trailing backslash keeps a folder's key apart from a file of the same name and shows
    // which callback reported it.
    reported[name + "\\"] = record;
  };
  finder.Masks = masks;
  finder.Start();
  return reported;
}

TEST_F(FileFinderTest, LinksAreFollowedAndDanglingOnesAreReportedAsBareFiles) {
  machine_.WriteFile("C:\\A\\target.exe", "abc");
  machine_.WriteFile("C:\\A\\Real\\in.exe");
  const std::string folder = machine_.Native("C:\\A");
  // The link targets are relative, so they resolve inside C:\A: one to a file, one to a folder,
  // one to nothing.
  std::filesystem::create_symlink("target.exe", folder + "/tofile.exe");
  std::filesystem::create_symlink("Real", folder + "/ToFolder");
  std::filesystem::create_symlink("nowhere", folder + "/dangling.exe");
  TFileFinder finder;
  const auto reported = Reported(finder, "C:\\A\\*.*");
  Names names;
  for (const auto& [name, record] : reported) names.push_back(name);
  // std::map orders by bytes, so the capitalised names come before the lowercase ones and each
  // folder key before its contents.
  EXPECT_EQ(names, (Names{"C:\\A\\Real\\", "C:\\A\\Real\\in.exe", "C:\\A\\ToFolder\\", "C:\\A\\ToFolder\\in.exe",
                          "C:\\A\\dangling.exe", "C:\\A\\target.exe", "C:\\A\\tofile.exe"}))
      << "a linked folder is searched like any other";
  // 3 is the length of "abc" written to target.exe, so the link reports its target's size and
  // attributes.
  EXPECT_EQ(reported.at("C:\\A\\tofile.exe").Size, 3u) << "the link's target's size";
  EXPECT_EQ(reported.at("C:\\A\\tofile.exe").Attributes, platform::kFileAttributeArchive);
  EXPECT_EQ(reported.at("C:\\A\\dangling.exe").Attributes, 0u) << "nothing is known of a link to nowhere";
}

struct OddNameCase {
  const char* name;
  std::string entry;
};

class FileFinderOddNameTest : public FileFinderTest, public testing::WithParamInterface<OddNameCase> {};

// Each odd name as a file and as a folder on the way to another file, on the second level.
TEST_P(FileFinderOddNameTest, AreReportedAndSearchedAsStored) {
  const std::string entry = GetParam().entry;
  // The name appears once as a file and once as a folder holding inner.exe, both below Sub, so a
  // folder mask that mangles the name would lose the second result.
  machine_.WriteFile("C:\\A\\Sub\\" + entry + ".exe");
  machine_.WriteFile("C:\\A\\Sub\\" + entry + "\\inner.exe");
  EXPECT_EQ(Sorted(Find("C:\\A\\*.exe", true, true, false)),
            Sorted({"C:\\A\\Sub\\" + entry + ".exe", "C:\\A\\Sub\\" + entry + "\\inner.exe"}));
}

INSTANTIATE_TEST_SUITE_P(Names, FileFinderOddNameTest,
                         testing::Values(OddNameCase{"Blanks", " two  words"}, OddNameCase{"Utf8", "\xc3\xa9t\xc3\xa9"},
                                         OddNameCase{"Latin1", "caf\xe9"},
                                         // The mask list splits at ";", the queued folder masks must not.
                                         OddNameCase{"Semicolon", "a;b"}, OddNameCase{"Brackets", "[x](y){z}"},
                                         OddNameCase{"Percent", "100%s"}, OddNameCase{"LeadingDash", "-rf"},
                                         OddNameCase{"Apostrophe", "it's"}, OddNameCase{"Ampersand", "a&b=c"},
                                         OddNameCase{"UpperCase", "LOUD"}),
                         qbcd_test::CaseName());

// The machine's files with one folder that refuses to be read, as a folder without read rights does.
class UnreadableFolderFiles : public qbcd_test::FaultyFiles {
 public:
  // The folder to refuse must be given as ExtractFilePath returns it, with a trailing backslash,
  // since Refused compares the two as text.
  UnreadableFolderFiles(platform::IFiles& machine, std::string folder)
      : FaultyFiles(machine, 0, "", 0), folder_(std::move(folder)) {}

  int32_t FindFiles(const std::string& pattern, std::vector<platform::FindData>& entries) override {
    entries.clear();
    // Entries are cleared before either branch, so a refusal hands back none together with access
    // denied.
    return Refused(pattern) ? platform::kErrorAccessDenied : FaultyFiles::FindFiles(pattern, entries);
  }

 private:
  bool Refused(const std::string& pattern) const {
    // ASCII letters match in either case, so "c:\a\b\*.*" is refused like "C:\A\B\*.*", while a
    // pattern one level deeper has another folder and passes.
    return text_rules::SameTextAscii(text_rules::ExtractFilePath(pattern), folder_);
  }

  std::string folder_;
};

TEST_F(FileFinderTest, UnreadableFolderInTheMiddleIsReportedButItsContentSkippedAndTheScanGoesOn) {
  MakeTree();
  // B is refused in the middle of the tree: it is still reported from C:\A's listing, y.exe,
  // notes.txt, C and z.exe below it are missing, and D's branch is found in full.
  UnreadableFolderFiles files(platform::Files(), "C:\\A\\B\\");
  platform::ScopedOverride<platform::IFiles> refusing(files);
  EXPECT_EQ(Sorted(Find("C:\\A\\*.*", false, true, true, true, true)),
            (Names{"B", "D", "D\\E\\v.exe", "D\\w.exe", "E", "readme.txt", "x.exe"}));
}

TEST_F(FileFinderTest, FolderWithoutReadRightsIsReportedButNotSearched) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser reads every folder whatever its mode";
  MakeTree();
  const std::string folder = machine_.Native("C:\\A\\B");
  // Removing every permission from B makes its native listing fail.
  std::filesystem::permissions(folder, std::filesystem::perms::none);
  const Names found = Sorted(Find("C:\\A\\*.*", false, true, true, true, true));
  // Rights are restored before the check, so the folder can still be emptied and removed with the
  // temporary machine.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(found, (Names{"B", "D", "D\\E\\v.exe", "D\\w.exe", "E", "readme.txt", "x.exe"}));
}

}  // namespace
}  // namespace qbcd
