// The imaging stand-ins (the older kit's imagex, the current kit's DISM) against real WIM files,
// checked with wimlib-imagex.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "tests/kittools/tool_runner.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using kit_test::ListTree;
using kit_test::ReadNativeFile;
using kit_test::RunShell;
using kit_test::RunStandIn;
using kit_test::ShellQuoted;
using kit_test::WriteNativeFile;

// Every entry of the fixture's source tree, folders and files, relative to the root with forward
// slashes, in the order ListTree gives them.
const std::vector<std::string> kOriginalTree = {
    "Windows", "Windows/System32", "Windows/System32/config", "Windows/System32/config/SYSTEM", "gone.txt", "keep.txt",
    "old",     "old/deep",         "old/deep/file.txt"};

class ImageXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string source = machine_.Native("C:\\Source");
    WriteNativeFile(source + "/Windows/System32/config/SYSTEM", "system hive");
    WriteNativeFile(source + "/keep.txt", "original");
    WriteNativeFile(source + "/gone.txt", "to be deleted");
    WriteNativeFile(source + "/old/deep/file.txt", "in a folder to be deleted");
    fs::create_directories(mount_);
    // --boot marks image 1 bootable, and the commit test checks that the boot index survives the
    // rewrite.
    auto capture = RunShell("wimlib-imagex capture " + ShellQuoted(source) + " " + ShellQuoted(wim_) + " PE --boot");
    ASSERT_EQ(capture.ExitCode, 0) << capture.Text();
  }

  // Runs in C:\Work, so the relative winpe.wim in the arguments names wim_.
  kit_test::RunResult ImageX(const std::string& arguments) { return RunStandIn("qbcd-imagex", arguments, "C:\\Work"); }

  void Mount() {
    auto mount = ImageX("/mountrw winpe.wim 1 C:\\Work\\Mount");
    ASSERT_EQ(mount.ExitCode, 0) << mount.Text();
  }

  // Image 1 of the WIM as wimlib-imagex extracts it.
  std::string ExtractImage() {
    const std::string folder = machine_.Native("C:\\Extracted");
    // Cleared first, so files from an earlier extraction cannot show up in this listing.
    fs::remove_all(folder);
    auto extract =
        RunShell("wimlib-imagex extract " + ShellQuoted(wim_) + " 1 --dest-dir=" + ShellQuoted(folder) + " --no-acls");
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(extract.ExitCode, 0) << extract.Text();
    return folder;
  }

  qbcd_test::TempMachine machine_;
  // Initialised after machine_ by declaration order, so Native has a machine to map the path with.
  std::string wim_ = machine_.Native("C:\\Work\\winpe.wim");
  std::string mount_ = machine_.Native("C:\\Work\\Mount");
};

TEST_F(ImageXTest, MountExtractsImageOneAndKeepsItsRecordOutsideTheTree) {
  // Option, image name and folder in other letter cases than Mount uses; all are expected to
  // match.
  auto mount = ImageX("/MountRW WINPE.WIM 1 c:\\work\\mount");
  ASSERT_EQ(mount.ExitCode, 0) << mount.Text();
  EXPECT_TRUE(mount.HasProgressLine()) << mount.Text();
  EXPECT_EQ(ListTree(mount_), kOriginalTree);
  EXPECT_EQ(ReadNativeFile(mount_ + "/Windows/System32/config/SYSTEM"), "system hive");
}

