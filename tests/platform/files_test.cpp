// Files on the simulated machine: existence, enumeration, exclusive creation, reads and writes at
// an offset, appends and the shell's copy and delete rules, including copies that meet links, a
// full disk, or their own destination.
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

class FilesTest : public ::testing::Test {
 protected:
  qbcd_test::TempMachine machine_;

  bool IsLink(const std::string& path) {
    struct stat info;
    return lstat(machine_.Native(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }

  std::string Read(const std::string& path) { return Files().ReadFile(path).value_or("<missing>"); }
  int32_t Copy(const std::string& from, const std::string& to) {
    return Files().ShellFileOperation(platform::kFoCopy, from, to,
                                      platform::kFofNoConfirmation | platform::kFofNoErrorUi);
  }
};

TEST_F(FilesTest, ExistenceTellsFilesFromFolders) {
  machine_.WriteFile("C:\\Data\\a.txt");
  EXPECT_TRUE(Files().FileExists("c:\\data\\A.TXT"));
  EXPECT_FALSE(Files().FileExists("C:\\Data"));
  EXPECT_TRUE(Files().DirectoryExists("C:\\Data\\"));
  EXPECT_TRUE(Files().DirectoryExists("C:"));
  EXPECT_FALSE(Files().DirectoryExists("C:\\Data\\a.txt"));
  EXPECT_FALSE(Files().FileExists("Q:\\a.txt"));
}

TEST_F(FilesTest, ForceDirectoriesCreatesParentsAsWritten) {
  ASSERT_TRUE(Files().ForceDirectories("C:\\QuarnyBootCD\\ISO\\sources"));
  EXPECT_TRUE(Files().DirectoryExists("C:\\QuarnyBootCD\\ISO\\sources"));
  EXPECT_EQ(platform::WindowsPathOf(machine_.Native("c:\\quarnybootcd\\iso")), "C:\\QuarnyBootCD\\ISO");
  EXPECT_FALSE(Files().ForceDirectories("Q:\\x"));
}

TEST_F(FilesTest, FindFilesMatchesMaskAndReportsAttributes) {
  machine_.WriteFile("C:\\Data\\one.xml");
  machine_.WriteFile("C:\\Data\\Two.XML");
  machine_.WriteFile("C:\\Data\\note.txt");
  machine_.WriteFile("C:\\Data\\.hidden.xml");
  machine_.WriteFile("C:\\Data\\Sub\\inner.xml");
  const std::string system = machine_.Native("C:\\Data\\one.xml");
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
    EXPECT_FALSE(entry.Attributes & platform::kFileAttributeDirectory) << entry.Name;
  }

  ASSERT_EQ(Files().FindFiles("C:\\Data\\*", entries), 0);
  auto sub = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.Name == "Sub"; });
  ASSERT_NE(sub, entries.end());
  EXPECT_TRUE(sub->Attributes & platform::kFileAttributeDirectory);
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.Name == ".."; }));

  ASSERT_EQ(Files().FindFiles("C:\\*", entries), 0);
  EXPECT_FALSE(std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.Name == ".."; }))
      << "a drive root has no . and .. entries";
  EXPECT_EQ(Files().FindFiles("C:\\Data\\*.none", entries), platform::kErrorFileNotFound);
  EXPECT_EQ(Files().FindFiles("C:\\Missing\\*.xml", entries), platform::kErrorPathNotFound);
}

TEST_F(FilesTest, CopyFileOverwritesAndCreatesParents) {
  machine_.WriteFile("C:\\Kit\\bootmgr", "new");
  machine_.WriteFile("C:\\Work\\ISO\\bootmgr", "old");
  EXPECT_EQ(Copy("C:\\Kit\\bootmgr", "C:\\Work\\ISO\\bootmgr"), 0);
  EXPECT_EQ(Read("C:\\Work\\ISO\\bootmgr"), "new");
  EXPECT_EQ(Copy("C:\\Kit\\bootmgr", "C:\\Work\\New\\Deep\\renamed"), 0);
  EXPECT_EQ(Read("C:\\Work\\New\\Deep\\renamed"), "new");
  EXPECT_EQ(Copy("C:\\Kit\\bootmgr", "C:\\Work\\ISO"), 0) << "a file copied onto a folder goes inside";
  EXPECT_EQ(Copy("C:\\Kit\\missing", "C:\\Work"), platform::kErrorFileNotFound);
}

