// The build pipeline on a machine with the sample kit: preparation, completion and the ISO it makes,
// checked with independent tools.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>

#include "creator/kit/automated_installation_kit.h"
#include "creator/paths/placeholders.h"
#include "creator/registry/registry_helpers.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "tests/support/case_names.h"
#include "tests/support/faulty_files.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using qbcd::TAutomatedInstallationKit;

// The sample kit's folder and tools. The kit's "Executing" log lines name the tools by exactly
// these paths.
constexpr const char* kKit = "C:\\Program Files\\Windows AIK\\";
constexpr const char* kImageX = "C:\\Program Files\\Windows AIK\\Tools\\x86\\imagex.exe";
constexpr const char* kPEImg = "C:\\Program Files\\Windows AIK\\Tools\\PETools\\peimg.exe";
constexpr const char* kOscdImg = "C:\\Program Files\\Windows AIK\\Tools\\PETools\\oscdimg.exe";

// Runs the command through the shell with stderr folded into stdout and returns all it printed.
// The exit status is dropped, so callers judge by the output or by the files the command made. A
// pipe that cannot be opened gives an empty string.
std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return output;
  std::array<char, 4096> buffer;
  while (size_t count = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), count);
  pclose(pipe);
  return output;
}

// Single-quotes a native path for the shell, so spaces such as those in "Program Files" stay
// inside one argument.
std::string Quote(const std::string& path) {
  return "'" + path + "'";
}

class Pipeline : public ::testing::Test {
 protected:
  // The sample kit must be installed before the path tables are built and before the kit object is
  // created, because the constructor's AIKPath is checked against the sample folder at once. OnLog
  // collects every line, both the kit's and its tools'.
  void SetUp() override {
    ASSERT_EQ(std::system((Quote(qbcd_test::BinDir() + "/qbcd-machine") + " kit >/dev/null").c_str()), 0);
    qbcd::BuildPathTables();
    kit_ = std::make_unique<TAutomatedInstallationKit>();
    ASSERT_EQ(kit_->AIKPath, kKit);
    kit_->OnLog = [this](const std::string& line) { log_.push_back(line); };
  }

  // The kit's own lines: its fixed texts and the Executing lines, without the tools' output.
  std::vector<std::string> KitLines() const {
    // These lines must match whole. Any other line is kept only if rfind at position 0 finds
    // "Executing " at its start, which leaves out the tools' own output.
    static const std::set<std::string> fixed = {"Prerequisites not fulfilled, you may not do this!",
                                                "Copying operating system files...",
                                                "Mounting image file system...",
                                                "Something went wrong, system hive file does not exist!",
                                                "Loading registry hives...",
                                                "Writing registry setttings...",
                                                "CD was not prepared sucessfully!",
                                                "Unloading registry hives...",
                                                "Preparing CD image file system...",
                                                "Unmounting image file system...",
                                                "Creating ISO image file...",
                                                "Discarding the mounted image..."};
    std::vector<std::string> lines;
    for (const auto& line : log_)
      if (fixed.count(line) || line.rfind("Executing ", 0) == 0) lines.push_back(line);
    return lines;
  }

  // Replaces a tool of the kit by a shell script: the faults a real tool can show.
  void FakeTool(const std::string& windowsPath, const std::string& script) {
    // The script overwrites the tool's file and is made executable, so the kit runs it in place of
    // the tool. The relative paths scripts write land in C:\QuarnyBootCD, as the imagex-calls.txt
    // check shows.
    const std::string native = machine_.Native(windowsPath);
    std::ofstream(native, std::ios::trunc) << "#!/bin/sh\n" << script << "\n";
    chmod(native.c_str(), 0755);
  }

  bool Exists(const std::string& windowsPath) { return fs::exists(machine_.Native(windowsPath)); }
  std::string Native(const std::string& windowsPath) { return machine_.Native(windowsPath); }

  // A member, so it is constructed before SetUp installs the kit into it; a 64-bit machine puts
  // the sample kit under "C:\Program Files".
  qbcd_test::TempMachine machine_{64};
  std::unique_ptr<TAutomatedInstallationKit> kit_;
  std::vector<std::string> log_;
};