TEST_F(ImageXTest, CommitWritesAddedChangedAndDeletedFilesIntoImageOne) {
  Mount();
  WriteNativeFile(mount_ + "/keep.txt", "changed");
  WriteNativeFile(mount_ + "/Windows/System32/config/new.txt", "added");
  WriteNativeFile(mount_ + "/Apps/Sub/tool.exe", "added folder");
  fs::remove(mount_ + "/gone.txt");
  fs::remove_all(mount_ + "/old");

  auto unmount = ImageX("/unmount C:\\Work\\Mount /commit");
  ASSERT_EQ(unmount.ExitCode, 0) << unmount.Text();
  EXPECT_TRUE(unmount.HasProgressLine()) << unmount.Text();
  // After a commit the mount folder stays but is empty.
  EXPECT_TRUE(fs::is_directory(mount_));
  EXPECT_TRUE(fs::is_empty(mount_));

  const std::string image = ExtractImage();
  EXPECT_EQ(ListTree(image),
            (std::vector<std::string>{"Apps", "Apps/Sub", "Apps/Sub/tool.exe", "Windows", "Windows/System32",
                                      "Windows/System32/config", "Windows/System32/config/SYSTEM",
                                      "Windows/System32/config/new.txt", "keep.txt"}));
  EXPECT_EQ(ReadNativeFile(image + "/keep.txt"), "changed");
  EXPECT_EQ(ReadNativeFile(image + "/Apps/Sub/tool.exe"), "added folder");
  auto info = RunShell("wiminfo " + ShellQuoted(wim_));
  // The boot index set at capture is still 1 after the commit rewrote the image.
  EXPECT_NE(info.Text().find("Boot Index:     1"), std::string::npos) << info.Text();
  EXPECT_EQ(RunShell("wimlib-imagex verify " + ShellQuoted(wim_)).ExitCode, 0);
}

// Only the hives are written with their content; every other file is a placeholder of its size,
// and a commit leaves the untouched ones in the image as they were.
TEST_F(ImageXTest, UntouchedFilesKeepTheirContentThroughACommit) {
  Mount();
  // Placeholders keep their file's size even though their data is not there.
  EXPECT_EQ(fs::file_size(mount_ + "/keep.txt"), std::string("original").size());
  EXPECT_EQ(fs::file_size(mount_ + "/old/deep/file.txt"), std::string("in a folder to be deleted").size());
  WriteNativeFile(mount_ + "/Windows/System32/config/SYSTEM", "changed hive");

  ASSERT_EQ(ImageX("/unmount C:\\Work\\Mount /commit").ExitCode, 0);
  const std::string image = ExtractImage();
  // A commit that changed only a hive leaves every other entry as captured, including files never
  // read.
  EXPECT_EQ(ListTree(image), kOriginalTree);
  EXPECT_EQ(ReadNativeFile(image + "/Windows/System32/config/SYSTEM"), "changed hive");
  EXPECT_EQ(ReadNativeFile(image + "/keep.txt"), "original");
  EXPECT_EQ(ReadNativeFile(image + "/gone.txt"), "to be deleted");
  EXPECT_EQ(ReadNativeFile(image + "/old/deep/file.txt"), "in a folder to be deleted");
}

// The hives and the boot files for the 2023 certificate are found in any letter case; files beside
// the hives in deeper folders are not hives, and the other boot files are placeholders.
TEST_F(ImageXTest, MountReadsTheHivesAndTheBootFilesFor2023InAnyLetterCase) {
  const std::string source = machine_.Native("C:\\Cased");
  // Each path maps to whether its content is expected in the mount. Only the hives at their exact
  // places and the two _EX boot files qualify. Look-alikes such as a RegBack copy, another user's
  // ntuser.dat and configuration.txt are placeholders.
  const std::map<std::string, bool> files = {{"WINDOWS/system32/CONFIG/software", true},
                                             {"Users/DEFAULT/ntuser.DAT", true},
                                             {"WINDOWS/system32/CONFIG/RegBack/software", false},
                                             {"Users/Other/ntuser.dat", false},
                                             {"Windows/System32/configuration.txt", false},
                                             {"Windows/Boot/EFI_EX/bootmgfw_EX.efi", true},
                                             {"WINDOWS/BOOT/dvd_ex/EFI/en-US/efisys_EX.bin", true},
                                             {"Windows/Boot/EFI/bootmgfw.efi", false},
                                             {"Windows/Boot/DVD/EFI/en-US/efisys.bin", false}};
  for (const auto& [path, hive] : files) WriteNativeFile(source + "/" + path, "content of " + path);
  fs::remove(wim_);
  // Captured again without --boot, because only the file layout matters here.
  ASSERT_EQ(RunShell("wimlib-imagex capture " + ShellQuoted(source) + " " + ShellQuoted(wim_)).ExitCode, 0);

  Mount();
  for (const auto& [path, hive] : files) {
    const std::string content = ReadNativeFile(mount_ + "/" + path);
    // Every file, hive or not, keeps its original size.
    EXPECT_EQ(content.size(), ("content of " + path).size()) << path;
    EXPECT_EQ(content == "content of " + path, hive) << path;
  }
}