TEST_F(FilesTest, CopyFolderFollowsTheDestinationRule) {
  machine_.WriteFile("C:\\Kit\\boot\\bcd", "bcd");
  machine_.WriteFile("C:\\Kit\\boot\\fonts\\f.ttf", "font");
  ASSERT_EQ(Copy("C:\\Kit\\boot", "C:\\Work\\ISO\\boot\\"), 0);
  EXPECT_EQ(Read("C:\\Work\\ISO\\boot\\bcd"), "bcd") << "a missing destination becomes the copy";
  EXPECT_EQ(Read("C:\\Work\\ISO\\boot\\fonts\\f.ttf"), "font");
  ASSERT_EQ(Copy("C:\\Kit\\boot", "C:\\Work\\ISO\\boot\\"), 0);
  EXPECT_EQ(Read("C:\\Work\\ISO\\boot\\boot\\bcd"), "bcd") << "an existing destination receives a subfolder";
  machine_.WriteFile("C:\\Kit\\boot\\bcd", "changed");
  ASSERT_EQ(Copy("C:\\Kit\\boot\\*", "C:\\Work\\ISO\\boot"), 0);
  EXPECT_EQ(Read("C:\\Work\\ISO\\boot\\bcd"), "changed") << "a mask copies the content into the folder";
}

TEST_F(FilesTest, DeleteRemovesFilesAndFolders) {
  machine_.WriteFile("C:\\Work\\QuarnyBootCD.iso");
  machine_.WriteFile("C:\\Work\\Apps\\a\\b.exe");
  EXPECT_EQ(
      Files().ShellFileOperation(platform::kFoDelete, "C:\\Work\\QuarnyBootCD.iso", "", platform::kFofNoConfirmation),
      0);
  EXPECT_FALSE(Files().FileExists("C:\\Work\\QuarnyBootCD.iso"));
  EXPECT_EQ(Files().ShellFileOperation(platform::kFoDelete, "C:\\Work\\Apps", "", platform::kFofNoConfirmation), 0);
  EXPECT_FALSE(Files().DirectoryExists("C:\\Work\\Apps"));
  EXPECT_NE(Files().ShellFileOperation(platform::kFoDelete, "C:\\Work\\Apps", "", platform::kFofNoConfirmation), 0);
  EXPECT_TRUE(Files().DirectoryExists("C:\\Work"));
}

TEST_F(FilesTest, WriteAndReadWholeFiles) {
  ASSERT_TRUE(Files().ForceDirectories("C:\\Out"));
  ASSERT_TRUE(Files().WriteFile("C:\\Out\\log.txt", std::string("a\r\nb\0c", 6)));
  EXPECT_EQ(Read("c:\\OUT\\Log.Txt"), std::string("a\r\nb\0c", 6));
  EXPECT_FALSE(Files().WriteFile("C:\\NoSuchFolder\\x.txt", "x"));
  EXPECT_FALSE(Files().ReadFile("C:\\Out").has_value());
}

