// Folder listings of the simulated machine: what an entry's listed type settles and what needs a
// status (the fallback for file systems that report no types), and a folder read once for a mask.
#include "platform/posix/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <map>

#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;

// C:\Entries with one entry of each kind a folder can hold, links included.
class FolderListingTest : public ::testing::Test {
 protected:
  // The link targets are relative, so they resolve inside C:\Entries wherever the machine is
  // rooted; "nowhere" does not exist, which makes the dangling entry.
  FolderListingTest() {
    machine_.WriteFile("C:\\Entries\\file.txt", "12345");
    machine_.WriteFile("C:\\Entries\\folder\\inner.txt", "inner");
    const std::string folder = machine_.Native("C:\\Entries");
    fs::create_symlink("file.txt", folder + "/link-to-file");
    fs::create_symlink("folder", folder + "/link-to-folder");
    fs::create_symlink("nowhere", folder + "/dangling");
  }

  qbcd_test::TempMachine machine_;
};

// A case: the entry's name in C:\Entries, the type a listing would have reported, and the answers
// expected back.
struct KindCase {
  const char* name;
  const char* entry;
  unsigned char listedType;
  bool known;  // false: no status could be taken
  bool folder;
  uint64_t size;
};

class ListedEntryKinds : public FolderListingTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ListedEntryKinds, FollowTheListedTypeOrTheEntrysStatus) {
  const int folder = open(machine_.Native("C:\\Entries").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  // The starting values differ from every expected answer, so a case passes only if both fields
  // are overwritten, even when false is returned.
  platform::EntryKind kind{true, 99};
  // DT_UNKNOWN forces the answer to come from the entry's status, as on file systems that list no
  // types.
  const bool known = platform::KindOfListedEntry(folder, GetParam().entry, GetParam().listedType, kind);
  close(folder);
  EXPECT_EQ(known, GetParam().known);
  EXPECT_EQ(kind.Folder, GetParam().folder);
  EXPECT_EQ(kind.Size, GetParam().size);
}

// An unknown type is what some file systems report for every entry: the status must then tell
// folders, files and links apart just as the listed types do.
INSTANTIATE_TEST_SUITE_P(Entries, ListedEntryKinds,
                         ::testing::Values(KindCase{"ListedFile", "file.txt", DT_REG, true, false, 5},
                                           KindCase{"UnknownFile", "file.txt", DT_UNKNOWN, true, false, 5},
                                           KindCase{"ListedFolder", "folder", DT_DIR, true, true, 0},
                                           KindCase{"UnknownFolder", "folder", DT_UNKNOWN, true, true, 0},
                                           KindCase{"LinkToFile", "link-to-file", DT_LNK, true, false, 5},
                                           KindCase{"UnknownLinkToFile", "link-to-file", DT_UNKNOWN, true, false, 5},
                                           KindCase{"LinkToFolder", "link-to-folder", DT_LNK, true, true, 0},
                                           KindCase{"UnknownLinkToFolder", "link-to-folder", DT_UNKNOWN, true, true, 0},
                                           KindCase{"DanglingLink", "dangling", DT_LNK, false, false, 0},
                                           KindCase{"UnknownDanglingLink", "dangling", DT_UNKNOWN, false, false, 0},
                                           KindCase{"GoneSinceTheListing", "gone", DT_REG, false, false, 0}),
                         qbcd_test::CaseName());

// Names in one folder are distinct, so no entry is lost to the map.
std::map<std::string, platform::ListedEntry> ByName(const std::vector<platform::ListedEntry>& entries) {
  std::map<std::string, platform::ListedEntry> byName;
  for (const platform::ListedEntry& entry : entries) byName[entry.Data.Name] = entry;
  return byName;
}

TEST_F(FolderListingTest, OneReadingGivesWhatTheTwoSearchesGive) {
  machine_.WriteFile("C:\\Entries\\Other.TXT", "other");
  std::vector<platform::ListedEntry> listed;
  // The lowercase path and mask show that lookups and matching ignore case; the listing holds
  // every entry, each with a Matches flag, not only the matching ones.
  ASSERT_EQ(platform::Files().ListFolder("c:\\entries\\*.txt", listed), platform::kErrorSuccess);
  std::vector<platform::FindData> all, matching;
  ASSERT_EQ(platform::Files().FindFiles("C:\\Entries\\*.*", all), platform::kErrorSuccess);
  ASSERT_EQ(platform::Files().FindFiles("C:\\Entries\\*.txt", matching), platform::kErrorSuccess);

  // One listing must hold the same entries as a "*.*" search, in the same order, with . and ..
  // included.
  ASSERT_EQ(listed.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    const platform::FindData& entry = listed[i].Data;
    EXPECT_EQ(entry.Name, all[i].Name) << "the file system's order";
    const bool matches = std::any_of(matching.begin(), matching.end(),
                                     [&](const platform::FindData& match) { return match.Name == entry.Name; });
    EXPECT_EQ(listed[i].Matches, matches) << entry.Name;
    // Only the folder mark is required for . and ..; their other fields are not compared.
    if (entry.Name == "." || entry.Name == "..") {
      EXPECT_NE(entry.Attributes & platform::kFileAttributeDirectory, 0u) << entry.Name;
      continue;
    }
    EXPECT_EQ(entry.Attributes, all[i].Attributes) << entry.Name;
    EXPECT_EQ(entry.Size, all[i].Size) << entry.Name;
  }
  const auto byName = ByName(listed);
  // Other.TXT differs from the mask only in letter case.
  EXPECT_TRUE(byName.at("Other.TXT").Matches) << "the mask ignores letter case";
  // The mask is matched against the link's own name, so a link leading to a .txt file does not
  // match.
  EXPECT_FALSE(byName.at("link-to-file").Matches);
}

TEST_F(FolderListingTest, LinksAreDescribedAsWhatTheyLeadToAndDanglingOnesByNameOnly) {
  std::vector<platform::ListedEntry> listed;
  ASSERT_EQ(platform::Files().ListFolder("C:\\Entries\\*", listed), platform::kErrorSuccess);
  const auto byName = ByName(listed);
  // The link takes the file attribute and the size of its target, whose five bytes are "12345".
  EXPECT_EQ(byName.at("link-to-file").Data.Attributes, platform::kFileAttributeArchive);
  EXPECT_EQ(byName.at("link-to-file").Data.Size, 5u);
  EXPECT_EQ(byName.at("link-to-folder").Data.Attributes, platform::kFileAttributeDirectory);
  // A dangling link has nothing to describe, so it gets no attributes and zero size.
  EXPECT_EQ(byName.at("dangling").Data.Attributes, 0u);
  EXPECT_EQ(byName.at("dangling").Data.Size, 0u);
}

// The DOS marks kept in user.DOSATTRIB: only hidden, system and read-only are taken (the folder's
// 0x20 archive mark is not), and a link shows its target's marks.
class DosMarksTest : public FolderListingTest {
 protected:
  void SetUp() override {
    const std::string folder = machine_.Native("C:\\Entries");
    // A skip in SetUp means the test body never runs.
    if (setxattr((folder + "/file.txt").c_str(), "user.DOSATTRIB", "0x3", 3, 0) != 0)
      GTEST_SKIP() << "this file system keeps no user attributes: the DOS marks cannot be set";
    // Once the file system has taken a user attribute for the file, failing to set one on the
    // folder is an error, not a reason to skip.
    ASSERT_EQ(setxattr((folder + "/folder").c_str(), "user.DOSATTRIB", "0x24", 4, 0), 0);
  }