// An edit of the same size whose modification time is set back still reaches the image.
TEST_F(ImageXTest, CommitFindsAnEditThatRestoresTheModificationTime) {
  Mount();
  const std::string file = mount_ + "/keep.txt";
  struct stat before;
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  WriteNativeFile(file, "ORIGINAL");
  // Puts back the recorded access and modification times, so a check of size and modification time
  // alone would not see the edit.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  ASSERT_EQ(ImageX("/unmount C:\\Work\\Mount /commit").ExitCode, 0);
  EXPECT_EQ(ReadNativeFile(ExtractImage() + "/keep.txt"), "ORIGINAL");
}

// What a program does to a placeholder (keep.txt, laid out holding no data) and what the image then
// holds: only a placeholder whose data was written goes into the image, its times, mode and links
// are no content.
struct PlaceholderCase {
  const char* name;
  // Applied to the mounted keep.txt. It also gets the work folder, so a case can create a file
  // beside the mount.
  std::function<void(const std::string& file, const std::string& work)> Change;
  std::string Committed;  // keep.txt in the image after the commit
};

// Lets gtest print the case's name instead of the raw bytes of a struct holding a std::function.
void PrintTo(const PlaceholderCase& placeholderCase, std::ostream* out) {
  *out << placeholderCase.name;
}

class ImageXPlaceholderTest : public ImageXTest, public ::testing::WithParamInterface<PlaceholderCase> {};

TEST_P(ImageXPlaceholderTest, OnlyWrittenDataReachesTheImage) {
  Mount();
  const std::string file = mount_ + "/keep.txt";
  struct stat laidOut;
  ASSERT_EQ(stat(file.c_str(), &laidOut), 0);
  // Only a placeholder laid out with no allocated blocks can show whether data was later written
  // to it.
  if (laidOut.st_blocks != 0)
    GTEST_SKIP() << "the temporary folder's file system stores no sparse files, so a placeholder holds zeros as data";

  GetParam().Change(file, machine_.Native("C:\\Work"));
  auto unmount = ImageX("/unmount C:\\Work\\Mount /commit");
  ASSERT_EQ(unmount.ExitCode, 0) << unmount.Text();
  const std::string image = ExtractImage();
  EXPECT_EQ(ReadNativeFile(image + "/keep.txt"), GetParam().Committed);
  // gone.txt is never touched, so its content in the image must survive the commit.
  EXPECT_EQ(ReadNativeFile(image + "/gone.txt"), "to be deleted") << "a placeholder left alone";
}

void RunCommand(const std::string& command) {
  auto run = RunShell(command);
  ASSERT_EQ(run.ExitCode, 0) << command << "\n" << run.Text();
}