TEST_F(FilesTest, AppendKeepsWhatTheFileHeldAndCreatesAMissingOne) {
  ASSERT_TRUE(Files().ForceDirectories("C:\\Logs"));
  EXPECT_TRUE(Files().AppendFile("C:\\Logs\\empty.log", ""));
  EXPECT_EQ(Read("C:\\Logs\\empty.log"), "") << "empty bytes only create the file";
  ASSERT_TRUE(Files().AppendFile("C:\\Logs\\run.log", "first\r\n"));
  ASSERT_TRUE(Files().AppendFile("c:\\logs\\RUN.LOG", std::string("second\0\r\n", 9)));
  EXPECT_EQ(Read("C:\\Logs\\run.log"), std::string("first\r\nsecond\0\r\n", 16));
  EXPECT_FALSE(Files().AppendFile("C:\\Logs\\Missing\\run.log", "x"));
  EXPECT_FALSE(Files().DirectoryExists("C:\\Logs\\Missing")) << "missing folders are not created";
  EXPECT_FALSE(Files().AppendFile("C:\\Logs", "x"));
  EXPECT_FALSE(Files().AppendFile("Q:\\run.log", "x"));
}

// What stands at C:\\Logs\\run.log when a run asks for it as its own new file, and what it answers.
struct NewFileCase {
  const char* name;
  std::function<void(qbcd_test::TempMachine& machine)> Make;
  const char* Path;
  int32_t Error;  // 0: the file is made
};

class NewFiles : public FilesTest, public ::testing::WithParamInterface<NewFileCase> {};

TEST_P(NewFiles, AreMadeOnlyWhereNothingIs) {
  ASSERT_TRUE(Files().ForceDirectories("C:\\Logs"));
  GetParam().Make(machine_);
  const std::string native = machine_.Native(GetParam().Path);
  struct stat before {};
  const bool existed = lstat(native.c_str(), &before) == 0;
  int32_t error = -1;
  EXPECT_EQ(Files().CreateNewFile(GetParam().Path, error), GetParam().Error == 0);
  EXPECT_EQ(error, GetParam().Error);
  if (GetParam().Error == 0) {
    EXPECT_EQ(Read(GetParam().Path), "") << "an empty file";
    return;
  }
  struct stat after {};
  EXPECT_EQ(lstat(native.c_str(), &after) == 0, existed);
  if (existed) {
    EXPECT_EQ(after.st_mode, before.st_mode) << "what was there stays as it was";
  }
  EXPECT_FALSE(fs::exists(machine_.Native("C:\\Logs\\target.log"))) << "a link is never written through";
}

INSTANTIATE_TEST_SUITE_P(
    Places, NewFiles,
    ::testing::Values(
        NewFileCase{"Nothing", [](qbcd_test::TempMachine&) {}, "C:\\Logs\\run.log", platform::kErrorSuccess},
        NewFileCase{"NothingSpeltOtherwise", [](qbcd_test::TempMachine&) {}, "c:\\LOGS\\run.log",
                    platform::kErrorSuccess},
        NewFileCase{"AFile", [](qbcd_test::TempMachine& m) { m.WriteFile("C:\\Logs\\run.log", "kept"); },
                    "C:\\Logs\\RUN.LOG", platform::kErrorFileExists},
        NewFileCase{"AFolder", [](qbcd_test::TempMachine&) { Files().ForceDirectories("C:\\Logs\\run.log"); },
                    "C:\\Logs\\run.log", platform::kErrorFileExists},
        NewFileCase{"ADanglingLink",
                    [](qbcd_test::TempMachine& m) {
                      fs::create_symlink(m.Native("C:\\Logs") + "/target.log", m.Native("C:\\Logs") + "/run.log");
                    },
                    "C:\\Logs\\run.log", platform::kErrorFileExists},
        NewFileCase{"AMissingFolder", [](qbcd_test::TempMachine&) {}, "C:\\Logs\\Missing\\run.log",
                    platform::kErrorPathNotFound},
        NewFileCase{"AFileInTheFoldersPlace", [](qbcd_test::TempMachine& m) { m.WriteFile("C:\\Logs\\old", "x"); },
                    "C:\\Logs\\old\\run.log", platform::kErrorPathNotFound},
        NewFileCase{"AnUnknownDrive", [](qbcd_test::TempMachine&) {}, "Q:\\run.log", platform::kErrorPathNotFound}),
    qbcd_test::CaseName());