  // The entries whose attributes differ from their marks' (all of them when the folder cannot be listed).
  static std::vector<std::string> Mismatches() {
    // The archive attribute comes from the entry being a file, as it does for an unmarked file,
    // not from the marks.
    const uint32_t markedFile =
        platform::kFileAttributeHidden | platform::kFileAttributeReadOnly | platform::kFileAttributeArchive;
    const uint32_t markedFolder = platform::kFileAttributeSystem | platform::kFileAttributeDirectory;
    const std::map<std::string, uint32_t> expected = {{"file.txt", markedFile},
                                                      {"link-to-file", markedFile},
                                                      {"folder", markedFolder},
                                                      {"link-to-folder", markedFolder},
                                                      {"dangling", 0u}};
    std::vector<platform::ListedEntry> listed;
    platform::Files().ListFolder("C:\\Entries\\*", listed);
    const auto byName = ByName(listed);
    std::vector<std::string> mismatches;
    for (const auto& [name, attributes] : expected) {
      const auto found = byName.find(name);
      // A name missing from the listing counts as a mismatch as well.
      if (found == byName.end() || found->second.Data.Attributes != attributes) mismatches.push_back(name);
    }
    return mismatches;
  }
};

TEST_F(DosMarksTest, ComeFromEachEntryOrTheTargetOfItsLink) {
  EXPECT_EQ(Mismatches(), std::vector<std::string>{});
}

// Makes the kernel answer that the call reading an attribute relative to an open folder does not
// exist, as kernels before 6.13 do; false when no filter can be installed.
bool ForbidRelativeAttributeReads() {
  constexpr unsigned kGetXattrAt = 464;  // one number on every architecture but Alpha
  // Loads the system call number and answers ENOSYS for that one call, letting every other call
  // through.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kGetXattrAt, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  // An unprivileged process may install a seccomp filter only after setting no_new_privs.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The filter cannot be lifted, so the listing runs in a child process that answers by its exit code.
TEST_F(DosMarksTest, AreReadByPathWhereTheKernelCannotReadThemRelatively) {
  // The child's exit codes: marks as expected, a mismatch, or no filter installable.
  enum : int { kAsMarked = 0, kMismatch = 1, kNoFilter = 2 };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // _exit ends the child without running exit handlers or flushing stdio buffers it shares with
    // the parent.
    if (!ForbidRelativeAttributeReads()) _exit(kNoFilter);
    _exit(Mismatches().empty() ? kAsMarked : kMismatch);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal fails here rather than being judged by a meaningless exit code.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoFilter) GTEST_SKIP() << "this system lets no process filter its system calls";
  EXPECT_EQ(WEXITSTATUS(status), kAsMarked) << "the marks read by path differ from the entries' marks";
}

TEST_F(FolderListingTest, MissingFolderAndFileInTheFolderPlaceAnswerPathNotFound) {
  // A stale entry that ListFolder must clear even when it fails.
  std::vector<platform::ListedEntry> listed{{{"stale", 0, 0}, true}};
  EXPECT_EQ(platform::Files().ListFolder("C:\\Missing\\*.*", listed), platform::kErrorPathNotFound);
  EXPECT_TRUE(listed.empty());
  // A file in the folder's place and a dangling link used as a folder both answer path not found.
  EXPECT_EQ(platform::Files().ListFolder("C:\\Entries\\file.txt\\*.*", listed), platform::kErrorPathNotFound);
  EXPECT_EQ(platform::Files().ListFolder("C:\\Entries\\dangling\\*.*", listed), platform::kErrorPathNotFound);
}

TEST_F(FolderListingTest, UnreadableFolderAnswersAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser reads every folder whatever its mode";
  const std::string folder = machine_.Native("C:\\Entries\\folder");
  // With no permissions at all, the folder cannot be listed by its owner.
  fs::permissions(folder, fs::perms::none);
  std::vector<platform::ListedEntry> listed;
  EXPECT_EQ(platform::Files().ListFolder("C:\\Entries\\folder\\*.*", listed), platform::kErrorAccessDenied);
  // Gives the owner back full access, so the folder can be read and removed after the check.
  fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