// Runs the full build and checks the result with outside tools (xorriso, wimlib-imagex, hivexget)
// rather than with the kit's own code.
TEST_F(Pipeline, BuildsABootableIsoWithTheImageChanges) {
  ASSERT_TRUE(kit_->PrepareImage());
  EXPECT_EQ(KitLines(), (std::vector<std::string>{"Copying operating system files...", "Mounting image file system...",
                                                  std::string("Executing ") + kImageX + "...",
                                                  "Loading registry hives...", "Writing registry setttings..."}));
  // The real mount tool prints percentages, so a '%' anywhere in the log shows the tool's output
  // is being forwarded.
  EXPECT_TRUE(std::any_of(log_.begin(), log_.end(), [](const auto& l) { return l.find('%') != std::string::npos; }))
      << "the mount tool's progress reaches the log";
  EXPECT_TRUE(kit_->Prepared);
  // The hive is still loaded between preparation and completion, so a value written now must end
  // up inside the committed image.
  EXPECT_TRUE(::RegWriteString(platform::kHkeyLocalMachine, "\\_WinPE_SYSTEM\\Setup", "CmdLine",
                               "X:\\Apps\\Applications.exe", 32));
  log_.clear();
  ASSERT_TRUE(kit_->CompleteImage());
  EXPECT_EQ(KitLines(),
            (std::vector<std::string>{"Unloading registry hives...", "Preparing CD image file system...",
                                      std::string("Executing ") + kPEImg + "...", "Unmounting image file system...",
                                      std::string("Executing ") + kImageX + "...", "Creating ISO image file...",
                                      std::string("Executing ") + kOscdImg + "..."}));
  // CompleteImage can return true even when a tool failed, so ToolFailed is checked on its own.
  EXPECT_FALSE(kit_->ToolFailed());
  EXPECT_FALSE(kit_->Prepared);
  ASSERT_TRUE(Exists(kit_->ISOPath()));

  const std::string iso = Native(kit_->ISOPath());
  // El Torito counts the boot image in 512-byte sectors, rounded up: a 2048-byte file gives 4 and
  // a 2049-byte file gives 5.
  const std::string bootSize = std::to_string((fs::file_size(Native("C:\\QuarnyBootCD\\etfsboot.com")) + 511) / 512);
  const std::string catalog = RunCommand("xorriso -indev " + Quote(iso) + " -report_el_torito plain");
  // Matches the catalog row of the first boot entry for BIOS, ending with the sector count worked
  // out above. The trailing \s stops 4 from matching 40.
  const std::regex bootImage("El Torito boot img :\\s+1\\s+BIOS\\s+y\\s+none\\s+0x0000\\s+0x00\\s+" + bootSize + "\\s");
  EXPECT_TRUE(std::regex_search(catalog, bootImage)) << catalog;

  const std::string out = qbcd_test::MakeTempFolder("qbcd-iso");
  RunCommand("xorriso -osirrox on -indev " + Quote(iso) + " -extract / " + Quote(out + "/iso"));
  ASSERT_TRUE(fs::exists(out + "/iso/sources/boot.wim"));
  EXPECT_TRUE(fs::exists(out + "/iso/bootmgr"));
  // Extracts only the SYSTEM hive of image 1. Case is ignored because the image's own letter case
  // of these folders may differ from the path given.
  RunCommand("WIMLIB_IMAGEX_IGNORE_CASE=1 wimlib-imagex extract " + Quote(out + "/iso/sources/boot.wim") +
             " 1 /Windows/System32/config/SYSTEM --dest-dir=" + Quote(out));
  const std::string hive = Quote(out + "/SYSTEM");
  // hivexget prints the value followed by a newline, hence the "\n" in the expected text.
  EXPECT_EQ(RunCommand("hivexget " + hive + " 'Setup' CmdLine"), "X:\\Apps\\Applications.exe\n");
  EXPECT_EQ(RunCommand("hivexget " + hive + " 'ControlSet001\\Services\\FBWF' WinPECacheTreshold"), "96\n");
  fs::remove_all(out);
}

TEST_F(Pipeline, MissingToolStopsBeforeTouchingAnything) {
  // An ISO from an earlier build, to prove that a failed prerequisite check deletes nothing.
  machine_.WriteFile(kit_->ISOPath(), "earlier build");
  fs::remove(Native(kImageX));
  EXPECT_FALSE(kit_->PrepareImage());
  EXPECT_EQ(log_, (std::vector<std::string>{"Prerequisites not fulfilled, you may not do this!"}));
  EXPECT_EQ(platform::Files().ReadFile(kit_->ISOPath()).value_or(""), "earlier build");
  // Completion without a successful preparation is refused, and its refusal is the last line
  // logged.
  EXPECT_FALSE(kit_->CompleteImage());
  EXPECT_EQ(log_.back(), "CD was not prepared sucessfully!");
}

// With the kit's EFI files removed, preparation still succeeds, copies every other boot file and
// the image, and completion still builds.
TEST_F(Pipeline, KitWithoutEfiFilesCopiesTheRest) {
  fs::remove(Native("C:\\Program Files\\Windows AIK\\Tools\\PETools\\x86\\bootmgr.efi"));
  fs::remove_all(Native("C:\\Program Files\\Windows AIK\\Tools\\PETools\\x86\\EFI"));
  ASSERT_TRUE(kit_->PrepareImage());
  EXPECT_FALSE(Exists("C:\\QuarnyBootCD\\ISO\\bootmgr.efi"));
  EXPECT_FALSE(Exists("C:\\QuarnyBootCD\\ISO\\EFI"));
  for (const char* copied :
       {"C:\\QuarnyBootCD\\ISO\\bootmgr", "C:\\QuarnyBootCD\\etfsboot.com", "C:\\QuarnyBootCD\\efisys.bin",
        "C:\\QuarnyBootCD\\ISO\\boot\\bcd", "C:\\QuarnyBootCD\\winpe.wim", "C:\\QuarnyBootCD\\ISO\\sources\\boot.wim"})
    EXPECT_TRUE(Exists(copied)) << copied;
  EXPECT_TRUE(kit_->CompleteImage());
}

// The fake mount tool makes the second preparation fail right after its copy stage, so what is
// checked is only what that stage did. The old ISO is deleted, the stale image is overwritten, and
// the folders are not copied into themselves.
TEST_F(Pipeline, SecondBuildStartsFreshAndNestsNothing) {
  ASSERT_TRUE(kit_->PrepareImage());
  ASSERT_TRUE(kit_->CompleteImage());
  machine_.WriteFile("C:\\QuarnyBootCD\\winpe.wim", "stale image");
  FakeTool(kImageX, "exit 0");  // mounts nothing: what the second build shows is what preparation did
  EXPECT_FALSE(kit_->PrepareImage());
  EXPECT_FALSE(Exists(kit_->ISOPath())) << "the previous ISO is deleted first";
  EXPECT_NE(platform::Files().ReadFile("C:\\QuarnyBootCD\\winpe.wim").value_or(""), "stale image");
  EXPECT_FALSE(Exists("C:\\QuarnyBootCD\\ISO\\boot\\boot")) << "folder copies merge on a second build";
  EXPECT_FALSE(Exists("C:\\QuarnyBootCD\\ISO\\EFI\\EFI"));
}