TEST_F(FilesTest, ANewFileInAFolderThatCannotBeWrittenIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  ASSERT_TRUE(Files().ForceDirectories("C:\\Locked"));
  const std::string folder = machine_.Native("C:\\Locked");
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  int32_t error = -1;
  EXPECT_FALSE(Files().CreateNewFile("C:\\Locked\\run.log", error));
  EXPECT_EQ(error, platform::kErrorAccessDenied);
  chmod(folder.c_str(), 0755);
}

TEST_F(FilesTest, TwoRunsAskingForTheSameNewFileGetItOnce) {
  ASSERT_TRUE(Files().ForceDirectories("C:\\Logs"));
  int32_t first = -1, second = -1;
  EXPECT_TRUE(Files().CreateNewFile("C:\\Logs\\run.log", first));
  EXPECT_FALSE(Files().CreateNewFile("C:\\Logs\\run.log", second));
  EXPECT_EQ(second, platform::kErrorFileExists);
}

TEST_F(FilesTest, WriteAtReplacesTheTailOfAFile) {
  machine_.WriteFile("C:\\Logs\\run.log", "Copying\r\n10%\r\n");
  ASSERT_TRUE(Files().WriteFileAt("c:\\logs\\RUN.LOG", 9, "20%\r\n"));
  EXPECT_EQ(Read("C:\\Logs\\run.log"), "Copying\r\n20%\r\n") << "the same length";
  ASSERT_TRUE(Files().WriteFileAt("C:\\Logs\\run.log", 9, "100%, done\r\n"));
  EXPECT_EQ(Read("C:\\Logs\\run.log"), "Copying\r\n100%, done\r\n") << "longer";
  ASSERT_TRUE(Files().WriteFileAt("C:\\Logs\\run.log", 7, "\r\n"));
  EXPECT_EQ(Read("C:\\Logs\\run.log"), "Copying\r\n") << "shorter: what followed is cut";
  ASSERT_TRUE(Files().WriteFileAt("C:\\Logs\\run.log", 0, ""));
  EXPECT_EQ(Read("C:\\Logs\\run.log"), "") << "nothing at 0 empties the file";
  ASSERT_TRUE(Files().WriteFileAt("C:\\Logs\\run.log", 2, std::string("a\0b", 3)));
  EXPECT_EQ(Read("C:\\Logs\\run.log"), std::string("\0\0a\0b", 5)) << "a gap before the bytes is zeros";
}

TEST_F(FilesTest, WriteAtNeverCreatesAFile) {
  ASSERT_TRUE(Files().ForceDirectories("C:\\Logs"));
  EXPECT_FALSE(Files().WriteFileAt("C:\\Logs\\run.log", 0, "x"));
  EXPECT_FALSE(Files().FileExists("C:\\Logs\\run.log"));
  EXPECT_FALSE(Files().WriteFileAt("C:\\Logs", 0, "x")) << "a folder";
  EXPECT_FALSE(Files().WriteFileAt("Q:\\run.log", 0, "x"));
}

// Reads of C:\\Data\\ten.bin, which holds "0123456789".
struct ReadAtCase {
  const char* name;
  uint64_t Offset;
  size_t Count;
  const char* Bytes;
};

class ReadsAt : public FilesTest, public ::testing::WithParamInterface<ReadAtCase> {};