// Writes Bytes at Offset of the file, leaving the rest as it is.
void WriteAt(const std::string& file, off_t offset, const std::string& bytes) {
  // Opened without O_TRUNC, so the file keeps its length and its other bytes.
  const int descriptor = open(file.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0) << file;
  // pwrite writes at the given offset without moving the descriptor's position; a short write
  // fails the expectation.
  EXPECT_EQ(pwrite(descriptor, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  close(descriptor);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ImageXPlaceholderTest,
    ::testing::Values(
        PlaceholderCase{"Touched",
                        [](const std::string& file, const std::string&) { RunCommand("touch " + ShellQuoted(file)); },
                        "original"},
        PlaceholderCase{
            "Chmodded",
            [](const std::string& file, const std::string&) { RunCommand("chmod 600 " + ShellQuoted(file)); },
            "original"},
        PlaceholderCase{"HardLinkedOutsideTheMount",
                        [](const std::string& file, const std::string& work) {
                          // A second link changes the placeholder's link count, not its data.
                          RunCommand("ln " + ShellQuoted(file) + " " + ShellQuoted(work + "/link.txt"));
                        },
                        "original"},
        PlaceholderCase{"RewrittenWhole",
                        [](const std::string& file, const std::string&) { WriteNativeFile(file, "ORIGINAL"); },
                        "ORIGINAL"},
        PlaceholderCase{
            "RewrittenWithZeros",
            [](const std::string& file, const std::string&) { WriteNativeFile(file, std::string(8, '\0')); },
            std::string(8, '\0')},
        PlaceholderCase{"WrittenInPart", [](const std::string& file, const std::string&) { WriteAt(file, 2, "IG"); },
                        std::string("\0\0IG\0\0\0\0", 8)},
        PlaceholderCase{"TruncatedToNothing",
                        [](const std::string& file, const std::string&) { fs::resize_file(file, 0); }, ""},
        PlaceholderCase{"TimesSetBackAfterATouch",
                        [](const std::string& file, const std::string&) {
                          struct stat laidOut;
                          ASSERT_EQ(stat(file.c_str(), &laidOut), 0);
                          RunCommand("touch " + ShellQuoted(file));
                          const timespec times[2] = {laidOut.st_atim, laidOut.st_mtim};
                          // The times are put back after the touch, so the file differs from the
                          // laid-out one only in its change time.
                          ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
                        },
                        "original"},
        PlaceholderCase{"ReplacedByANewFileOfItsSizeWithoutData",
                        [](const std::string& file, const std::string&) {
                          fs::remove(file);
                          // The new file has the size of the old one and no written data, yet it
                          // is a different file, so its eight zeros go into the image.
                          RunCommand("truncate -s 8 " + ShellQuoted(file));
                        },
                        std::string(8, '\0')},
        PlaceholderCase{"TouchedThenWritten",
                        [](const std::string& file, const std::string&) {
                          RunCommand("touch " + ShellQuoted(file));
                          // One byte written at the start makes the file count as written, so its
                          // unwritten rest goes in as zeros.
                          WriteAt(file, 0, "O");
                        },
                        std::string("O\0\0\0\0\0\0\0", 8)}),
    qbcd_test::CaseName());

// The mount's record names every file of the image: any name must come back from it as it was,
// or the commit takes an untouched file for a new one and writes its placeholder's zeros.
TEST_F(ImageXTest, NamesOfAnyCharactersComeBackFromTheMountRecord) {
  const std::string source = machine_.Native("C:\\Odd");
  // Doubled blanks, colons followed by digits, a newline, a UTF-8 multibyte sequence, leading and
  // trailing blanks, and a bare digit.
  const std::vector<std::string> names = {"two  blanks.txt", "12:colon 3:",      "line\nend.txt",
                                          "caf\xc3\xa9.txt", " lead and trail ", "9"};
  for (const std::string& name : names) WriteNativeFile(source + "/Folder " + name + "/" + name, "original " + name);
  fs::remove(wim_);
  ASSERT_EQ(RunShell("wimlib-imagex capture " + ShellQuoted(source) + " " + ShellQuoted(wim_) + " PE").ExitCode, 0);
  Mount();
  // Only Folder 9/9 is written; every other file must come back with its original content.
  WriteNativeFile(mount_ + "/Folder 9/9", "changed");
  ASSERT_EQ(ImageX("/unmount C:\\Work\\Mount /commit").ExitCode, 0);

  const std::string image = ExtractImage();
  for (const std::string& name : names)
    EXPECT_EQ(ReadNativeFile(image + "/Folder " + name + "/" + name), name == "9" ? "changed" : "original " + name)
        << name;
}

struct DamagedRecordCase {
  const char* name;
  // Takes the record's text and returns the damaged text that is written back in its place.
  std::function<std::string(const std::string&)> Damage;
};

class ImageXDamagedRecordTest : public ImageXTest, public ::testing::WithParamInterface<DamagedRecordCase> {};

// A record that cannot be read whole is refused by the commit, which leaves the image alone; the
// mount can still be discarded.
TEST_P(ImageXDamagedRecordTest, RefusesTheCommitAndAllowsTheDiscard) {
  Mount();
  // The record lies beside the image as winpe.wim.qbcd-mount; the image's bytes are saved to show
  // that the refused commit left them unchanged.
  const std::string record = wim_ + ".qbcd-mount", image = ReadNativeFile(wim_);
  WriteNativeFile(record, GetParam().Damage(ReadNativeFile(record)));
  auto commit = ImageX("/unmount C:\\Work\\Mount /commit");
  EXPECT_EQ(commit.ExitCode, 1);
  EXPECT_NE(commit.Text().find("damaged"), std::string::npos) << commit.Text();
  EXPECT_EQ(ReadNativeFile(wim_), image);
  // An unmount without /commit still discards the mount, despite the damaged record.
  EXPECT_EQ(ImageX("/unmount C:\\Work\\Mount").ExitCode, 0);
  EXPECT_TRUE(fs::is_empty(mount_));
}

// Cuts the record short, or appends an entry with an oversized number, an unknown kind letter or
// one number too few, or replaces the whole record with text lacking the image number.
INSTANTIATE_TEST_SUITE_P(
    Records, ImageXDamagedRecordTest,
    ::testing::Values(
        DamagedRecordCase{"CutInAName", [](const std::string& text) { return text.substr(0, text.size() - 4); }},
        DamagedRecordCase{"LengthBeyondTheEnd",
                          [](const std::string& text) { return text + "F 1 2 3 4 5 99999999999999999999:x \n"; }},
        DamagedRecordCase{"UnknownKind", [](const std::string& text) { return text + "Q 1 2 3 4 5 1:x \n"; }},
        DamagedRecordCase{"NumberMissing", [](const std::string& text) { return text + "F 1 2 3 4 1:x \n"; }},
        DamagedRecordCase{"NoImageNumber", [](const std::string&) { return std::string("winpe 1:x \n"); }}),
    qbcd_test::CaseName());

TEST_F(ImageXTest, UnmountWithoutCommitDiscardsTheChangesAndAllowsANewMount) {
  Mount();
  WriteNativeFile(mount_ + "/keep.txt", "changed");
  fs::remove(mount_ + "/gone.txt");
  auto unmount = ImageX("/unmount C:\\Work\\Mount");
  ASSERT_EQ(unmount.ExitCode, 0) << unmount.Text();
  EXPECT_TRUE(fs::is_empty(mount_));

  const std::string image = ExtractImage();
  EXPECT_EQ(ListTree(image), kOriginalTree);
  EXPECT_EQ(ReadNativeFile(image + "/keep.txt"), "original");
  // Mounting again succeeds, so the discard cleared whatever marks the image as mounted, and
  // placeholders are laid out at full size again.
  Mount();
  EXPECT_EQ(ListTree(mount_), kOriginalTree);
  EXPECT_EQ(fs::file_size(mount_ + "/keep.txt"), std::string("original").size());
}

// A run killed while the image was mounted leaves the mount behind; the next run may already have
// removed the image file and its record with the rest of the working folder.
TEST_F(ImageXTest, UnmountWithoutCommitDiscardsAMountAKilledRunLeftBehind) {
  Mount();
  const std::string image = ReadNativeFile(wim_);
  // Removes everything in C:\Work except the mount folder, including the image file and its
  // record.
  for (const auto& leftover : fs::directory_iterator(machine_.Native("C:\\Work")))
    if (leftover.path() != mount_) fs::remove_all(leftover.path());
  // With the image and its record gone, a commit fails while a discard still empties the folder.
  EXPECT_NE(ImageX("/unmount C:\\Work\\Mount /commit").ExitCode, 0) << "nothing to commit into";
  auto discard = ImageX("/unmount C:\\Work\\Mount");
  ASSERT_EQ(discard.ExitCode, 0) << discard.Text();
  EXPECT_TRUE(fs::is_empty(mount_));
  // Writing back the saved bytes shows the folder can take a fresh mount.
  WriteNativeFile(wim_, image);
  Mount();
  EXPECT_EQ(ListTree(mount_), kOriginalTree);
}

// An unmount sets the mount folder's content aside in one step and a process of its own removes it
// there, after the unmount has ended; a run cut off before the removal leaves that folder beside the
// mount folder, and the next mount or unmount removes it. The mount folder itself is there
// throughout, with its mode.
TEST_F(ImageXTest, ContentLeftAsideByACutOffRunIsRemovedByTheNextMountOrUnmount) {
  const std::string work = machine_.Native("C:\\Work");
  auto leaveAside = [&](const std::string& name) {
    // Builds what a cut-off unmount leaves behind: a hidden sibling named after the mount folder
    // with an -aside suffix.
    WriteNativeFile(work + "/.Mount.qbcd-aside-" + name + "/Windows/file.txt", "x");
  };
  auto entriesOfWork = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // Another mount folder's is left alone.
  const std::vector<std::string> unmounted = {".Mount2.qbcd-aside-kept", "Mount", "winpe.wim"};
  // A mode other than the default, checked at the end to have survived the mount and the unmount.
  fs::permissions(mount_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  WriteNativeFile(work + "/.Mount2.qbcd-aside-kept/file.txt", "another mount folder's");

  leaveAside("beforeMount");
  Mount();
  EXPECT_FALSE(fs::exists(work + "/.Mount.qbcd-aside-beforeMount"));
  leaveAside("beforeUnmount");
  ASSERT_EQ(ImageX("/unmount C:\\Work\\Mount /commit").ExitCode, 0);
  // The removal runs in a separate process after the unmount returns, so the listing is polled up
  // to 200 times 50 ms, 10 seconds in all.
  for (int wait = 0; wait < 200 && entriesOfWork() != unmounted; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(entriesOfWork(), unmounted);
  EXPECT_TRUE(fs::is_empty(mount_));
  EXPECT_EQ(fs::status(mount_).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(ReadNativeFile(ExtractImage() + "/keep.txt"), "original");
}

TEST_F(ImageXTest, ASecondMountOfTheSameImageOrFolderIsRefused) {
  Mount();
  auto again = ImageX("/mountrw winpe.wim 1 C:\\Work\\Mount");
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_NE(again.Text().find("is mounted already"), std::string::npos) << again.Text();
  // The refused second mount leaves the first mount's content as it was.
  EXPECT_EQ(ListTree(mount_), kOriginalTree);
}

// Arguments, the expected exit code (1 for a request that failed, 2 for a command line not
// understood) and a piece of the message.
struct FailureCase {
  const char* name;
  const char* Arguments;
  int ExitCode;
  const char* Message;
};

class ImageXFailureTest : public ImageXTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ImageXFailureTest, EndsWithAClearMessageAndLeavesTheImageAlone) {
  // Busy is a non-empty folder for the MountFolderNotEmpty case; it is created for every case.
  WriteNativeFile(machine_.Native("C:\\Work\\Busy\\file.txt"), "in the way");
  auto run = ImageX(GetParam().Arguments);
  EXPECT_EQ(run.ExitCode, GetParam().ExitCode) << run.Text();
  EXPECT_NE(run.Text().find(GetParam().Message), std::string::npos) << run.Text();
  // After any failure the mount folder is still empty and the image is as it was captured.
  EXPECT_TRUE(fs::is_empty(mount_));
  EXPECT_EQ(ListTree(ExtractImage()), kOriginalTree);
}

INSTANTIATE_TEST_SUITE_P(
    BadRequests, ImageXFailureTest,
    ::testing::Values(FailureCase{"MissingImageFile", "/mountrw missing.wim 1 C:\\Work\\Mount", 1,
                                  "the image file 'missing.wim' does not exist"},
                      FailureCase{"MissingImageNumber", "/mountrw winpe.wim 2 C:\\Work\\Mount", 1, "has no image 2"},
                      FailureCase{"ImageNotANumber", "/mountrw winpe.wim first C:\\Work\\Mount", 2, "by its number"},
                      FailureCase{"MissingMountFolder", "/mountrw winpe.wim 1 C:\\Work\\Nowhere", 1,
                                  "the mount folder 'C:\\Work\\Nowhere' does not exist"},
                      FailureCase{"MountFolderNotEmpty", "/mountrw winpe.wim 1 C:\\Work\\Busy", 1, "is not empty"},
                      FailureCase{"NothingMounted", "/unmount C:\\Work\\Mount /commit", 1, "no image is mounted at"},
                      FailureCase{"UnknownOption", "/capture C:\\Work\\Mount winpe.wim", 2, "unsupported arguments"},
                      FailureCase{"UnknownUnmountOption", "/unmount C:\\Work\\Mount /check", 2,
                                  "unsupported arguments"},
                      FailureCase{"NoArguments", "", 2, "no arguments given"}),
    qbcd_test::CaseName());

// ---- DISM: the same core behind the current kit's two command lines ----

class DismTest : public ImageXTest {
 protected:
  kit_test::RunResult Dism(const std::string& arguments) { return RunStandIn("qbcd-dism", arguments, "C:\\Work"); }
};

TEST_F(DismTest, MountCommitAndDiscardAsTheCreatorAsks) {
  auto mount = Dism("/Mount-Image /ImageFile:C:\\Work\\winpe.wim /Index:1 /MountDir:C:\\Work\\Mount");
  ASSERT_EQ(mount.ExitCode, 0) << mount.Text();
  EXPECT_EQ(ListTree(mount_), kOriginalTree);
  WriteNativeFile(mount_ + "/keep.txt", "changed");
  // Lower-case option names are accepted as well.
  auto commit = Dism("/unmount-image /mountdir:C:\\Work\\Mount /commit");
  ASSERT_EQ(commit.ExitCode, 0) << commit.Text();
  EXPECT_EQ(ReadNativeFile(ExtractImage() + "/keep.txt"), "changed");

  ASSERT_EQ(Dism("/Mount-Image /MountDir:C:\\Work\\Mount /Index:1 /ImageFile:C:\\Work\\winpe.wim").ExitCode, 0)
      << "options in any order";
  WriteNativeFile(mount_ + "/keep.txt", "not kept");
  auto discard = Dism("/Unmount-Image /MountDir:C:\\Work\\Mount /Discard");
  ASSERT_EQ(discard.ExitCode, 0) << discard.Text();
  EXPECT_TRUE(fs::is_empty(mount_));
  EXPECT_EQ(ReadNativeFile(ExtractImage() + "/keep.txt"), "changed");
}

TEST_F(DismTest, OtherCommandLinesAreRefusedWithItsUsage) {
  // Each is refused with exit code 2: no index, a repeated option, an index that is not a number,
  // an unmount with neither /Commit nor /Discard or with both, a MountDir without a value, an
  // unsupported command and no arguments.
  for (const char* arguments :
       {"/Mount-Image /ImageFile:C:\\Work\\winpe.wim /MountDir:C:\\Work\\Mount",
        "/Mount-Image /ImageFile:C:\\Work\\winpe.wim /Index:1 /Index:1 /MountDir:C:\\Work\\Mount",
        "/Mount-Image /ImageFile:C:\\Work\\winpe.wim /Index:one /MountDir:C:\\Work\\Mount",
        "/Unmount-Image /MountDir:C:\\Work\\Mount", "/Unmount-Image /MountDir:C:\\Work\\Mount /Commit /Discard",
        "/Unmount-Image /MountDir /Commit", "/Get-ImageInfo /ImageFile:C:\\Work\\winpe.wim", ""}) {
    auto run = Dism(arguments);
    EXPECT_EQ(run.ExitCode, 2) << arguments << "\n" << run.Text();
    EXPECT_NE(run.Text().find("dism /Mount-Image /ImageFile:WIMFILE"), std::string::npos) << arguments;
  }
  EXPECT_TRUE(fs::is_empty(mount_));
}

// Whoever reads a file in a mounted image must know it holds zeros, whichever kit's tool mounted it.
TEST_F(DismTest, BothImagingToolsSayWithTheirUsageThatFilesReadAsZeros) {
  for (const char* program : {"qbcd-imagex", "qbcd-dism"}) {
    // /help ends with exit code 2, like the other usage output.
    auto run = RunStandIn(program, "/help", "C:\\Work");
    EXPECT_EQ(run.ExitCode, 2) << program;
    EXPECT_NE(run.Text().find("While an image is mounted, its files read as zeros, except the registry hives\n"
                              "(Windows\\System32\\config\\*, Users\\Default\\NTUSER.DAT) and the boot files for the "
                              "2023\ncertificate (below Windows\\Boot\\EFI_EX and Windows\\Boot\\DVD_EX)"),
              std::string::npos)
        << program << "\n"
        << run.Text();
  }
}

// A commit of a reproducible build: the WIM depends on the image's content and SOURCE_DATE_EPOCH
// alone, not on when its files were written; its GUID follows the content.
class ReproducibleCommitTest : public ImageXTest {
 protected:
  // Keeps a copy of the captured image so that each commit starts from the same bytes, and fixes
  // the epoch for every commit.
  void SetUp() override {
    ImageXTest::SetUp();
    fs::copy_file(wim_, original_);
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  }
  void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }

  // The WIM's bytes after the original image got Apps\tool.exe with Content.
  std::string CommitTool(const std::string& content) {
    // Overwriting restores the original before each mount, so successive commits do not build on
    // each other.
    fs::copy_file(original_, wim_, fs::copy_options::overwrite_existing);
    Mount();
    WriteNativeFile(mount_ + "/Apps/tool.exe", content);
    auto unmount = ImageX("/unmount C:\\Work\\Mount /commit");
    EXPECT_EQ(unmount.ExitCode, 0) << unmount.Text();
    return ReadNativeFile(wim_);
  }

  // The kGuidSize bytes at kGuidOffset, compared raw between images.
  static std::string Guid(const std::string& wim) { return wim.substr(kGuidOffset, kGuidSize); }

  static constexpr size_t kGuidOffset = 0x18;
  static constexpr size_t kGuidSize = 16;
  std::string original_ = machine_.Native("C:\\Work\\original.wim");
};

TEST_F(ReproducibleCommitTest, TheSameContentGivesTheSameBytesSecondsApart) {
  const std::string first = CommitTool("tool");
  // One second apart, so a write time taken from the clock would differ between the two commits.
  sleep(1);
  const std::string second = CommitTool("tool");
  EXPECT_TRUE(first == second) << "two commits of the same content differ";
  EXPECT_EQ(RunShell("wimlib-imagex verify " + ShellQuoted(wim_)).ExitCode, 0);
  auto info = RunShell("wimlib-imagex info " + ShellQuoted(wim_));
  // 1700000000 shows up as the image's modification time and as the new file's write time.
  EXPECT_NE(info.Text().find("Last Modification Time: Tue Nov 14 22:13:20 2023 UTC"), std::string::npos) << info.Text();
  auto entry = RunShell("wimlib-imagex dir " + ShellQuoted(wim_) + " 1 --path=/Apps/tool.exe --detailed");
  EXPECT_NE(entry.Text().find("Last Write Time     = Tue Nov 14 22:13:20 2023 UTC"), std::string::npos) << entry.Text();
}

TEST_F(ReproducibleCommitTest, TheGuidIsDerivedFromTheContent) {
  const std::string originalGuid = Guid(ReadNativeFile(original_));
  const std::string tool = Guid(CommitTool("tool"));
  const std::string otherTool = Guid(CommitTool("another tool"));
  EXPECT_NE(tool, originalGuid);
  EXPECT_NE(tool, otherTool);
  // Committing the same content again gives back the same GUID.
  EXPECT_EQ(Guid(CommitTool("tool")), tool);
}

TEST_F(ReproducibleCommitTest, ATimeThatIsNoNumberFailsTheCommitWithItsMessage) {
  Mount();
  WriteNativeFile(mount_ + "/Apps/tool.exe", "tool");
  // Set after the mount, so only the commit meets the bad value.
  setenv("SOURCE_DATE_EPOCH", "soon", 1);
  auto unmount = ImageX("/unmount C:\\Work\\Mount /commit");
  EXPECT_EQ(unmount.ExitCode, 1);
  EXPECT_NE(unmount.Text().find("SOURCE_DATE_EPOCH is 'soon'"), std::string::npos) << unmount.Text();
  EXPECT_EQ(ReadNativeFile(wim_), ReadNativeFile(original_)) << "the image was changed";
}

}  // namespace