// The committed image reaches the ISO tree as a second name of the working folder's file, not as a
// second copy of its bytes, and the next build replaces both names instead of writing into them.
TEST_F(Pipeline, IsoTreeHoldsTheCommittedImageUnderASecondName) {
  const std::string committed = Native("C:\\QuarnyBootCD\\winpe.wim");
  const std::string inTree = Native("C:\\QuarnyBootCD\\ISO\\sources\\boot.wim");
  ASSERT_TRUE(kit_->PrepareImage());
  ASSERT_TRUE(kit_->CompleteImage());
  const std::string firstImage = qbcd_test::ReadNativeFile(committed);
  ASSERT_FALSE(firstImage.empty());
  EXPECT_TRUE(qbcd_test::ReadNativeFile(inTree) == firstImage);
  EXPECT_TRUE(fs::equivalent(committed, inTree)) << "one file under both names";

  // A third name for the first build's file keeps its bytes alive. If the second build wrote into
  // the existing file instead of replacing both names, kept would show the new bytes.
  const std::string kept = Native("C:\\FirstBuild.wim");
  fs::create_hard_link(inTree, kept);
  ASSERT_TRUE(kit_->PrepareImage());
  ASSERT_TRUE(kit_->CompleteImage());
  EXPECT_TRUE(qbcd_test::ReadNativeFile(kept) == firstImage) << "the second build wrote into the first build's image";
  EXPECT_TRUE(fs::equivalent(committed, inTree));
}

// Where the file system cannot link the two names (here two file systems), the file is copied.
TEST(LinkOrCopyFile, CopiesWhereNoHardLinkCanBeMade) {
  qbcd_test::TempMachine machine;
  const std::string otherFileSystem = "/dev/shm";
  struct stat machineFolder, other;
  // The file systems are compared by st_dev; when /dev/shm is missing or shares a device with the
  // temporary folder, a hard link would succeed and the copy path would not run.
  if (stat(machine.Folder().c_str(), &machineFolder) != 0 || stat(otherFileSystem.c_str(), &other) != 0 ||
      machineFolder.st_dev == other.st_dev)
    GTEST_SKIP() << otherFileSystem << " is missing or on the file system of the temporary folder, so a link succeeds";
  machine.WriteFile("C:\\Work\\image.wim", "committed image");
  std::string target = otherFileSystem + "/qbcd-link-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer; it returns
  // null on failure.
  ASSERT_NE(mkdtemp(target.data()), nullptr);
  // An existing destination, to show that LinkOrCopyFile replaces it.
  std::ofstream(target + "/boot.wim") << "earlier image";

  EXPECT_EQ(platform::Files().LinkOrCopyFile("C:\\Work\\image.wim",
                                             platform::Machine::Current().ToWindows(target + "/boot.wim")),
            0);
  EXPECT_EQ(qbcd_test::ReadNativeFile(target + "/boot.wim"), "committed image");
  fs::remove_all(target);
}

TEST_F(Pipeline, MountThatMountsNothingIsReportedAndReleased) {
  // The fake tool only appends its arguments to a file and mounts nothing. The kit must notice
  // that the system hive is missing, log it, and unmount again without committing, as the recorded
  // calls show.
  FakeTool(kImageX, "echo \"$@\" >> imagex-calls.txt");
  EXPECT_FALSE(kit_->PrepareImage());
  EXPECT_EQ(KitLines(), (std::vector<std::string>{"Copying operating system files...", "Mounting image file system...",
                                                  std::string("Executing ") + kImageX + "...",
                                                  "Something went wrong, system hive file does not exist!",
                                                  "Discarding the mounted image..."}));
  const std::string calls = platform::Files().ReadFile("C:\\QuarnyBootCD\\imagex-calls.txt").value_or("");
  EXPECT_EQ(calls, "/mountrw winpe.wim 1 C:\\QuarnyBootCD\\Mount\n/unmount C:\\QuarnyBootCD\\Mount\n");
  EXPECT_FALSE(kit_->Prepared);
}

TEST_F(Pipeline, FailingToolIsLoggedAndRemembered) {
  // The fake writes to stderr and exits with 3. Both that text and a summary naming the tool and
  // the code must reach the log, and no ISO may appear.
  FakeTool(kOscdImg, "echo 'cannot write the image' >&2; exit 3");
  ASSERT_TRUE(kit_->PrepareImage());
  EXPECT_FALSE(kit_->ToolFailed());
  EXPECT_TRUE(kit_->CompleteImage()) << "completion answers true whatever the tools did";
  EXPECT_TRUE(kit_->ToolFailed());
  EXPECT_FALSE(Exists(kit_->ISOPath()));
  EXPECT_NE(std::find(log_.begin(), log_.end(), "cannot write the image"), log_.end());
  EXPECT_NE(std::find(log_.begin(), log_.end(), "oscdimg.exe failed with exit code 3."), log_.end());
}

TEST_F(Pipeline, HangingToolIsStoppedAtTheTimeOut) {
  // The timeout is set after PrepareImage, so only the completion's tools run under it. The fake
  // leaves a partial ISO and then sleeps far beyond the limit, and the stop message names the
  // limit in milliseconds.
  FakeTool(kOscdImg, "echo partial > QuarnyBootCD.iso; sleep 60");
  ASSERT_TRUE(kit_->PrepareImage());
  // Long enough for the real tools on a loaded machine under a sanitizer, far below the hang.
  kit_->ToolTimeoutMs = 5000;
  EXPECT_TRUE(kit_->CompleteImage()) << "the ISO maker's failure shows in ToolFailed";
  EXPECT_TRUE(kit_->ToolFailed());
  EXPECT_NE(std::find(log_.begin(), log_.end(), "Stopped oscdimg.exe: it did not finish within 5000 ms."), log_.end());
}

TEST_F(Pipeline, QuotedToolPathIsNotMistakenForAShorterProgram) {
  // With the path unquoted, "C:\Program Files\..." would start C:\Program.exe first.
  FakeTool("C:\\Program.exe", "touch wrong-program-ran");
  ASSERT_TRUE(kit_->PrepareImage());
  EXPECT_FALSE(Exists("C:\\QuarnyBootCD\\wrong-program-ran"));
  EXPECT_TRUE(kit_->CompleteImage());
}

// ---- Builds that go wrong: each leaves a machine on which the next build succeeds ----

constexpr int32_t kErrorDiskFull = 112;