TEST_P(ReadsAt, AnswerTheBytesThere) {
  machine_.WriteFile("C:\\Data\\ten.bin", "0123456789");
  EXPECT_EQ(Files().ReadFileAt("c:\\data\\TEN.BIN", GetParam().Offset, GetParam().Count), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(Places, ReadsAt,
                         ::testing::Values(ReadAtCase{"Start", 0, 4, "0123"}, ReadAtCase{"Middle", 3, 2, "34"},
                                           ReadAtCase{"Whole", 0, 10, "0123456789"},
                                           ReadAtCase{"AcrossTheEnd", 8, 4, "89"}, ReadAtCase{"AtTheEnd", 10, 4, ""},
                                           ReadAtCase{"PastTheEnd", 100, 1, ""}, ReadAtCase{"NothingAsked", 3, 0, ""},
                                           ReadAtCase{"FarBeyondOff_t", UINT64_MAX, 4, ""},
                                           ReadAtCase{"EverythingAsked", 6, SIZE_MAX, "6789"}),
                         qbcd_test::CaseName());

TEST_F(FilesTest, ReadAtAnswersNothingForWhatIsNoFile) {
  ASSERT_TRUE(Files().ForceDirectories("C:\\Data"));
  EXPECT_EQ(Files().ReadFileAt("C:\\Data\\missing.bin", 0, 4), std::nullopt);
  EXPECT_EQ(Files().ReadFileAt("C:\\Data", 0, 4), std::nullopt);
  EXPECT_EQ(Files().ReadFileAt("Q:\\a.bin", 0, 4), std::nullopt);
}

// What a link in a copied tree becomes: the test makes C:\\Kit\\tree\\entry; the copy goes to C:\\Work\\tree.
struct LinkCase {
  const char* name;
  std::function<void(const qbcd_test::TempMachine&, const std::string& entry)> Make;
  int32_t Error;
  const char* ReadBack;  // below C:\\Work\\tree\\entry; nullptr when nothing may be there
  const char* Content;
};

class CopiedLinks : public FilesTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(CopiedLinks, AreTakenAsTheirTargetsOnlyWithinTheMachine) {
  machine_.WriteFile("C:\\Kit\\tree\\plain.txt", "plain");
  machine_.WriteFile("C:\\Other\\target.txt", "target");
  machine_.WriteFile("C:\\Other\\folder\\inner.txt", "inner");
  GetParam().Make(machine_, machine_.Native("C:\\Kit\\tree") + "/entry");

  EXPECT_EQ(Copy("C:\\Kit\\tree", "C:\\Work\\tree"), GetParam().Error);
  EXPECT_EQ(Read("C:\\Work\\tree\\plain.txt"), "plain") << "the other entries are copied all the same";
  const std::string copied = "C:\\Work\\tree\\entry";
  if (GetParam().ReadBack != nullptr) {
    EXPECT_EQ(Read(copied + GetParam().ReadBack), GetParam().Content);
  } else {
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
  fs::create_symlink(fs::relative(target, fs::path(entry).parent_path()), entry);
}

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
  EXPECT_EQ(Copy("C:\\Links\\*", "C:\\Masked"), platform::kErrorCantAccessFile) << "the mask meets both";
  EXPECT_EQ(Read("C:\\Masked\\inside"), "target") << "and copies what it can";
  EXPECT_FALSE(Files().FileExists("C:\\Work\\dangling.txt"));
  EXPECT_FALSE(Files().FileExists("C:\\Work\\outside.txt"));
}

TEST_F(FilesTest, NeverWritesThroughALinkInThePlaceOfACopiedEntry) {
  machine_.WriteFile("C:\\Kit\\tree\\bootmgr", "new");
  machine_.WriteFile("C:\\Kit\\tree\\boot\\bcd", "new");
  machine_.WriteFile("C:\\Elsewhere\\bootmgr", "old");
  ASSERT_TRUE(Files().ForceDirectories("C:\\Work\\ISO"));
  LinkTo(machine_.Native("C:\\Elsewhere\\bootmgr"), machine_.Native("C:\\Work\\ISO") + "/bootmgr");
  LinkTo(machine_.Native("C:\\Elsewhere"), machine_.Native("C:\\Work\\ISO") + "/boot");
  EXPECT_EQ(Copy("C:\\Kit\\tree\\bootmgr", "C:\\Work\\ISO\\bootmgr"), platform::kErrorCantResolveFilename);
  EXPECT_EQ(Copy("C:\\Kit\\tree\\*", "C:\\Work\\ISO"), platform::kErrorCantResolveFilename);
  EXPECT_EQ(Read("C:\\Elsewhere\\bootmgr"), "old");
  EXPECT_FALSE(Files().FileExists("C:\\Elsewhere\\bcd"));
}

TEST_F(FilesTest, AFolderIsNeverCopiedIntoItself) {
  machine_.WriteFile("C:\\Kit\\boot\\bcd", "bcd");
  machine_.WriteFile("C:\\Kit\\boot\\fonts\\f.ttf", "font");
  const auto kit = machine_.Native("C:\\Kit");
  auto tree = [&] {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(kit)) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
  };
  const auto original = tree();
  EXPECT_EQ(Copy("C:\\Kit\\boot", "C:\\Kit\\boot\\fonts"), platform::kDeDestSubtree) << "an existing subfolder";
  EXPECT_EQ(Copy("C:\\Kit\\boot", "C:\\Kit\\boot\\copy"), platform::kDeDestSubtree) << "a new subfolder";
  EXPECT_EQ(Copy("C:\\Kit", "C:\\kit\\BOOT\\Fonts\\deeper"), platform::kDeDestSubtree) << "spelt otherwise";
  EXPECT_EQ(tree(), original);
}

// A destination where writes beyond 64 KiB fail. Arm answers an empty text, or why it cannot be had here.
struct WriteFault {
  const char* name;
  std::function<std::string(const std::string& folder)> Arm;
  std::function<void(const std::string& folder)> Disarm;
};

class FailingWrites : public FilesTest, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(FailingWrites, FailACopyWithTheirCodeAndLeaveNoTruncatedFile) {
  const std::string big(1 << 20, 'w');
  machine_.WriteFile("C:\\Kit\\sources\\boot.wim", big);
  machine_.WriteFile("C:\\Kit\\tree\\boot.wim", big);
  machine_.WriteFile("C:\\Kit\\tree\\small.txt", "small");
  ASSERT_TRUE(Files().ForceDirectories("C:\\Small"));
  const std::string folder = machine_.Native("C:\\Small");
  if (const std::string reason = GetParam().Arm(folder); !reason.empty()) GTEST_SKIP() << reason;
  struct Disarm {
    const WriteFault& Fault;
    const std::string& Folder;
    ~Disarm() { Fault.Disarm(Folder); }
  } disarm{GetParam(), folder};

  EXPECT_EQ(Copy("C:\\Kit\\sources\\boot.wim", "C:\\Small\\boot.wim"), platform::kErrorDiskFull) << "a file";
  EXPECT_EQ(Copy("C:\\Kit\\tree", "C:\\Small\\tree"), platform::kErrorDiskFull) << "a folder";
  EXPECT_FALSE(Files().FileExists("C:\\Small\\boot.wim"));
  EXPECT_FALSE(Files().FileExists("C:\\Small\\tree\\boot.wim"));
  EXPECT_EQ(Read("C:\\Small\\tree\\small.txt"), "small") << "the copy goes on with what fits";
}

constexpr const char* kSmallDisk = "size=64k";

INSTANTIATE_TEST_SUITE_P(Faults, FailingWrites,
                         ::testing::Values(WriteFault{
                                               "FullDisk",
                                               [](const std::string& folder) {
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
                                                        rlimit limit;
                                                        getrlimit(RLIMIT_FSIZE, &limit);
                                                        limit.rlim_cur = 64 * 1024;
                                                        return setrlimit(RLIMIT_FSIZE, &limit) == 0
                                                                   ? std::string()
                                                                   : "the file size limit cannot be set";
                                                      },
                                                      [](const std::string&) {
                                                        rlimit limit;
                                                        getrlimit(RLIMIT_FSIZE, &limit);
                                                        limit.rlim_cur = limit.rlim_max;
                                                        setrlimit(RLIMIT_FSIZE, &limit);
                                                        signal(SIGXFSZ, SIG_DFL);
                                                      }}),
                         qbcd_test::CaseName());

}  // namespace
