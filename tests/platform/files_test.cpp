// Files on the simulated machine beyond what every implementation answers (tests/contracts): its
// drive table, names as written, attributes kept in user attributes, and copies and new files that
// meet links, FIFOs, a full disk or a file size limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "machine/machine.h"
#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

using platform::Files;

namespace fs = std::filesystem;

// Each test gets its own TempMachine, so drive letters and folders written here are seen by
// Files() only for the length of that test.
class FilesTest : public ::testing::Test {
 protected:
  qbcd_test::TempMachine machine_;

  // lstat, not stat, so a link is seen as itself rather than as its target; a missing path answers
  // false.
  bool IsLink(const std::string& path) {
    struct stat info;
    return lstat(machine_.Native(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }

  // A missing file reads as "<missing>", which differs from every expected content and shows
  // plainly in a failure message.
  std::string Read(const std::string& path) { return Files().ReadFile(path).value_or("<missing>"); }
  // Copies without confirmation or error dialogs and returns the operation's code; the tests
  // expect 0 when everything was copied.
  int32_t Copy(const std::string& from, const std::string& to) {
    return Files().ShellFileOperation(platform::kFoCopy, from, to,
                                      platform::kFofNoConfirmation | platform::kFofNoErrorUi);
  }
};

TEST_F(FilesTest, ABareDriveIsAFolderAndAnUnknownDriveHoldsNothing) {
  machine_.WriteFile("C:\\Data\\a.txt");
  EXPECT_TRUE(Files().DirectoryExists("C:"));
  EXPECT_FALSE(Files().FileExists("Q:\\a.txt"));
  EXPECT_FALSE(Files().DirectoryExists("Q:\\"));
  // An unknown drive answers false or nullopt from every call, never by making its folders or
  // files.
  EXPECT_FALSE(Files().ForceDirectories("Q:\\x"));
  EXPECT_FALSE(Files().AppendFile("Q:\\run.log", "x"));
  EXPECT_FALSE(Files().WriteFileAt("Q:\\run.log", 0, "x"));
  EXPECT_EQ(Files().ReadFileAt("Q:\\a.bin", 0, 4), std::nullopt);
  // Starting at -1 shows that CreateNewFile really set the code rather than leaving a default that
  // happens to match.
  int32_t error = -1;
  EXPECT_FALSE(Files().CreateNewFile("Q:\\run.log", error));
  EXPECT_EQ(error, platform::kErrorPathNotFound);
}

TEST_F(FilesTest, CopyOfAMissingSourceAnswersFileNotFound) {
  ASSERT_TRUE(Files().ForceDirectories("C:\\Work"));
  EXPECT_EQ(Copy("C:\\Kit\\missing", "C:\\Work"), platform::kErrorFileNotFound);
}

TEST_F(FilesTest, ForceDirectoriesNamesTheFoldersAsWritten) {
  ASSERT_TRUE(Files().ForceDirectories("C:\\QuarnyBootCD\\ISO\\sources"));
  // The lookup is made in lower case yet answers the letters given to ForceDirectories, so names
  // keep the case as written while lookups ignore it.
  EXPECT_EQ(platform::WindowsPathOf(machine_.Native("c:\\quarnybootcd\\iso")), "C:\\QuarnyBootCD\\ISO");
}

TEST_F(FilesTest, FindFilesReportsDotNamesHiddenAndTheSystemMark) {
  machine_.WriteFile("C:\\Data\\one.xml");
  machine_.WriteFile("C:\\Data\\Two.XML");
  machine_.WriteFile("C:\\Data\\.hidden.xml");
  const std::string system = machine_.Native("C:\\Data\\one.xml");
  // Only one.xml gets the system mark; xattrs records whether the file system keeps user
  // attributes at all, because the system check depends on it.
  const bool xattrs = setxattr(system.c_str(), "user.DOSATTRIB", "0x4", 3, 0) == 0;

  std::vector<platform::FindData> entries;
  ASSERT_EQ(Files().FindFiles("C:\\Data\\*.xml", entries), 0);
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.Name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.xml", "Two.XML", "one.xml"}));
  for (const auto& entry : entries) {
    const bool hidden = entry.Attributes & platform::kFileAttributeHidden;
    const bool systemFile = entry.Attributes & platform::kFileAttributeSystem;
    EXPECT_EQ(hidden, entry.Name == ".hidden.xml") << entry.Name;
    if (xattrs) {
      EXPECT_EQ(systemFile, entry.Name == "one.xml") << entry.Name;
    }
  }
  // The skip comes after the checks, so names and hidden marks are still verified where the system
  // mark cannot be.
  if (!xattrs) GTEST_SKIP() << "this file system keeps no user attributes: the system mark was not checked";
}

// The link points at a file that does not exist, so following it would create target.log.
TEST_F(FilesTest, ANewFileIsNeverMadeThroughADanglingLink) {
  ASSERT_TRUE(Files().ForceDirectories("C:\\Logs"));
  const std::string link = machine_.Native("C:\\Logs") + "/run.log";
  fs::create_symlink(machine_.Native("C:\\Logs") + "/target.log", link);
  int32_t error = -1;
  EXPECT_FALSE(Files().CreateNewFile("C:\\Logs\\run.log", error));
  EXPECT_EQ(error, platform::kErrorFileExists) << "a link that leads nowhere counts as something";
  EXPECT_TRUE(IsLink("C:\\Logs\\run.log")) << "what was there stays as it was";
  EXPECT_FALSE(fs::exists(machine_.Native("C:\\Logs\\target.log"))) << "a link is never written through";
}

// The folder is made read-only for everyone, so the failure comes from its mode, not from a
// missing path.
TEST_F(FilesTest, ANewFileInAFolderThatCannotBeWrittenIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  ASSERT_TRUE(Files().ForceDirectories("C:\\Locked"));
  const std::string folder = machine_.Native("C:\\Locked");
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  int32_t error = -1;
  EXPECT_FALSE(Files().CreateNewFile("C:\\Locked\\run.log", error));
  EXPECT_EQ(error, platform::kErrorAccessDenied);
  // Only EXPECTs precede this, so write access is always given back to the folder.
  chmod(folder.c_str(), 0755);
}

// What a link in a copied tree becomes: the test makes C:\\Kit\\tree\\entry; the copy goes to C:\\Work\\tree.
struct LinkCase {
  // Names the instance.
  const char* name;
  // Makes the entry at the native path it is given; it runs after the test has written the other
  // files.
  std::function<void(const qbcd_test::TempMachine&, const std::string& entry)> Make;
  // The code the whole tree copy must return, even though plain.txt is copied all the same.
  int32_t Error;
  const char* ReadBack;  // below C:\\Work\\tree\\entry; nullptr when nothing may be there
  // Expected text of the file at ReadBack; unused when ReadBack is nullptr.
  const char* Content;
};

class CopiedLinks : public FilesTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(CopiedLinks, AreTakenAsTheirTargetsOnlyWithinTheMachine) {
  machine_.WriteFile("C:\\Kit\\tree\\plain.txt", "plain");
  machine_.WriteFile("C:\\Other\\target.txt", "target");
  machine_.WriteFile("C:\\Other\\folder\\inner.txt", "inner");
  // Made last, so relative links and in-machine targets already exist when the link is created.
  GetParam().Make(machine_, machine_.Native("C:\\Kit\\tree") + "/entry");

  EXPECT_EQ(Copy("C:\\Kit\\tree", "C:\\Work\\tree"), GetParam().Error);
  EXPECT_EQ(Read("C:\\Work\\tree\\plain.txt"), "plain") << "the other entries are copied all the same";
  const std::string copied = "C:\\Work\\tree\\entry";
  if (GetParam().ReadBack != nullptr) {
    EXPECT_EQ(Read(copied + GetParam().ReadBack), GetParam().Content);
  } else {
    // symlink_status, so that a link left at the destination counts as something too, not only
    // whatever it points at.
    EXPECT_FALSE(fs::exists(fs::symlink_status(machine_.Native(copied)))) << "nothing of the target is copied";
  }
  EXPECT_FALSE(IsLink(copied)) << "a link is never copied as a link";
}

// Targets outside the machine that surely exist: the built child program and a source folder.
std::string OutsideFile() {
  return qbcd_test::BinDir() + "/qbcd_test_child";
}
std::string OutsideFolder() {
  return qbcd_test::SourceDir() + "/platform/posix";
}

void LinkTo(const std::string& target, const std::string& entry) {
  fs::create_symlink(target, entry);
}

void RelativeLinkTo(const std::string& target, const std::string& entry) {
  // The link text is relative to the link's own folder, so for C:\Other\target.txt seen from
  // C:\Kit\tree it climbs out with .. steps before naming the target.
  fs::create_symlink(fs::relative(target, fs::path(entry).parent_path()), entry);
}

// Links to files or folders inside the machine are copied as their targets' content; dangling
// links, links leading out of the machine and a FIFO answer kErrorCantAccessFile; a link back to
// the folder being copied answers kErrorCantResolveFilename; none of these leaves anything at the
// destination.
INSTANTIATE_TEST_SUITE_P(
    Links, CopiedLinks,
    ::testing::Values(
        LinkCase{"ToAFileInTheMachine",
                 [](const auto& m, const std::string& e) { LinkTo(m.Native("C:\\Other\\target.txt"), e); }, 0, "",
                 "target"},
        LinkCase{"ToAFileInTheMachineRelatively",
                 [](const auto& m, const std::string& e) { RelativeLinkTo(m.Native("C:\\Other\\target.txt"), e); }, 0,
                 "", "target"},
        LinkCase{"ToAFolderInTheMachine",
                 [](const auto& m, const std::string& e) { LinkTo(m.Native("C:\\Other\\folder"), e); }, 0,
                 "\\inner.txt", "inner"},
        LinkCase{"Dangling", [](const auto& m, const std::string& e) { LinkTo(m.Native("C:\\Other\\gone"), e); },
                 platform::kErrorCantAccessFile, nullptr, ""},
        LinkCase{"ToAFileOutOfTheMachine", [](const auto&, const std::string& e) { LinkTo(OutsideFile(), e); },
                 platform::kErrorCantAccessFile, nullptr, ""},
        LinkCase{"ToAFileOutOfTheMachineRelatively",
                 [](const auto&, const std::string& e) { RelativeLinkTo(OutsideFile(), e); },
                 platform::kErrorCantAccessFile, nullptr, ""},
        LinkCase{"ToAFolderOutOfTheMachine", [](const auto&, const std::string& e) { LinkTo(OutsideFolder(), e); },
                 platform::kErrorCantAccessFile, nullptr, ""},
        LinkCase{"BackToTheFolderBeingCopied",
                 [](const auto& m, const std::string& e) { LinkTo(m.Native("C:\\Kit\\tree"), e); },
                 platform::kErrorCantResolveFilename, nullptr, ""},
        LinkCase{"Fifo", [](const auto&, const std::string& e) { ASSERT_EQ(mkfifo(e.c_str(), 0644), 0); },
                 platform::kErrorCantAccessFile, nullptr, ""}),
    qbcd_test::CaseName());

// The rules for links met inside a tree hold as well when the link is itself the source named in
// the copy.
TEST_F(FilesTest, ALinkNamedAsTheSourceFollowsTheSameRules) {
  machine_.WriteFile("C:\\Other\\target.txt", "target");
  ASSERT_TRUE(Files().ForceDirectories("C:\\Links"));
  LinkTo(machine_.Native("C:\\Other\\target.txt"), machine_.Native("C:\\Links") + "/inside");
  LinkTo(machine_.Native("C:\\Other\\gone"), machine_.Native("C:\\Links") + "/dangling");
  LinkTo(OutsideFile(), machine_.Native("C:\\Links") + "/outside");
  EXPECT_EQ(Copy("C:\\Links\\inside", "C:\\Work\\inside.txt"), 0);
  EXPECT_EQ(Read("C:\\Work\\inside.txt"), "target");
  EXPECT_EQ(Copy("C:\\Links\\dangling", "C:\\Work\\dangling.txt"), platform::kErrorCantAccessFile);
  EXPECT_EQ(Copy("C:\\Links\\outside", "C:\\Work\\outside.txt"), platform::kErrorCantAccessFile);
  // The mask meets the dangling and the outside links, so the whole copy reports
  // kErrorCantAccessFile, yet the next line shows the inside link was still copied.
  EXPECT_EQ(Copy("C:\\Links\\*", "C:\\Masked"), platform::kErrorCantAccessFile) << "the mask meets both";
  EXPECT_EQ(Read("C:\\Masked\\inside"), "target") << "and copies what it can";
  EXPECT_FALSE(Files().FileExists("C:\\Work\\dangling.txt"));
  EXPECT_FALSE(Files().FileExists("C:\\Work\\outside.txt"));
}

// Here the links sit at the destination: a file link where bootmgr lands and a folder link where
// boot lands, both pointing into C:\Elsewhere.
TEST_F(FilesTest, NeverWritesThroughALinkInThePlaceOfACopiedEntry) {
  machine_.WriteFile("C:\\Kit\\tree\\bootmgr", "new");
  machine_.WriteFile("C:\\Kit\\tree\\boot\\bcd", "new");
  machine_.WriteFile("C:\\Elsewhere\\bootmgr", "old");
  ASSERT_TRUE(Files().ForceDirectories("C:\\Work\\ISO"));
  LinkTo(machine_.Native("C:\\Elsewhere\\bootmgr"), machine_.Native("C:\\Work\\ISO") + "/bootmgr");
  LinkTo(machine_.Native("C:\\Elsewhere"), machine_.Native("C:\\Work\\ISO") + "/boot");
  // A single file copied onto a link is refused with kErrorCantResolveFilename instead of writing
  // into the link's target.
  EXPECT_EQ(Copy("C:\\Kit\\tree\\bootmgr", "C:\\Work\\ISO\\bootmgr"), platform::kErrorCantResolveFilename);
  // The tree copy meets both links and refuses them alike; the two checks below show nothing in
  // C:\Elsewhere was touched.
  EXPECT_EQ(Copy("C:\\Kit\\tree\\*", "C:\\Work\\ISO"), platform::kErrorCantResolveFilename);
  EXPECT_EQ(Read("C:\\Elsewhere\\bootmgr"), "old");
  EXPECT_FALSE(Files().FileExists("C:\\Elsewhere\\bcd"));
}

// A destination where writes beyond 64 KiB fail. Arm answers an empty text, or why it cannot be had here.
struct WriteFault {
  // Names the instance.
  const char* name;
  // Sets up the fault for the given native folder; a nonempty answer is the reason the test is
  // skipped.
  std::function<std::string(const std::string& folder)> Arm;
  // Undoes what Arm did; it runs only for a fault that was armed.
  std::function<void(const std::string& folder)> Disarm;
};

class FailingWrites : public FilesTest, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(FailingWrites, FailACopyWithTheirCodeAndLeaveNoTruncatedFile) {
  // 1 << 20 is 1,048,576 bytes, 16 times the 64 KiB limit, so the big files always fail while the
  // five-byte small.txt fits.
  const std::string big(1 << 20, 'w');
  machine_.WriteFile("C:\\Kit\\sources\\boot.wim", big);
  machine_.WriteFile("C:\\Kit\\tree\\boot.wim", big);
  machine_.WriteFile("C:\\Kit\\tree\\small.txt", "small");
  ASSERT_TRUE(Files().ForceDirectories("C:\\Small"));
  const std::string folder = machine_.Native("C:\\Small");
  // An unarmed fault skips before the guard below exists, so Disarm never runs for it.
  if (const std::string reason = GetParam().Arm(folder); !reason.empty()) GTEST_SKIP() << reason;
  // Its destructor runs Disarm at every exit from the test body; it holds references to GetParam()
  // and folder, both of which outlive it.
  struct Disarm {
    const WriteFault& Fault;
    const std::string& Folder;
    ~Disarm() { Fault.Disarm(Folder); }
  } disarm{GetParam(), folder};

  // Both the full tmpfs and the size limit must surface as kErrorDiskFull, and the checks below
  // show the partial file was removed.
  EXPECT_EQ(Copy("C:\\Kit\\sources\\boot.wim", "C:\\Small\\boot.wim"), platform::kErrorDiskFull) << "a file";
  EXPECT_EQ(Copy("C:\\Kit\\tree", "C:\\Small\\tree"), platform::kErrorDiskFull) << "a folder";
  EXPECT_FALSE(Files().FileExists("C:\\Small\\boot.wim"));
  EXPECT_FALSE(Files().FileExists("C:\\Small\\tree\\boot.wim"));
  EXPECT_EQ(Read("C:\\Small\\tree\\small.txt"), "small") << "the copy goes on with what fits";
}

// tmpfs mount option that caps the mounted folder at 64 KiB.
constexpr const char* kSmallDisk = "size=64k";

INSTANTIATE_TEST_SUITE_P(Faults, FailingWrites,
                         ::testing::Values(WriteFault{
                                               "FullDisk",
                                               [](const std::string& folder) {
                                                 // Mounting needs privileges; on failure the errno
                                                 // text becomes the skip reason.
                                                 if (mount("tmpfs", folder.c_str(), "tmpfs", 0, kSmallDisk) == 0)
                                                   return std::string();
                                                 return "mounting a 64 KiB tmpfs is not permitted here: " +
                                                        std::string(std::strerror(errno));
                                               },
                                               [](const std::string& folder) { umount2(folder.c_str(), MNT_DETACH); }},
                                           WriteFault{"FileSizeLimit",
                                                      [](const std::string&) {
                                                        // The limit applies to this whole process, so it is kept to the
                                                        // copies.
                                                        signal(SIGXFSZ, SIG_IGN);
                                                        // Only the soft limit is lowered, keeping the hard
                                                        // limit so Disarm can raise it back; with SIGXFSZ
                                                        // ignored, a write past the limit fails with an
                                                        // error instead of ending the process.
                                                        rlimit limit;
                                                        getrlimit(RLIMIT_FSIZE, &limit);
                                                        limit.rlim_cur = 64 * 1024;
                                                        return setrlimit(RLIMIT_FSIZE, &limit) == 0
                                                                   ? std::string()
                                                                   : "the file size limit cannot be set";
                                                      },
                                                      [](const std::string&) {
                                                        // Restores the soft limit to the hard maximum, then
                                                        // gives SIGXFSZ its default action again.
                                                        rlimit limit;
                                                        getrlimit(RLIMIT_FSIZE, &limit);
                                                        limit.rlim_cur = limit.rlim_max;
                                                        setrlimit(RLIMIT_FSIZE, &limit);
                                                        signal(SIGXFSZ, SIG_DFL);
                                                      }}),
                         qbcd_test::CaseName());

}  // namespace