// True only for a log line equal to the whole of line; partial matches do not count.
bool Logged(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// Every kind of kit, each in the folder qbcd-machine installs it to.
struct KitKindCase {
  // name names the test case, Kind is passed to "qbcd-machine kit --kind" and compared with the
  // kit's Description().Name, and Folder becomes AIKPath.
  const char* name;
  const char* Kind;
  const char* Folder;
};

constexpr const char* kCurrentKit = "C:\\Program Files (x86)\\Windows Kits\\10\\";

// Builds on Pipeline, so the sample kit is installed first and the kind's kit is then installed
// beside it.
class Recovery : public Pipeline, public ::testing::WithParamInterface<KitKindCase> {
 protected:
  void SetUp() override {
    Pipeline::SetUp();
    // Installs the parameter's kind on top of the sample kit that Pipeline::SetUp put in place,
    // then points the kit object at it.
    const std::string install = Quote(qbcd_test::BinDir() + "/qbcd-machine") + " kit --kind " + GetParam().Kind;
    ASSERT_EQ(std::system((install + " >/dev/null").c_str()), 0);
    UseTheKind();
  }

  void UseTheKind() {
    // Points the kit object at the kind's folder. The assertion checks that the object now
    // recognises the kind from that folder.
    kit_->AIKPath = GetParam().Folder;
    ASSERT_EQ(std::string(kit_->Description().Name), GetParam().Kind);
  }

  // The imaging tool's path depends on the kind, so tests that fake it ask the kit rather than use
  // kImageX.
  std::string ImagingTool() const { return kit_->ToolPath(qbcd::TAIKTool::atImageX); }
};

// Imitates a build killed after preparation: its hives are unloaded, but the mount and a staged
// file stay behind for the next build to find.
TEST_P(Recovery, BuildKilledWhileMountedIsDiscardedByTheNextBuild) {
  ASSERT_TRUE(kit_->PrepareImage());
  machine_.WriteFile("C:\\QuarnyBootCD\\Mount\\Apps\\stale.exe", "staged by the killed build");
  // A killed build loaded its hives into its own process only; its mount and files stay behind.
  kit_->UnloadHives();
  // A fresh object starts with the default kit folder and no log callback, so both are set again
  // before the next build.
  kit_ = std::make_unique<TAutomatedInstallationKit>();
  kit_->OnLog = [this](const std::string& line) { log_.push_back(line); };
  UseTheKind();
  log_.clear();

  ASSERT_TRUE(kit_->PrepareImage());
  // The next preparation must find the leftover image, log this exact line, and remove the staged
  // file.
  EXPECT_TRUE(
      Logged(log_, "The folder C:\\QuarnyBootCD\\Mount still holds an image of an earlier build; discarding it..."));
  EXPECT_FALSE(Exists("C:\\QuarnyBootCD\\Mount\\Apps\\stale.exe"));
  ASSERT_TRUE(kit_->CompleteImage());
  EXPECT_FALSE(kit_->BuildFailed());
  EXPECT_TRUE(Exists(kit_->ISOPath()));
}

// Files in the mount folder without a mounted image must be removed, and the discard that finds
// nothing to unmount must not mark the build as failed.
TEST_P(Recovery, HalfFilledMountFolderIsEmptiedBeforeMounting) {
  machine_.WriteFile("C:\\QuarnyBootCD\\Mount\\Windows\\partly-extracted.dll", "x");
  ASSERT_TRUE(kit_->PrepareImage()) << ::testing::PrintToString(log_);
  EXPECT_FALSE(Exists("C:\\QuarnyBootCD\\Mount\\Windows\\partly-extracted.dll"));
  EXPECT_FALSE(kit_->BuildFailed()) << "the discard that finds no mount is no failure";
}

TEST_P(Recovery, FailedMountLeavesAMachineOnWhichTheNextBuildSucceeds) {
  const std::string tool = ImagingTool();
  // The tool's bytes are saved so they can be written back after the fake has run.
  const std::string real = platform::Files().ReadFile(tool).value_or("");
  // The fake leaves a half-extracted file in the mount folder and exits with 1, like a mount that
  // broke off.
  FakeTool(tool, "mkdir -p Mount/Windows && echo partial > Mount/Windows/file.dll; exit 1");
  EXPECT_FALSE(kit_->PrepareImage());
  ASSERT_TRUE(platform::Files().WriteFile(tool, real));
  log_.clear();
  ASSERT_TRUE(kit_->PrepareImage()) << ::testing::PrintToString(log_);
  ASSERT_TRUE(kit_->CompleteImage());
  EXPECT_TRUE(Exists(kit_->ISOPath()));
}

// A file the kit does not have must be gone from the ISO tree after preparation, while the kit's
// files are copied in.
TEST_P(Recovery, FilesOfAnEarlierKitLeaveTheIsoTree) {
  machine_.WriteFile("C:\\QuarnyBootCD\\ISO\\EFI\\Boot\\other-kit.efi", "x");
  ASSERT_TRUE(kit_->PrepareImage());
  EXPECT_FALSE(Exists("C:\\QuarnyBootCD\\ISO\\EFI\\Boot\\other-kit.efi"));
  EXPECT_TRUE(Exists("C:\\QuarnyBootCD\\ISO\\bootmgr"));
}

// The same two kinds serve Recovery and UefiBootFiles, each kind in the folder qbcd-machine
// installs it to.
INSTANTIATE_TEST_SUITE_P(Kinds, Recovery,
                         ::testing::Values(KitKindCase{"WindowsAik", "aik", kKit},
                                           KitKindCase{"DeploymentKit", "current", kCurrentKit}),
                         qbcd_test::CaseName());

// ---- The UEFI boot files: the kit's for the 2011 certificate, or the image's for 2023 ----

class UefiBootFiles : public Recovery {
 protected:
  void SetUp() override {
    Recovery::SetUp();
    // Set to amd64 for every test here, because an x86 CD refuses the 2023 boot files, as one test
    // below shows.
    kit_->Architecture = qbcd::TAIKArchitecture::archAMD64;
  }

  // A file beside the kit's EFI boot image for 2023, as a native path.
  std::string KitBootFile(const std::string& name) {
    // The 2023 boot image's folder also holds the 2011 efisys.bin, so both are looked up beside
    // it.
    const fs::path ex = Native(kit_->BootImage2023File());
    return (ex.parent_path() / name).string();
  }

  // The El Torito UEFI boot image of the ISO, as xorriso extracts it; empty when there is none.
  std::string UefiBootImageOfTheIso() {
    const std::string out = qbcd_test::MakeTempFolder("qbcd-eltorito");
    RunCommand("xorriso -osirrox on -indev " + Quote(Native(kit_->ISOPath())) + " -extract_boot_images " +
               Quote(out + "/images"));
    std::string image;
    // ec_ keeps the iterator from throwing when xorriso made no folder; then no file matches and
    // an empty string is returned.
    for (const auto& entry : fs::directory_iterator(out + "/images", ec_))
      if (entry.path().filename().string().find("uefi") != std::string::npos)
        image = qbcd_test::ReadNativeFile(entry.path().string());
    fs::remove_all(out);
    return image;
  }

  // A file of the image the ISO carries as sources\boot.wim (a path with "/").
  std::string FileOfTheCommittedImage(const std::string& path) {
    const std::string out = qbcd_test::MakeTempFolder("qbcd-image");
    // Takes boot.wim out of the ISO, then the one file out of image 1 of it. wimlib puts the file
    // under its base name in the target folder, which is where it is read from.
    RunCommand("xorriso -osirrox on -indev " + Quote(Native(kit_->ISOPath())) + " -extract /sources/boot.wim " +
               Quote(out + "/boot.wim"));
    RunCommand("WIMLIB_IMAGEX_IGNORE_CASE=1 wimlib-imagex extract " + Quote(out + "/boot.wim") + " 1 " + Quote(path) +
               " --no-acls --dest-dir=" + Quote(out + "/files"));
    const std::string content = qbcd_test::ReadNativeFile(out + "/files/" + fs::path(path).filename().string());
    fs::remove_all(out);
    return content;
  }

  std::string KitImage() { return Native(kit_->ImageFile(qbcd::TAIKArchitecture::archAMD64)); }

  std::error_code ec_;
};

// A 2023 build first: the 2011 build after it must not find its files in the working folder.
TEST_P(UefiBootFiles, CdBootsUefiWithTheChosenCertificatesBootImage) {
  ASSERT_TRUE(kit_->Offers2023BootFiles()) << "the sample kit has the EFI boot image for 2023";
  const std::string kitEx = qbcd_test::ReadNativeFile(KitBootFile("efisys_EX.bin"));
  const std::string kit2011 = qbcd_test::ReadNativeFile(KitBootFile("efisys.bin"));
  ASSERT_FALSE(kitEx.empty());
  // The tests tell the two certificates apart only by bytes, so the two sample files must differ.
  ASSERT_TRUE(kitEx != kit2011) << "the sample's two boot images must differ for this test to tell them apart";

  kit_->BootFiles = qbcd::TBootFiles::bf2023;
  ASSERT_TRUE(kit_->PrepareImage()) << ::testing::PrintToString(log_);
  EXPECT_TRUE(Logged(log_, "Taking the boot files signed for the 2023 certificate from the image..."));
  ASSERT_TRUE(kit_->CompleteImage()) << ::testing::PrintToString(log_);
  ASSERT_FALSE(kit_->BuildFailed()) << ::testing::PrintToString(log_);
  // The 2023 boot image in the committed image must still equal the kit's copy, which shows the
  // commit left the image's boot files alone.
  const std::string imageEx = FileOfTheCommittedImage("/Windows/Boot/DVD_EX/EFI/en-US/efisys_EX.bin");
  EXPECT_TRUE(imageEx == kitEx) << "the commit leaves the image's boot files as they were";
  EXPECT_TRUE(UefiBootImageOfTheIso() == imageEx) << "the UEFI entry boots the image's efisys_EX.bin";
  EXPECT_EQ(platform::Files().ReadFile("C:\\QuarnyBootCD\\bootmgfw_EX.efi").value_or(""),
            FileOfTheCommittedImage("/Windows/Boot/EFI_EX/bootmgfw_EX.efi"))
      << "the boot manager for 2023 waits in the working folder for a USB stick";

  // The same kit object builds again with 2011, so this checks what the earlier 2023 build may
  // leave behind in the working folder.
  kit_->BootFiles = qbcd::TBootFiles::bf2011;
  log_.clear();
  ASSERT_TRUE(kit_->PrepareImage()) << ::testing::PrintToString(log_);
  EXPECT_FALSE(Logged(log_, "Taking the boot files signed for the 2023 certificate from the image..."));
  ASSERT_TRUE(kit_->CompleteImage()) << ::testing::PrintToString(log_);
  EXPECT_TRUE(UefiBootImageOfTheIso() == kit2011) << "the UEFI entry boots the kit's efisys.bin";
  EXPECT_FALSE(Exists("C:\\QuarnyBootCD\\bootmgfw_EX.efi"));
}

// An image older than the boot files for 2023 in a kit that has the boot image for them all the same:
// the build stops once the mounted image shows it, and the image is discarded.
TEST_P(UefiBootFiles, ImageWithoutTheBootFilesFor2023IsRefusedAndDiscarded) {
  // Deletes the 2023 boot folder from image 1 of the kit's image, so the mounted image lacks it
  // even though the kit offers the boot image.
  ASSERT_EQ(std::system(("wimlib-imagex update " + Quote(KitImage()) +
                         " 1 --command='delete --recursive /Windows/Boot/DVD_EX' >/dev/null")
                            .c_str()),
            0);
  kit_->BootFiles = qbcd::TBootFiles::bf2023;
  EXPECT_FALSE(kit_->PrepareImage());
  EXPECT_TRUE(Logged(log_, "The image " + kit_->ImageFile(qbcd::TAIKArchitecture::archAMD64) +
                               " carries no boot files signed for the 2023 certificate (it has no "
                               "Windows\\Boot\\DVD_EX\\EFI\\en-US\\efisys_EX.bin): build the CD with the 2011 "
                               "boot files, or take the kit from a Windows PE of 2024 or later."))
      << ::testing::PrintToString(log_);
  EXPECT_TRUE(Logged(log_, "The image was discarded, so nothing was built."));
  EXPECT_TRUE(Logged(log_, "Discarding the mounted image..."));
  EXPECT_TRUE(kit_->BuildFailed());
  EXPECT_FALSE(kit_->Prepared);
  // After the image was refused and discarded, completion has nothing to finish and no ISO is
  // made; a later build with 2011 still succeeds.
  EXPECT_FALSE(kit_->CompleteImage());
  EXPECT_FALSE(Exists(kit_->ISOPath()));

  kit_->BootFiles = qbcd::TBootFiles::bf2011;
  log_.clear();
  ASSERT_TRUE(kit_->PrepareImage()) << ::testing::PrintToString(log_);
  ASSERT_TRUE(kit_->CompleteImage());
  EXPECT_TRUE(Exists(kit_->ISOPath()));
}

// The x86 check comes before any mount, so no mount folder exists afterwards.
TEST_P(UefiBootFiles, X86CdRefusesTheBootFilesFor2023BeforeTouchingAnything) {
  kit_->Architecture = qbcd::TAIKArchitecture::archX86;
  kit_->BootFiles = qbcd::TBootFiles::bf2023;
  EXPECT_FALSE(kit_->Offers2023BootFiles());
  EXPECT_FALSE(kit_->PrepareImage());
  EXPECT_EQ(log_.back(),
            "The boot files signed for the 2023 certificate are UEFI boot files, and an x86 CD boots through BIOS "
            "only: choose the 2011 boot files for it. Nothing was built.");
  EXPECT_FALSE(Exists("C:\\QuarnyBootCD\\Mount")) << "nothing was mounted";
}

TEST_P(UefiBootFiles, KitWithoutTheBootImageFor2023DoesNotOfferThem) {
  // Offers2023BootFiles depends on that one file being present in the kit.
  ASSERT_TRUE(fs::remove(Native(kit_->BootImage2023File())));
  EXPECT_FALSE(kit_->Offers2023BootFiles());
}

INSTANTIATE_TEST_SUITE_P(Kinds, UefiBootFiles,
                         ::testing::Values(KitKindCase{"WindowsAik", "aik", kKit},
                                           KitKindCase{"DeploymentKit", "current", kCurrentKit}),
                         qbcd_test::CaseName());

// One name the sample kit has, and a second name for it that differs only in letter case.
struct LetterCaseCase {
  const char* name;
  const char* Folder;   // below the kit folder, with its trailing backslash
  const char* Present;  // a name the sample kit has in that folder
  const char* Twin;     // the same name in other letters, written next to it natively
};

class LetterCaseClashes : public Pipeline, public ::testing::WithParamInterface<LetterCaseCase> {};

// Natively copied kit files can hold two names that Windows takes for one; the build refuses before
// it touches the working folder, naming both.
TEST_P(LetterCaseClashes, StopTheBuildNamingBothEntries) {
  const std::string folder = std::string(kKit) + GetParam().Folder;
  const fs::path twin = fs::path(Native(folder)) / GetParam().Twin;
  // The twin has the same type as the present entry, so both a folder clash and a file clash are
  // covered.
  if (fs::is_directory(Native(folder + GetParam().Present)))
    fs::create_directory(twin);
  else
    std::ofstream(twin) << "twin";
  machine_.WriteFile(kit_->ISOPath(), "earlier build");
  const std::string present = GetParam().Present, other = GetParam().Twin;
  // std::minmax orders the two names by byte value, and in ASCII upper-case letters sort before
  // lower-case. So "WINPE.WIM" is named before "winpe.wim" in the expected line.
  const auto& [first, second] = std::minmax(present, other);
  const std::string line = "The kit holds both " + folder + first + " and " + folder + second +
                           ", whose names differ only in letter case, which Windows cannot tell apart. Remove one of "
                           "them.";
  EXPECT_EQ(kit_->LetterCaseClashes(), std::vector<std::string>{line});
  EXPECT_FALSE(kit_->PrepareImage());
  EXPECT_TRUE(kit_->BuildFailed());
  EXPECT_EQ(log_, (std::vector<std::string>{line, "The kit's files are ambiguous, so nothing was built."}));
  // The check runs before the working folder is touched, so the earlier ISO survives.
  EXPECT_EQ(platform::Files().ReadFile(kit_->ISOPath()).value_or(""), "earlier build");
  // Once the twin is removed, the list of clashes is empty and the build goes ahead.
  fs::remove_all(twin);
  EXPECT_TRUE(kit_->LetterCaseClashes().empty());
  EXPECT_TRUE(kit_->PrepareImage());
}

INSTANTIATE_TEST_SUITE_P(Kits, LetterCaseClashes,
                         ::testing::Values(LetterCaseCase{"Image", "Tools\\PETools\\x86\\", "winpe.wim", "WINPE.WIM"},
                                           LetterCaseCase{"BootFolderFile", "Tools\\PETools\\x86\\boot\\", "bcd",
                                                          "BCD"},
                                           LetterCaseCase{"Tool", "Tools\\PETools\\", "peimg.exe", "PeImg.exe"},
                                           LetterCaseCase{"ArchitectureFolder", "Tools\\PETools\\", "x86", "X86"}),
                         qbcd_test::CaseName());

// failingDestination selects which copy fails. duringPreparation decides whether the fault applies
// from PrepareImage or only from CompleteImage. line is the log line the failure must produce.
struct CopyFaultCase {
  const char* name;
  const char* failingDestination;
  bool duringPreparation;
  const char* line;
};

class CopyFaults : public Pipeline, public ::testing::WithParamInterface<CopyFaultCase> {};

// A copy that fails stops the build with a line naming the copy, and nothing is made of it.
TEST_P(CopyFaults, FailTheBuildWithALineNamingTheCopy) {
  // Wraps the platform's file service so that copies to a destination matching failingDestination
  // fail with kErrorDiskFull, and every other operation goes to the real service.
  qbcd_test::FaultyFiles files(platform::Files(), platform::kFoCopy, GetParam().failingDestination, kErrorDiskFull);
  // Held in an optional so the override can start at the chosen step; it then lasts to the end of
  // the test.
  std::optional<platform::ScopedOverride<platform::IFiles>> override;
  if (GetParam().duringPreparation) {
    override.emplace(files);
    EXPECT_FALSE(kit_->PrepareImage());
  } else {
    ASSERT_TRUE(kit_->PrepareImage());
    override.emplace(files);
    EXPECT_FALSE(kit_->CompleteImage());
  }
  EXPECT_TRUE(kit_->BuildFailed());
  EXPECT_TRUE(Logged(log_, GetParam().line)) << ::testing::PrintToString(log_);
  EXPECT_FALSE(Logged(log_, "Creating ISO image file..."));
  EXPECT_FALSE(Exists(kit_->ISOPath()));
  // A failed copy in either phase must leave the kit unprepared and make no ISO.
  EXPECT_FALSE(kit_->Prepared);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, CopyFaults,
    ::testing::Values(CopyFaultCase{"BootImageOfTheIsoTree", "ISO\\sources\\boot.wim", true,
                                    "Could not copy C:\\Program Files\\Windows AIK\\Tools\\PETools\\x86\\winpe.wim to "
                                    "C:\\QuarnyBootCD\\ISO\\sources\\boot.wim (error 112)."},
                      CopyFaultCase{"BootFolder", "QuarnyBootCD\\ISO\\boot", true,
                                    "Could not copy C:\\Program Files\\Windows AIK\\Tools\\PETools\\x86\\boot to "
                                    "C:\\QuarnyBootCD\\ISO\\boot\\ (error 112)."},
                      CopyFaultCase{"CommittedImage", "sources\\boot.wim", false,
                                    "Could not copy C:\\QuarnyBootCD\\WinPE.wim to "
                                    "C:\\QuarnyBootCD\\ISO\\sources\\boot.wim (error 112)."}),
    qbcd_test::CaseName());

// A tool of the completion that fails ends the build at that step: the image is discarded, never
// committed or made into an ISO file, and the next build starts from a clean mount folder.
struct FailedStepCase {
  // name names the case, tool is the kit tool to wrap, and line is the log line the failed step
  // must produce.
  const char* name;
  const char* tool;
  // Where the tool fails; every other call goes to the kit's own tool.
  const char* failingArguments;
  const char* line;
};

class FailedSteps : public Pipeline, public ::testing::WithParamInterface<FailedStepCase> {};

TEST_P(FailedSteps, StopTheBuildAndDiscardTheImage) {
  ASSERT_TRUE(kit_->PrepareImage());
  // The real tool is kept beside the fake. The script exits with 5 when its joined arguments
  // contain failingArguments, and otherwise hands over to the real tool through exec.
  const std::string real = Native(GetParam().tool) + ".real";
  fs::copy_file(Native(GetParam().tool), real);
  FakeTool(GetParam().tool, std::string("case \"$*\" in *'") + GetParam().failingArguments +
                                "'*) exit 5;; esac\nexec " + Quote(real) + " \"$@\"");
  log_.clear();
  EXPECT_FALSE(kit_->CompleteImage());
  EXPECT_TRUE(Logged(log_, GetParam().line)) << ::testing::PrintToString(log_);
  EXPECT_TRUE(Logged(log_, "Discarding the mounted image...")) << ::testing::PrintToString(log_);
  EXPECT_FALSE(Logged(log_, "Creating ISO image file...")) << ::testing::PrintToString(log_);
  EXPECT_FALSE(Exists(kit_->ISOPath()));
  EXPECT_TRUE(kit_->BuildFailed());
  EXPECT_FALSE(kit_->Prepared);
  // The mount folder must be empty right after the failure, not only after a later build.
  EXPECT_TRUE(fs::is_empty(Native("C:\\QuarnyBootCD\\Mount"))) << "the image is discarded at once";
}

INSTANTIATE_TEST_SUITE_P(
    Tools, FailedSteps,
    ::testing::Values(FailedStepCase{"Preparation", kPEImg, "/prep",
                                     "The image could not be prepared, so it was discarded and no ISO file was made."},
                      FailedStepCase{
                          "Commit", kImageX, "/commit",
                          "The image could not be committed, so it was discarded and no ISO file was made."}),
    qbcd_test::CaseName());

// An image whose hives cannot be loaded: unreadable hive files, or no right to load them.
struct HiveFaultCase {
  const char* name;
  // administrator chooses the fault. When true, the mount tool gives the image a damaged hive.
  // When false, the machine drops the administrator right.
  bool administrator;
  const char* line;
};

class HiveFaults : public Pipeline, public ::testing::WithParamInterface<HiveFaultCase> {};

TEST_P(HiveFaults, StopThePreparationAndReleaseTheImage) {
  if (!GetParam().administrator) {
    // Rewrites the machine's settings with Administrator=0, and ResetServices makes the platform
    // read them again before the build.
    std::ofstream ini(machine_.Folder() + "/machine.ini", std::ios::trunc);
    ini << "[Machine]\nBits=64\nUser=Tester\nAdministrator=0\n[Drives]\nC=fixed,drive_c\nZ=remote,/\n";
    ini.close();
    platform::ResetServices();
  } else {
    // A mount tool that gives the image a damaged system hive.
    FakeTool(kImageX,
             "case \"$1\" in /mountrw) mkdir -p Mount/windows/system32/config Mount/Users/Default;"
             " for f in system software default; do echo damaged > Mount/windows/system32/config/$f; done;"
             " echo damaged > Mount/Users/Default/ntuser.dat;; *) rm -rf Mount/*;; esac");
  }
  EXPECT_FALSE(kit_->PrepareImage());
  EXPECT_TRUE(Logged(log_, GetParam().line)) << ::testing::PrintToString(log_);
  EXPECT_TRUE(Logged(log_, "The image's registry hives could not be loaded, so nothing was built."));
  EXPECT_TRUE(Logged(log_, "Discarding the mounted image..."));
  EXPECT_FALSE(Exists("C:\\QuarnyBootCD\\Mount\\windows"));
  EXPECT_FALSE(kit_->Prepared);
  // No hive of the failed build may stay loaded under the temporary key.
  EXPECT_FALSE(::RegKeyExists(platform::kHkeyLocalMachine, "\\_WinPE_SYSTEM", 0));
}

INSTANTIATE_TEST_SUITE_P(
    Hives, HiveFaults,
    ::testing::Values(HiveFaultCase{"DamagedSystemHive", true,
                                    "Could not load the registry hive "
                                    "C:\\QuarnyBootCD\\Mount\\windows\\system32\\config\\system (error 1017)."},
                      HiveFaultCase{"NoAdministrator", false,
                                    "Could not load the registry hive "
                                    "C:\\QuarnyBootCD\\Mount\\windows\\system32\\config\\system (error 1314). The "
                                    "creator must run as administrator."}),
    qbcd_test::CaseName());

// ---- The current deployment kit: DISM mounts and commits, nothing prepares ----

constexpr const char* kDism =
    "C:\\Program Files (x86)\\Windows Kits\\10\\Assessment and Deployment Kit\\Deployment Tools\\amd64\\"
    "DISM\\dism.exe";

// Points the kit object at the current deployment kit, which qbcd-machine installs beside the
// sample kit, and checks that the kit is detected as that kind.
class CurrentKitPipeline : public Pipeline {
 protected:
  void SetUp() override {
    Pipeline::SetUp();
    ASSERT_EQ(std::system((Quote(qbcd_test::BinDir() + "/qbcd-machine") + " kit --kind current >/dev/null").c_str()),
              0);
    kit_->AIKPath = kCurrentKit;
    ASSERT_EQ(kit_->Kind(), qbcd::TKitKind::kkDeploymentKit);
  }

  // DISM behind a script that records each command line and fails the commit while Fail exists.
  void RecordDism() {
    const std::string real = Native("C:\\real-dism");
    fs::copy_file(Native(kDism), real);
    // The script logs each call's joined arguments. For a call ending in " /Commit" it prints an
    // error and exits with 1 while fail_ exists, and every other call goes to the real DISM
    // through exec.
    FakeTool(kDism, "echo \"$*\" >>" + Quote(calls_) + "\ncase \"$*\" in *\" /Commit\") [ -e " + Quote(fail_) +
                        " ] && { echo 'Error: 0xc1420117'; exit 1; } ;; esac\nexec " + Quote(real) + " \"$@\"");
  }
  // Reads the recorded calls in order, one line per call; a missing file gives an empty list.
  std::vector<std::string> DismCalls() const {
    std::vector<std::string> calls;
    std::ifstream in(calls_);
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    return calls;
  }

  // Native paths on the temporary machine, kept outside the working folder so the kit's clean-up
  // cannot remove them.
  std::string calls_ = Native("C:\\dism-calls.txt");
  std::string fail_ = Native("C:\\fail-commit");
};

// This kit has no preparation tool. The step is logged as skipped, DISM does the mount, and the
// ISO tree and UEFI boot image come from the kit's own folders.
TEST_F(CurrentKitPipeline, MountsAndCommitsWithDismAndSkipsThePreparation) {
  kit_->Architecture = qbcd::TAIKArchitecture::archAMD64;
  ASSERT_TRUE(kit_->PrepareImage());
  ASSERT_TRUE(kit_->CompleteImage());
  EXPECT_FALSE(kit_->BuildFailed());
  EXPECT_TRUE(Logged(log_, "This kit has no tool that prepares the image as peimg /prep does; that step is skipped."));
  EXPECT_TRUE(Logged(log_, std::string("Executing ") + kDism + "..."));
  EXPECT_TRUE(Exists(kit_->ISOPath()));
  EXPECT_TRUE(Exists("C:\\QuarnyBootCD\\ISO\\bootmgr.efi")) << "the kit's Media folder makes the ISO tree";
  EXPECT_TRUE(kit_->BootsUefi()) << "the UEFI boot image comes from the ISO maker's folder";
}

// A commit that fails fails the run; the image it left mounted is discarded by the next run, which
// then builds from a clean start.
TEST_F(CurrentKitPipeline, FailingDismFailsTheRunAndTheNextRunDiscardsItsImage) {
  RecordDism();
  std::ofstream(fail_) << "fail";
  ASSERT_TRUE(kit_->PrepareImage());
  // The result is not checked here; the failure is judged by BuildFailed and the logged exit code.
  kit_->CompleteImage();
  EXPECT_TRUE(kit_->BuildFailed());
  EXPECT_TRUE(Logged(log_, "dism.exe failed with exit code 1.")) << ::testing::PrintToString(log_);

  fs::remove(fail_);
  log_.clear();
  ASSERT_TRUE(kit_->PrepareImage());
  ASSERT_TRUE(kit_->CompleteImage());
  EXPECT_FALSE(kit_->BuildFailed());
  const std::string mount =
      "/Mount-Image /ImageFile:C:\\QuarnyBootCD\\winpe.wim /Index:1 /MountDir:C:\\QuarnyBootCD\\Mount";
  const std::string commit = "/Unmount-Image /MountDir:C:\\QuarnyBootCD\\Mount /Commit";
  // The failed commit is followed by a discard before the second mount, and then by a mount and a
  // commit that succeeds.
  EXPECT_EQ(DismCalls(),
            (std::vector<std::string>{mount, commit, "/Unmount-Image /MountDir:C:\\QuarnyBootCD\\Mount /Discard", mount,
                                      commit}));
}

}  // namespace
