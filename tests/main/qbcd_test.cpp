// qbcd end to end: a machine with the sample kit, qbcd copied beside its plugin files and menu
// program, and the ISO it builds read back with independent tools (xorriso, wimlib-imagex, hivexget).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "creator/registry/registry_helpers.h"
#include "machine/machine.h"
#include "platform/registry.h"
#include "tests/main/command_run.h"
#include "tests/main/wizard_support.h"
#include "tests/support/case_names.h"

namespace qbcd_test {
namespace {

namespace fs = std::filesystem;

// Relies on the shell's `command -v`, which exits with 0 only when the name resolves to something
// runnable. Callers skip the test instead of failing it when a tool is absent.
bool ToolAvailable(const std::string& tool) {
  return RunCommand("command -v " + tool).ExitCode == 0;
}

using qbcd_test::ReadNativeFile;

// qbcd running in the background with its output read line by line, so that a test can act at a
// chosen moment of the run: kill it, or start a second run beside it.
class BackgroundQbcd {
 public:
  // Forks and execs the program with no arguments, so it builds with its defaults. The child's
  // standard output and standard error both go into one pipe, so WaitForLine sees log lines and
  // "qbcd:" messages in the order they were written.
  explicit BackgroundQbcd(const std::string& program) {
    int fds[2];
    // When no pipe can be made, pid_ stays -1 and output_ stays null, so WaitForLine answers false
    // at once.
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      dup2(fds[1], STDERR_FILENO);
      // Both pipe ends are closed in the child after dup2, so its only write descriptors are
      // standard output and standard error; when the program ends they close and the parent reads
      // end of file.
      close(fds[0]);
      close(fds[1]);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit ends the forked copy without running atexit handlers
      // or flushing the stdio buffers it inherited, which would print the parent's pending output
      // twice; 127 is the code a shell gives a command it cannot run.
      _exit(127);
    }
    // The parent must drop its own write end: while it stays open, fgets never sees end of file,
    // and Wait would block after the child has exited.
    close(fds[1]);
    // fdopen allows line-wise reading with fgets. From here on output_ owns the read descriptor,
    // and the destructor's fclose closes it.
    output_ = fdopen(fds[0], "r");
  }
  // A test that stops early, as on a failed ASSERT, still leaves no qbcd running: the child is
  // killed and reaped unless Wait has already run.
  ~BackgroundQbcd() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    // Closed only after Wait, which reads through output_ until end of file.
    if (output_ != nullptr) fclose(output_);
  }
  // Copying is deleted because two copies would each kill, reap and fclose the same child and
  // stream.
  BackgroundQbcd(const BackgroundQbcd&) = delete;
  BackgroundQbcd& operator=(const BackgroundQbcd&) = delete;

  // Reads until Line has been printed; false when the run ended before it.
  bool WaitForLine(const std::string& line) {
    // A line longer than the buffer arrives in several pieces, and none of them ends in a newline.
    // So only lines shorter than 4095 characters can match.
    char buffer[4096];
    // Reads until end of file, which comes once every process holding the pipe's write end has
    // closed it.
    while (output_ != nullptr && std::fgets(buffer, sizeof buffer, output_) != nullptr) {
      // Output keeps every line read, the matched one included, so failure messages show what the
      // run had printed by then.
      Output += buffer;
      // The whole line must match: "Loading registry hives..." matches only the line "Loading
      // registry hives...\n", not a longer line that starts with it.
      if (std::string(buffer) == line + "\n") return true;
    }
    return false;
  }
  // Sends SIGKILL without reaping; Wait must follow to collect the status.
  void Kill() { kill(pid_, SIGKILL); }
  // Reads the rest of the output and answers the exit code (-1 when the run was killed).
  int Wait() {
    // No output line equals one starting with \x01, so this drains the pipe to end of file and
    // appends everything left to Output. A child that is still writing is therefore not left
    // blocked on a full pipe while waitpid waits for it.
    WaitForLine("\x01never printed");
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    // A run that calls exit(3) answers 3. A run ended by SIGKILL did not exit normally, so
    // WIFEXITED is false and the answer is -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Everything read so far from the child's two streams, in order.
  std::string Output;

 private:
  // Stays -1 when no pipe could be made. In the parent it becomes the child's process id after
  // fork; in the child it is 0, and the child never returns from the constructor.
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
  // Set by Wait, so the destructor neither kills nor reaps the child a second time.
  bool ended_ = false;
};

// Each test starts from a machine with the sample kit, qbcd in C:\Creator, the menu program and
// two plugins: quarnyqt, installed and so available, and stavemill, which is not. Exit codes seen
// across the tests: 0 for a build, 1 for a failed run, 2 for a refusal before anything is built, 3
// for a CD made with applications left out.
class QbcdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp ends SetUp and skips the test body. The tools are checked first, so a
    // system without them spends nothing on the kit.
    for (const char* tool : {"xorriso", "wimlib-imagex", "hivexget"}) {
      if (!ToolAvailable(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    // qbcd-machine kit installs the sample kit on the machine. When it fails, the ASSERT ends
    // SetUp with a fatal failure and the body is not run.
    const CommandResult kit = RunCommand(Quoted(BinDir() + "/qbcd-machine") + " kit");
    ASSERT_EQ(kit.ExitCode, 0) << kit.Output;
    // creator_ is the native folder behind C:\Creator; the plugin files below go into its plugins
    // folder.
    creator_ = machine_.Native("C:\\Creator");
    fs::create_directories(creator_ + "/plugins");
    fs::copy_file(BinDir() + "/qbcd", creator_ + "/qbcd");
    machine_.PlaceMenuProgram();
    // Each entry pairs a program file with its menu title. "QuarnyQt.exe=Quarny Qt" becomes the
    // section [quarnyqt\QuarnyQt.exe] with Title=Quarny Qt in Applications.ini.
    machine_.AddPlugin("quarnyqt", {"QuarnyQt.exe=Quarny Qt"});
    machine_.AddPlugin("stavemill", {"Stavemill.exe=Stavemill"});
    // Only quarnyqt is installed. So stavemill has a plugin but stays Unavailable, and a default
    // build stages quarnyqt alone.
    machine_.InstallApplication("quarnyqt", {"QuarnyQt.exe", "help\\manual.txt"});
  }

  // Standard output and standard error come back together in Output, which is why "qbcd:" messages
  // are searched there. Tests that must tell the two streams apart call RunCommandApart instead.
  CommandResult Qbcd(const std::string& arguments) { return RunCommand(Quoted(creator_ + "/qbcd") + " " + arguments); }
  // The boot image inside the ISO lists its image, as a broken or missing one would not.
  bool IsoHoldsAReadableBootImage() {
    // Leaves boot.wim in C:\Check, and some tests go on to extract from it. Because of the &&,
    // wimlib-imagex runs only when xorriso could extract the file.
    const std::string out = machine_.Native("C:\\Check");
    // Clearing the folder first keeps a boot.wim from an earlier extraction from passing for the
    // one in the current ISO.
    fs::remove_all(out);
    fs::create_directories(out);
    return RunCommand("xorriso -osirrox on -indev " + Quoted(Iso()) + " -extract /sources/boot.wim " +
                      Quoted(out + "/boot.wim"))
                   .ExitCode == 0 &&
           RunCommand("wimlib-imagex info " + Quoted(out + "/boot.wim")).ExitCode == 0;
  }
  // Joins the text of every log-* file in the working folder, in the order the directory lists
  // them. The folder must exist: directory_iterator throws when it does not.
  std::string LogFilesText() const {
    std::string text;
    // rfind with start 0 can only match at position 0, so this is a prefix test: "log-1.txt"
    // counts, "old-log-1.txt" does not.
    for (const auto& entry : fs::directory_iterator(machine_.Native("C:\\QuarnyBootCD")))
      if (entry.path().filename().string().rfind("log-", 0) == 0) text += ReadNativeFile(entry.path());
    return text;
  }
  std::string Iso() const { return machine_.Native("C:\\QuarnyBootCD\\QuarnyBootCD.iso"); }
  // Splits on end, CRLF by default as in the log files. Text after the last separator becomes a
  // last line, and no empty line follows a final separator. For example, "a\r\nb\r\n" and "a\r\nb"
  // both give "a" and "b", "\r\n\r\n" gives two empty lines, and "" gives none.
  static std::vector<std::string> LinesOf(const std::string& text, const char* end = "\r\n") {
    std::vector<std::string> lines;
    for (size_t at = 0, next; at < text.size(); at = next + std::string(end).size()) {
      next = text.find(end, at);
      if (next == std::string::npos) next = text.size();
      lines.push_back(text.substr(at, next - at));
    }
    return lines;
  }
  // Any line holding '%' counts, so a step line that carried a percent sign would count as
  // progress too.
  static bool IsProgress(const std::string& line) { return line.find('%') != std::string::npos; }
  // A step's progress is one line in the log, replaced by the next value, never a second line.
  static void ExpectOneProgressLinePerStep(const std::vector<std::string>& lines) {
    // Fails on any two neighbouring progress lines. "Extracting image: 40%" followed by
    // "Extracting image: 100%" fails; the same two with a step line between them pass.
    for (size_t i = 1; i < lines.size(); ++i)
      EXPECT_FALSE(IsProgress(lines[i - 1]) && IsProgress(lines[i])) << lines[i - 1] << " / " << lines[i];
  }

  // The sample Windows machine. Native turns one of its Windows paths into the native path the
  // test reads and writes.
  WizardMachine machine_;
  std::string creator_;
};

// Traces the default build through its ISO: the single BIOS boot entry, the menu program, staged
// files and menu file in the image's Apps folder, and the start command in the image's SYSTEM
// hive.
TEST_F(QbcdTest, BuildsAnIsoWhoseBootImageHoldsTheStagedApplicationsMenuAndStartCommand) {
  const CommandResult run = Qbcd("");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  // The kit that SetUp installed is reported as found by the build.
  EXPECT_NE(run.Output.find("The Windows Automated Installation Kit was found"), std::string::npos);
  // The closing message gives the ISO's Windows path and then the same file's native path on this
  // system.
  EXPECT_NE(run.Output.find("Creating your Quarny boot CD has finished.\n"
                            "Please use your favourite CD burning software to write the following file to a CD:\n"
                            "C:\\QuarnyBootCD\\QuarnyBootCD.iso\n"
                            "On this system the file is " +
                            Iso() + "\n"),
            std::string::npos)
      << run.Output;

  // -report_el_torito plain prints one line per boot image in the El Torito catalog; this CD's
  // BIOS entry is number 1.
  const CommandResult catalog = RunCommand("xorriso -indev " + Quoted(Iso()) + " -report_el_torito plain");
  EXPECT_NE(catalog.Output.find("El Torito boot img :   1  BIOS  y   none"), std::string::npos) << catalog.Output;

  const std::string out = machine_.Native("C:\\Check");
  fs::create_directories(out);
  ASSERT_EQ(RunCommand("xorriso -osirrox on -indev " + Quoted(Iso()) + " -extract /sources/boot.wim " +
                       Quoted(out + "/boot.wim"))
                .ExitCode,
            0);
  // wimlib-imagex puts each extracted path into the destination under its last component. So /Apps
  // arrives as image/Apps and the hive as image/SYSTEM.
  const CommandResult extract =
      RunCommand("wimlib-imagex extract " + Quoted(out + "/boot.wim") +
                 " 1 /Apps /Windows/System32/config/SYSTEM --no-acls --dest-dir=" + Quoted(out + "/image"));
  ASSERT_EQ(extract.ExitCode, 0) << extract.Output;
  EXPECT_EQ(ReadNativeFile(out + "/image/Apps/Applications.exe"), "MZ menu");
  EXPECT_EQ(ReadNativeFile(out + "/image/Apps/quarnyqt/help/manual.txt"), "MZ help\\manual.txt");
  // The menu file is CRLF text with one section per button: cmd.exe first, then quarnyqt.
  // Stavemill is unavailable and has no section.
  EXPECT_EQ(ReadNativeFile(out + "/image/Apps/Applications.ini"),
            "[cmd.exe]\r\nTitle=Command line\r\n\r\n[quarnyqt\\QuarnyQt.exe]\r\nTitle=Quarny Qt\r\n\r\n");
  // hivexget prints the CmdLine value under the hive's Setup key, followed by a newline. X: is the
  // drive Windows PE runs from, so the image starts the menu program from its own Apps folder.
  const CommandResult cmdLine = RunCommand("hivexget " + Quoted(out + "/image/SYSTEM") + " '\\Setup' CmdLine");
  EXPECT_EQ(cmdLine.Output, "X:\\Apps\\Applications.exe\n");

  // Every log file of the run holds the closing message with CRLF line ends, where the console
  // showed it with LF.
  const std::string workFolder = machine_.Native("C:\\QuarnyBootCD");
  for (const auto& entry : fs::directory_iterator(workFolder)) {
    if (entry.path().filename().string().rfind("log-", 0) != 0) continue;
    EXPECT_NE(ReadNativeFile(entry.path()).find("Creating your Quarny boot CD has finished.\r\n"), std::string::npos);
  }
}

// An amd64 CD: the x86_64 menu program, and a BIOS and a UEFI boot entry.
TEST_F(QbcdTest, BuildsAnAmd64CdWithTheX64MenuProgramAndBiosAndUefiBootEntries) {
  // The amd64 menu program gets content of its own, so the extraction below can tell it apart from
  // the x86 one.
  machine_.Machine.WriteFile("C:\\Creator\\amd64\\Applications.exe", "MZ menu x64");
  const CommandResult run = Qbcd("--arch amd64");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("Building a CD of the amd64 Windows PE.\n"), std::string::npos) << run.Output;

  const CommandResult catalog = RunCommand("xorriso -indev " + Quoted(Iso()) + " -report_el_torito plain");
  EXPECT_NE(catalog.Output.find("El Torito boot img :   1  BIOS  y   none"), std::string::npos) << catalog.Output;
  // An amd64 CD adds a second entry, for UEFI.
  EXPECT_NE(catalog.Output.find("El Torito boot img :   2  UEFI  y   none"), std::string::npos) << catalog.Output;
  // Besides checking the image, this leaves boot.wim in C:\Check, where the extraction below reads
  // it.
  ASSERT_TRUE(IsoHoldsAReadableBootImage());
  const std::string out = machine_.Native("C:\\Check");
  const CommandResult extract = RunCommand("wimlib-imagex extract " + Quoted(out + "/boot.wim") +
                                           " 1 /Apps/Applications.exe --no-acls --dest-dir=" + Quoted(out + "/image"));
  ASSERT_EQ(extract.ExitCode, 0) << extract.Output;
  // The single file is extracted under its last path component, so it lands directly in image.
  EXPECT_EQ(ReadNativeFile(out + "/image/Applications.exe"), "MZ menu x64");
}

// An x86 CD keeps its one BIOS entry even when the kit has a UEFI boot image.
TEST_F(QbcdTest, X86CdKeepsItsSingleBiosEntry) {
  const CommandResult run = Qbcd("--arch x86");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  const CommandResult catalog = RunCommand("xorriso -indev " + Quoted(Iso()) + " -report_el_torito plain");
  EXPECT_NE(catalog.Output.find("El Torito boot img :   1  BIOS  y   none"), std::string::npos) << catalog.Output;
  // There is no second entry of any kind, whatever would follow the number.
  EXPECT_EQ(catalog.Output.find("El Torito boot img :   2"), std::string::npos) << catalog.Output;
}

// The CD's UEFI boot image is the one for the 2023 certificate that the committed image carries,
// with its boot manager left in the working folder.
TEST_F(QbcdTest, BootFiles2023MakeTheImagesEfiBootImageTheCds) {
  machine_.Machine.WriteFile("C:\\Creator\\amd64\\Applications.exe", "MZ menu x64");
  // --boot-files 2023 takes the UEFI boot files from the Windows PE image instead of from the kit.
  const CommandResult run = Qbcd("--arch amd64 --boot-files 2023");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("Taking the boot files signed for the 2023 certificate from the image...\n"),
            std::string::npos)
      << run.Output;
  ASSERT_TRUE(IsoHoldsAReadableBootImage());
  const std::string out = machine_.Native("C:\\Check");
  // -extract_boot_images writes each El Torito boot image to a file of its own in eltorito. The
  // UEFI one is picked out below by "uefi" in its file name.
  ASSERT_EQ(
      RunCommand("xorriso -osirrox on -indev " + Quoted(Iso()) + " -extract_boot_images " + Quoted(out + "/eltorito"))
          .ExitCode,
      0);
  // Takes two files from the image: its UEFI boot image for the 2023 certificate and its boot
  // manager for that certificate.
  const CommandResult extract =
      RunCommand("wimlib-imagex extract " + Quoted(out + "/boot.wim") +
                 " 1 /Windows/Boot/DVD_EX/EFI/en-US/efisys_EX.bin /Windows/Boot/EFI_EX/bootmgfw_EX.efi --no-acls "
                 "--dest-dir=" +
                 Quoted(out + "/image"));
  ASSERT_EQ(extract.ExitCode, 0) << extract.Output;
  const std::string imageBootImage = ReadNativeFile(out + "/image/efisys_EX.bin");
  // If this file were empty, an empty uefiEntry, left when no file name holds "uefi", would pass
  // the comparison below.
  ASSERT_FALSE(imageBootImage.empty());
  std::string uefiEntry;
  for (const auto& entry : fs::directory_iterator(out + "/eltorito"))
    if (entry.path().filename().string().find("uefi") != std::string::npos) uefiEntry = ReadNativeFile(entry.path());
  // Compared with EXPECT_TRUE so that a mismatch does not print two boot images.
  EXPECT_TRUE(uefiEntry == imageBootImage) << "the UEFI entry boots the image's efisys_EX.bin";
  // The boot manager taken from the image is kept in the working folder with the same bytes.
  EXPECT_EQ(ReadNativeFile(machine_.Native("C:\\QuarnyBootCD\\bootmgfw_EX.efi")),
            ReadNativeFile(out + "/image/bootmgfw_EX.efi"));
}

// A kit without the EFI boot image for 2023 has an image older than the boot files for it.
TEST_F(QbcdTest, BootFiles2023OfAKitThatHasNoneAreRefused) {
  // Without efisys_EX.bin the amd64 kit has no UEFI boot image for 2023, and qbcd takes it as a
  // kit whose Windows PE is too old.
  fs::remove(machine_.Native("C:\\Program Files\\Windows AIK\\Tools\\PETools\\amd64\\boot\\efisys_EX.bin"));
  // RunCommandApart keeps the refusal on standard error apart from standard output.
  const CommandResult run = RunCommandApart(Quoted(creator_ + "/qbcd") + " --arch amd64 --boot-files 2023");
  EXPECT_EQ(run.ExitCode, 2) << run.Output << run.Errors;
  EXPECT_EQ(run.Errors,
            "qbcd: the kit has no boot files for the 2023 certificate (no C:\\Program Files\\Windows "
            "AIK\\Tools\\PETools\\amd64\\boot\\efisys_EX.bin): its Windows PE is older than 2024; build with "
            "--boot-files 2011 or take the kit from a newer Windows medium\n");
  // The refusal comes before any ISO is written.
  EXPECT_FALSE(fs::exists(Iso()));
}

TEST_F(QbcdTest, ListsEveryPluginWithItsAvailability) {
  // The plugin's texts are written as raw UTF-8 bytes, with no XML declaration.
  machine_.Machine.WriteFile("C:\\Creator\\plugins\\accent.xml",
                             "<plugin><application><name>accent</name><displayname>Caf\xC3\xA9</displayname>"
                             "<purpose>Passwords \xC3\xA0 la carte</purpose></application></plugin>");
  const CommandResult list = Qbcd("--list");
  // The accented texts are checked before the exit code, so their failure message still shows when
  // the run itself failed.
  EXPECT_NE(list.Output.find("accent\tCaf\xC3\xA9\tPasswords \xC3\xA0 la carte\t"), std::string::npos)
      << "plugin texts reach the terminal as UTF-8 again\n"
      << list.Output;
  ASSERT_EQ(list.ExitCode, 0) << list.Output;
  // The first line gives the chosen architecture, which is x86 when --arch is not given, and lists
  // every architecture the kit has.
  EXPECT_EQ(list.Output.substr(0, list.Output.find('\n') + 1), "Architecture: x86 (the kit has: x86, amd64)\n");
  // The last column is the menu programs' machine type, empty here: the test's programs have no PE header.
  EXPECT_NE(
      list.Output.find("quarnyqt\tquarnyqt display\tquarnyqt purpose\tAvailable\tC:\\Program Files\\quarnyqt\\\t\n"),
      std::string::npos)
      << list.Output;
  // An unavailable plugin has no folder, so its last two columns are empty.
  EXPECT_NE(list.Output.find("stavemill\tstavemill display\tstavemill purpose\tUnavailable\t\t\n"), std::string::npos)
      << list.Output;
}

// A run killed at a moment where it holds a mount, loaded hives or a half-made image: the next run
// must build a good CD, and the killed run's log keeps what it had written.
class KilledRunTest : public QbcdTest, public ::testing::WithParamInterface<const char*> {};

// Each parameter is a line at which the run is killed. All three fall between the mount and the
// unmount of the image, as the expected step list of the x86 log test shows.
TEST_P(KilledRunTest, LeavesAMachineOnWhichTheNextRunSucceeds) {
  {
    // Scoped so the destructor closes the pipe before the log is read and the next run starts.
    BackgroundQbcd killed(creator_ + "/qbcd");
    // If the run ends before printing the line, there is no chosen moment to kill it at, and the
    // test stops here.
    ASSERT_TRUE(killed.WaitForLine(GetParam())) << killed.Output;
    killed.Kill();
    // -1: the run did not exit on its own.
    EXPECT_EQ(killed.Wait(), -1);
  }
  const std::string log = LogFilesText();
  // The log holds the chosen line with its CRLF. So a line is in the log file by the time it has
  // appeared on the console.
  EXPECT_NE(log.find(std::string(GetParam()) + "\r\n"), std::string::npos) << log;
  // Even a run killed in the middle of a step leaves no two progress lines in a row.
  ExpectOneProgressLinePerStep(LinesOf(log));
  // The next run must cope with whatever the killed run left in the working folder.
  const CommandResult next = Qbcd("");
  ASSERT_EQ(next.ExitCode, 0) << next.Output;
  EXPECT_TRUE(IsoHoldsAReadableBootImage());
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledRunTest,
                         ::testing::Values("Loading registry hives...", "Copying apps to mounted folder...",
                                           "Unloading registry hives..."),
                         [](const testing::TestParamInfo<const char*>& moment) {
                           // Lines such as "Loading registry hives..." are turned into valid case
                           // names by SanitizedCaseName.
                           return qbcd_test::SanitizedCaseName(moment.param);
                         });

// While the first run holds the working folder, here in the middle of its registry work, a second
// start is refused and the first run still finishes.
TEST_F(QbcdTest, SecondRunBesideARunningOneIsRefusedAndTheFirstSucceeds) {
  BackgroundQbcd first(creator_ + "/qbcd");
  ASSERT_TRUE(first.WaitForLine("Loading registry hives...")) << first.Output;
  const CommandResult second = Qbcd("");
  // The refusal ends with 1, not with the 2 of argument refusals.
  EXPECT_EQ(second.ExitCode, 1) << second.Output;
  EXPECT_NE(second.Output.find("Another build is running in the working folder C:\\QuarnyBootCD\\; start this one "
                               "again when it has finished."),
            std::string::npos)
      << second.Output;
  // Wait drains the rest of the first run's output before reaping it, so the run is not stalled on
  // a full pipe.
  EXPECT_EQ(first.Wait(), 0) << first.Output;
  EXPECT_TRUE(IsoHoldsAReadableBootImage());
}

TEST_F(QbcdTest, FailedRunRemovesTheIsoItWrote) {
  // The machine runs the kit's tools as native programs, so a shell script written in
  // oscdimg.exe's place runs when the build calls it.
  const std::string oscdimg = machine_.Native("C:\\Program Files\\Windows AIK\\Tools\\PETools\\oscdimg.exe");
  // The script leaves a partial QuarnyBootCD.iso in the folder it runs in and fails with 3, which
  // the build reports in its message.
  std::ofstream(oscdimg, std::ios::trunc) << "#!/bin/sh\necho half > QuarnyBootCD.iso\nexit 3\n";
  const CommandResult run = Qbcd("");
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_NE(run.Output.find("oscdimg.exe failed with exit code 3."), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("Removed the ISO file C:\\QuarnyBootCD\\QuarnyBootCD.iso of this failed build."),
            std::string::npos)
      << run.Output;
  // The partial ISO is gone, as the message said.
  EXPECT_FALSE(fs::exists(Iso()));
}

// The applications cannot be copied into the mounted image (here a file stands where their folder
// goes): the run stops there, discarding the image, instead of committing it and making an ISO.
TEST_F(QbcdTest, FailedCopyIntoTheImageStopsTheRunAndDiscardsTheImage) {
  // The real imagex is kept beside the script as imagex.exe.real.
  const std::string imagex = machine_.Native("C:\\Program Files\\Windows AIK\\Tools\\x86\\imagex.exe");
  fs::copy_file(imagex, imagex + ".real");
  // The script passes every argument to the real imagex and, through "|| exit", fails with its
  // exit code. After a successful /mountrw it puts an empty file named Apps in the mount folder,
  // so the later copy finds a file where a folder has to go.
  std::ofstream(imagex, std::ios::trunc) << "#!/bin/sh\n"
                                         << Quoted(imagex + ".real") << " \"$@\" || exit\n"
                                         << "[ \"$1\" = /mountrw ] && : > mount/Apps\nexit 0\n";
  const CommandResult run = Qbcd("");
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  // The copy error follows directly after the copy step's line.
  EXPECT_NE(run.Output.find("Copying apps to mounted folder...\nCould not copy C:\\QuarnyBootCD\\Apps\\ to "
                            "C:\\QuarnyBootCD\\Mount\\Apps\\"),
            std::string::npos)
      << run.Output;
  EXPECT_NE(run.Output.find("The image was discarded, so no ISO file was made."), std::string::npos) << run.Output;
  // None of the steps that come after the copy in a full run is printed.
  for (const char* after :
       {"Writing custom registry configuration...", "Unmounting image file system...", "Creating ISO image file..."})
    EXPECT_EQ(run.Output.find(after), std::string::npos) << after << "\n" << run.Output;
  EXPECT_FALSE(fs::exists(Iso()));
  // The Mount folder is left empty.
  EXPECT_TRUE(fs::is_empty(machine_.Native("C:\\QuarnyBootCD\\Mount")));
}

// Tools without a Windows PE (what a failed import used to leave) make no CD: qbcd says what is
// missing and how to get it, before anything is built.
TEST_F(QbcdTest, KitWithoutAnyWindowsPEIsRefusedNamingWhatIsMissing) {
  // Removes the Windows PE of both architectures in the sample kit.
  for (const char* arch : {"x86", "amd64"})
    fs::remove(machine_.Native(std::string("C:\\Program Files\\Windows AIK\\Tools\\PETools\\") + arch + "\\winpe.wim"));
  const CommandResult run = Qbcd("");
  EXPECT_EQ(run.ExitCode, 2) << run.Output;
  // Each line of the message starts with "qbcd: ". The message names both missing winpe.wim paths
  // before telling how to get a kit.
  EXPECT_NE(run.Output.find("qbcd: The AIK installation does not seem to be complete.\nqbcd: The kit has no Windows "
                            "PE: neither C:\\Program Files\\Windows AIK\\Tools\\PETools\\x86\\winpe.wim nor "
                            "C:\\Program Files\\Windows AIK\\Tools\\PETools\\amd64\\winpe.wim was found.\n"
                            "qbcd: On this system, run 'qbcd-machine kit' for the sample kit, or 'qbcd-machine kit "
                            "--from PATH'"),
            std::string::npos)
      << run.Output;
  // "Started creating CD..." opens a build, so its absence shows the refusal came first.
  EXPECT_EQ(run.Output.find("Started creating CD..."), std::string::npos) << run.Output;
}

// A folder of Windows installation media given as the kit: qbcd says what it is and how it becomes one.
TEST_F(QbcdTest, InstallationMediaGivenAsTheKitGetAHint) {
  // bootmgr and sources\boot.wim in one folder are what qbcd takes for installation media.
  machine_.Machine.WriteFile("C:\\Medium\\bootmgr", "boot manager");
  machine_.Machine.WriteFile("C:\\Medium\\sources\\boot.wim", "image");
  // The single quotes keep the shell from acting on the backslashes.
  const CommandResult run = Qbcd("--kit 'C:\\Medium\\'");
  EXPECT_EQ(run.ExitCode, 2) << run.Output;
  // The hint names the medium by its native path, since the qbcd-machine command line takes native
  // paths.
  EXPECT_NE(
      run.Output.find("\nqbcd: This folder holds Windows installation media (sources\\boot.wim and bootmgr), not a "
                      "deployment kit.\nqbcd: On this system, run 'qbcd-machine kit --from " +
                      machine_.Native("C:\\Medium") + "' to make its Windows PE the kit.\n"),
      std::string::npos)
      << run.Output;
}

// Each kind of kit names its own place for the Windows PE it lacks.
TEST_F(QbcdTest, ArchitectureTheCurrentKitLacksIsRefusedWithItsOwnPath) {
  // Makes a second kit, of the current kind, in C:\Kits\10, with an x86 Windows PE only.
  const CommandResult kit =
      RunCommand(Quoted(BinDir() + "/qbcd-machine") + " kit --kind current --arch x86 'C:\\Kits\\10'");
  ASSERT_EQ(kit.ExitCode, 0) << kit.Output;
  const CommandResult run = Qbcd("--kit 'C:\\Kits\\10\\' --arch amd64");
  EXPECT_EQ(run.ExitCode, 2) << run.Output;
  // This kind keeps its Windows PE under Assessment and Deployment Kit\Windows Preinstallation
  // Environment\<arch>\en-us, where the older kit uses PETools\<arch>.
  EXPECT_NE(run.Output.find("qbcd: the kit has no amd64 Windows PE (C:\\Kits\\10\\Assessment and Deployment Kit\\"
                            "Windows Preinstallation Environment\\amd64\\en-us\\winpe.wim); it has: x86"),
            std::string::npos)
      << run.Output;
}

// name labels the case. Arguments follow qbcd on the command line. Message must appear on standard
// error and must not appear on standard output.
struct RefusalCase {
  const char* name;
  const char* Arguments;
  const char* Message;
};

class QbcdRefusalTest : public QbcdTest, public ::testing::WithParamInterface<RefusalCase> {};

// The refusal goes to standard error, so that a script capturing the log does not take it for one.
TEST_P(QbcdRefusalTest, RefusesWithAMessageOnStandardErrorAndBuildsNothing) {
  // Arguments reach the shell as written, so any quoting inside them is done by the shell.
  const CommandResult run = RunCommandApart(Quoted(creator_ + "/qbcd") + " " + GetParam().Arguments);
  EXPECT_EQ(run.ExitCode, 2) << run.Output << run.Errors;
  EXPECT_NE(run.Errors.find(GetParam().Message), std::string::npos) << run.Errors;
  // The message must not also reach standard output, where the log goes.
  EXPECT_EQ(run.Output.find(GetParam().Message), std::string::npos) << run.Output;
  // Neither the staging folder nor the ISO exists, so the refusal came before any work.
  EXPECT_FALSE(fs::exists(machine_.Native("C:\\QuarnyBootCD\\Apps")));
  EXPECT_FALSE(fs::exists(Iso()));
  const std::string work = machine_.Native("C:\\QuarnyBootCD");
  // The working folder may not exist at all. When it does, it must hold no log-* file.
  if (fs::exists(work)) {
    for (const auto& entry : fs::directory_iterator(work))
      EXPECT_NE(entry.path().filename().string().rfind("log-", 0), 0u) << "an empty log was left: " << entry.path();
  }
}

// Several options are refused in both their "--name value" and "--name=value" forms. "--apps
// STAVEMILL" draws the availability message, not the unknown-name one, so names are matched
// regardless of case. /dev/null is refused as no disk, and /proc as a folder that cannot be
// written.
INSTANTIATE_TEST_SUITE_P(
    Refusals, QbcdRefusalTest,
    ::testing::Values(
        RefusalCase{"UnknownApplication", "--apps QuarnyQt,nosuch", "no plugin names the application \"nosuch\""},
        RefusalCase{"UnavailableApplication", "--apps STAVEMILL",
                    "the application \"STAVEMILL\" is not available on this machine"},
        RefusalCase{"ArchitectureTheKitLacks", "--arch arm64",
                    "qbcd: the kit has no arm64 Windows PE; it has: x86, amd64"},
        RefusalCase{"ArchitectureAfterEquals", "--arch=arm64", "qbcd: the kit has no arm64 Windows PE"},
        RefusalCase{"BootFilesOfNoCertificate", "--boot-files 2020",
                    "qbcd: --boot-files takes 2011 or 2023, not '2020'"},
        RefusalCase{"BootFilesWithoutValue", "--boot-files", "qbcd: --boot-files needs 2011 or 2023"},
        RefusalCase{"BootFiles2023ForAnX86Cd", "--arch x86 --boot-files 2023",
                    "qbcd: --boot-files 2023 is for an amd64 CD: an x86 CD boots through BIOS only and has no UEFI "
                    "boot files (--arch amd64 builds one)"},
        RefusalCase{"BootFiles2023ForTheDefaultX86Cd", "--boot-files=2023",
                    "qbcd: --boot-files 2023 is for an amd64 CD"},
        RefusalCase{"ApplicationsAfterEquals", "--apps=nosuch", "no plugin names the application \"nosuch\""},
        RefusalCase{
            "NoKit", "--kit 'C:\\Nowhere\\'",
            "qbcd: There is no AIK installation in the specified folder. Download the AIK from "
            "https://www.microsoft.com/en-us/download/details.aspx?id=5753. \nqbcd: Attention: The AIK is about "
            "1 GB in size"},
        RefusalCase{"NoKitAfterEquals", "--kit='C:\\Nowhere\\'",
                    "There is no AIK installation in the specified folder."},
        RefusalCase{"UnknownOption", "--fast", "qbcd: unknown option '--fast'; try 'qbcd --help'"},
        RefusalCase{"KitWithoutValue", "--kit", "qbcd: --kit needs the kit's folder"},
        RefusalCase{"ArchWithEmptyValue", "--arch=", "qbcd: --arch needs x86 or amd64"},
        // The forgotten value must not swallow the next option.
        RefusalCase{"AppsFollowedByAnOption", "--apps --arch x86", "qbcd: --apps needs application names"},
        RefusalCase{"OutputWithoutValue", "--output", "qbcd: --output needs a file or - (standard output)"},
        RefusalCase{"CheckPluginWithoutValue", "--check-plugin", "qbcd: --check-plugin needs a plugin file"},
        RefusalCase{"SwitchWithValue", "--list=yes", "qbcd: --list takes no value"},
        RefusalCase{"OutputIntoAMissingFolder", "--output /nonexistent-qbcd-folder/cd.iso",
                    "qbcd: the folder of --output /nonexistent-qbcd-folder/cd.iso does not exist"},
        RefusalCase{"OutputIsAFolder", "--output /", "qbcd: --output / is a folder"},
        RefusalCase{"OutputFolderCannotBeWritten", "--output /proc/cd.iso",
                    "qbcd: --output /proc/cd.iso cannot be written in its folder: "},
        RefusalCase{"OutputWithList", "--list --output cd.iso",
                    "qbcd: --output goes with a build, not with --list, --placeholders or --check-plugin"},
        RefusalCase{"UsbImageWithoutValue", "--usb-image", "qbcd: --usb-image needs a file or - (standard output)"},
        RefusalCase{"UsbImageIsAFolder", "--usb-image /", "qbcd: --usb-image / is a folder"},
        RefusalCase{"UsbImageIntoAMissingFolder", "--usb-image /nonexistent-qbcd-folder/stick.img",
                    "qbcd: the folder of --usb-image /nonexistent-qbcd-folder/stick.img does not exist"},
        RefusalCase{"UsbImageWithPlaceholders", "--placeholders --usb-image stick.img",
                    "qbcd: --usb-image goes with a build, not with --list, --placeholders or --check-plugin"},
        RefusalCase{"BothOutputsToStandardOutput", "--output - --usb-image -",
                    "qbcd: --output - and --usb-image - cannot both write to standard output"},
        RefusalCase{"UsbDeviceWithoutValue", "--usb-device", "qbcd: --usb-device needs a whole disk, such as /dev/sdb"},
        RefusalCase{"UsbDeviceIsNoDisk", "--usb-device /dev/null",
                    "qbcd: /dev/null is no disk; give a USB stick's whole disk, such as /dev/sdb"},
        RefusalCase{"UsbDeviceMissing", "--usb-device /dev/nonexistent-qbcd-disk",
                    "qbcd: there is no device /dev/nonexistent-qbcd-disk"},
        RefusalCase{"UsbDeviceWithList", "--list --usb-device /dev/sdb",
                    "qbcd: --usb-device goes with a build, not with --list, --placeholders or --check-plugin"},
        RefusalCase{"YesWithoutUsbDevice", "--yes",
                    "qbcd: --yes answers the question of --usb-device, which is not given"}),
    qbcd_test::CaseName());

// ---- The ISO file copied where the user wants it ----

TEST_F(QbcdTest, OutputCopiesTheFinishedIsoToANativeFileAndKeepsItsWindowsPath) {
  // The copy's name holds a space, so it must be quoted.
  const std::string copy = machine_.Machine.Folder() + "/copy of cd.iso";
  // Both options use the "=" form here.
  const CommandResult run = Qbcd("--apps=quarnyqt --output=" + Quoted(copy));
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  ASSERT_TRUE(fs::exists(Iso()));
  // The ISO stays in the working folder, and its copy has the same bytes.
  EXPECT_EQ(ReadNativeFile(copy), ReadNativeFile(Iso()));
  EXPECT_NE(run.Output.find("The ISO file was copied to " + copy + ".\n"), std::string::npos) << run.Output;
  // No file whose name holds ".qbcd-" is left in the folder the copy went to.
  for (const auto& entry : fs::directory_iterator(machine_.Machine.Folder()))
    EXPECT_EQ(entry.path().filename().string().find(".qbcd-"), std::string::npos) << "left behind: " << entry.path();
}

// A target that is the ISO file under another name would be emptied by the copy before a byte was
// read; one whose folder does not exist would fail after the whole build. Both are refused first.
TEST_F(QbcdTest, OutputThatCannotTakeTheCopyIsRefusedBeforeTheBuild) {
  // A first build makes the ISO that the targets below point at.
  ASSERT_EQ(Qbcd("--apps quarnyqt").ExitCode, 0);
  // Kept to show that none of the refused runs touched the ISO.
  const std::string built = ReadNativeFile(Iso());
  const std::string folder = machine_.Machine.Folder();
  const fs::path iso(Iso());
  // A symbolic link, a hard link, and a symbolic link into a missing folder. The first two reach
  // the ISO under another name.
  fs::create_symlink(Iso(), folder + "/link.iso");
  fs::create_hard_link(Iso(), folder + "/hard.iso");
  fs::create_symlink("/nonexistent-qbcd-folder/cd.iso", folder + "/dangling.iso");
  const std::string isItself = " is the ISO file the build writes; give another file";
  const struct {
    const char* name;
    std::string Target;
    std::string Message;
  } cases[] = {
      {"SamePath", Iso(), isItself},
      {"ThroughDots", (iso.parent_path() / ".." / iso.parent_path().filename() / iso.filename()).string(), isItself},
      {"Link", folder + "/link.iso", isItself},
      {"HardLink", folder + "/hard.iso", isItself},
  };
  // Each target is refused with 2, and the message names the target as it was given.
  for (const auto& target : cases) {
    const CommandResult run = Qbcd("--apps quarnyqt --output " + Quoted(target.Target));
    EXPECT_EQ(run.ExitCode, 2) << target.name << "\n" << run.Output;
    EXPECT_NE(run.Output.find("qbcd: --output " + target.Target + target.Message), std::string::npos)
        << target.name << "\n"
        << run.Output;
    // The ISO holds the same bytes as before the refused run.
    EXPECT_EQ(ReadNativeFile(Iso()), built) << target.name;
  }
  // The dangling link resolves into a folder that does not exist, so it draws the missing-folder
  // message instead.
  const CommandResult dangling = Qbcd("--apps quarnyqt --output " + Quoted(folder + "/dangling.iso"));
  EXPECT_EQ(dangling.ExitCode, 2) << dangling.Output;
  EXPECT_NE(dangling.Output.find("qbcd: the folder of --output " + folder + "/dangling.iso does not exist"),
            std::string::npos)
      << dangling.Output;
  EXPECT_EQ(dangling.Output.find("Started creating CD..."), std::string::npos) << "refused before the build";
  // The refusal did not create the link's missing folder.
  EXPECT_FALSE(fs::exists("/nonexistent-qbcd-folder"));
}

// ---- The USB stick image ----

// Builds with the image maker beside qbcd, where the creator looks for it.
class QbcdUsbImageTest : public QbcdTest {
 protected:
  // GTEST_SKIP and fatal assertions in the base SetUp end only that function, so this one checks
  // for them before going on.
  void SetUp() override {
    QbcdTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The tools for making the image are looked for at fixed paths.
    for (const char* program : {"/usr/sbin/sfdisk", "/usr/sbin/mkfs.fat", "/usr/bin/mcopy", "/usr/bin/syslinux"})
      if (!fs::exists(program)) GTEST_SKIP() << program << " is missing (scripts/install-deps.sh installs it)";
    // The image maker is copied beside qbcd. UsbImageWithoutItsMakerFailsNamingWhereItBelongs
    // shows the build failing when it is not there.
    fs::copy_file(BinDir() + "/qbcd-usbimage", creator_ + "/qbcd-usbimage");
  }
  // The image the build keeps beside the ISO in the working folder.
  std::string Image() const { return machine_.Native("C:\\QuarnyBootCD\\QuarnyBootCD.img"); }
  // A file of the image's partition, read with mtools.
  std::string FileOnStick(const std::string& path) {
    const std::string copy = machine_.Native("C:\\Check\\from-stick");
    fs::create_directories(fs::path(copy).parent_path());
    // "@@1M" tells mtools the FAT partition starts 1 MiB into the image file. MTOOLS_SKIP_CHECK=1
    // skips mtools' consistency checks of the disk, and -n overwrites the previous from-stick copy
    // without asking.
    const CommandResult run =
        RunCommand("MTOOLS_SKIP_CHECK=1 mcopy -n -i " + Quoted(Image() + "@@1M") + " ::" + path + " " + Quoted(copy));
    // A failed copy counts as a test failure, not a fatal one.
    EXPECT_EQ(run.ExitCode, 0) << path << "\n" << run.Output;
    return ReadNativeFile(copy);
  }
};

// The build's image is kept beside the ISO file, and copied where --usb-image says.
TEST_F(QbcdUsbImageTest, IsMadeBesideTheIsoAndCopiedToItsTarget) {
  // The copy's name holds a space.
  const std::string copy = machine_.Machine.Folder() + "/stick copy.img";
  const CommandResult run = Qbcd("--apps quarnyqt --usb-image " + Quoted(copy));
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("Creating USB stick image file...\n"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("The USB stick image was copied to " + copy + ".\n"), std::string::npos) << run.Output;
  ASSERT_TRUE(fs::exists(Image()));
  // Compared without printing, since the images are large.
  EXPECT_TRUE(ReadNativeFile(copy) == ReadNativeFile(Image())) << "the copy differs from the build's image";
  EXPECT_TRUE(fs::exists(Iso()));
  // The partition holds the Windows PE image under /sources.
  EXPECT_FALSE(FileOnStick("/sources/boot.wim").empty());
}

// The stick's UEFI boot manager is the one of the CD's UEFI boot files: the one in the kit's UEFI
// boot image, or with the boot files for 2023 the one the image carries. Each gets bytes of its own
// here, unlike in the sample kit, so that neither can pass for the other or for the CD's boot image.
TEST_F(QbcdUsbImageTest, UefiBootManagerIsTheOneOfTheChosenBootFiles) {
  // An amd64 build needs the amd64 menu program.
  machine_.Machine.WriteFile("C:\\Creator\\amd64\\Applications.exe", "MZ menu x64");
  const std::string kit = machine_.Native("C:\\Program Files\\Windows AIK\\Tools\\PETools\\amd64");
  const std::string check = machine_.Native("C:\\Check");
  machine_.Machine.WriteFile("C:\\Check\\2011.efi", "MZ boot manager for 2011");
  machine_.Machine.WriteFile("C:\\Check\\2023.efi", "MZ boot manager for 2023");
  // mkfs.fat -C creates a new file and refuses an existing one, so the kit's efisys.bin is removed
  // first.
  fs::remove(kit + "/boot/efisys.bin");
  // Makes a 1440 KiB FAT image holding EFI/BOOT/BOOTX64.EFI with the 2011 bytes, as the kit's UEFI
  // boot image. Then adds the 2023 bytes to the kit's winpe.wim as
  // /Windows/Boot/EFI_EX/bootmgfw_EX.efi.
  ASSERT_EQ(RunCommand("/usr/sbin/mkfs.fat -C " + Quoted(kit + "/boot/efisys.bin") + " 1440 && mmd -i " +
                       Quoted(kit + "/boot/efisys.bin") + " ::/EFI ::/EFI/BOOT && mcopy -i " +
                       Quoted(kit + "/boot/efisys.bin") + " " + Quoted(check + "/2011.efi") +
                       " ::/EFI/BOOT/BOOTX64.EFI && wimlib-imagex update " + Quoted(kit + "/winpe.wim") +
                       " 1 --command=" + Quoted("add " + check + "/2023.efi /Windows/Boot/EFI_EX/bootmgfw_EX.efi"))
                .ExitCode,
            0);
  const struct {
    const char* BootFiles;
    const char* BootManager;
  } cases[] = {{"2011", "MZ boot manager for 2011"}, {"2023", "MZ boot manager for 2023"}};
  // Each build overwrites the previous stick image, and FileOnStick reads the latest one.
  for (const auto& bootFiles : cases) {
    const CommandResult run = Qbcd(std::string("--arch amd64 --boot-files ") + bootFiles.BootFiles + " --usb-image " +
                                   Quoted(machine_.Machine.Folder() + "/stick.img"));
    ASSERT_EQ(run.ExitCode, 0) << bootFiles.BootFiles << "\n" << run.Output;
    // Compared, not printed: a wrong one is a whole program.
    EXPECT_TRUE(FileOnStick("/EFI/BOOT/BOOTX64.EFI") == bootFiles.BootManager)
        << "not the boot manager of the boot files for " << bootFiles.BootFiles;
  }
}

// An x86 stick boots through BIOS only, as its CD does: syslinux starts its bootmgr.
TEST_F(QbcdUsbImageTest, X86StickHasBootmgrAndNoUefiBootManager) {
  ASSERT_EQ(Qbcd("--arch x86 --usb-image " + Quoted(machine_.Machine.Folder() + "/x86.img")).ExitCode, 0);
  // The stick's bootmgr is the kit's x86 bootmgr, byte for byte.
  EXPECT_EQ(FileOnStick("/bootmgr"),
            ReadNativeFile(machine_.Native("C:\\Program Files\\Windows AIK\\Tools\\PETools\\x86\\bootmgr")));
  // syslinux starts bootmgr through the ntldr= entry of its configuration.
  EXPECT_NE(FileOnStick("/syslinux/syslinux.cfg").find("ntldr=/bootmgr"), std::string::npos);
  // mdir -b exits with a non-zero code when the path is missing, which is what an x86 stick
  // without BOOTX64.EFI gives.
  const CommandResult efi =
      RunCommand("MTOOLS_SKIP_CHECK=1 mdir -b -i " + Quoted(Image() + "@@1M") + " ::/EFI/BOOT/BOOTX64.EFI");
  EXPECT_NE(efi.ExitCode, 0) << efi.Output;
}

// --boot-test boots the stick as well as the CD: a stick whose BIOS boot is broken fails it. Its
// bootmgr is the sample's boot program, which syslinux's chain.c32 starts.
TEST_F(QbcdUsbImageTest, BootTestBootsTheStickAfterTheCd) {
  // qemu is needed in addition to the fixture's tools.
  if (!ToolAvailable("qemu-system-x86_64"))
    GTEST_SKIP() << "qemu-system-x86_64 is not installed (package qemu-system-x86)";
  const std::string stick = Quoted(machine_.Machine.Folder() + "/stick.img");
  const CommandResult run = Qbcd("--arch x86 --usb-image " + stick + " --boot-test --boot-timeout 120");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  // The position of the stick's boot, used below to tell the stick's report from the CD's.
  const size_t stickBoot = run.Output.find("Booting " + Image() + " with BIOS...\n");
  ASSERT_NE(stickBoot, std::string::npos) << run.Output;
  // The CD is booted before the stick.
  EXPECT_LT(run.Output.find("Booting " + Iso() + " with BIOS...\n"), stickBoot) << run.Output;
  // Searched from the stick's boot line on, so the CD's success line cannot satisfy it.
  EXPECT_NE(run.Output.find("\nBIOS: reached the sample boot code in ", stickBoot), std::string::npos) << run.Output;

  // A bootmgr that is no program leaves chain.c32 nothing to start.
  machine_.Machine.WriteFile("C:\\Program Files\\Windows AIK\\Tools\\PETools\\x86\\bootmgr", "no program");
  const CommandResult broken = Qbcd("--arch x86 --usb-image " + stick + " --boot-test --boot-timeout 30");
  EXPECT_EQ(broken.ExitCode, 1) << broken.Output;
  // The failure must appear after the stick's boot line, so it belongs to the stick.
  EXPECT_NE(broken.Output.find("BIOS: not reached", broken.Output.find("Booting " + Image())), std::string::npos)
      << broken.Output;
}

// Without its maker the build fails, saying where the maker belongs, and leaves no output behind.
TEST_F(QbcdTest, UsbImageWithoutItsMakerFailsNamingWhereItBelongs) {
  // This fixture does not copy qbcd-usbimage beside qbcd.
  const CommandResult run = Qbcd("--apps quarnyqt --usb-image " + Quoted(machine_.Machine.Folder() + "/stick.img"));
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  // WindowsPathOf gives creator_ as the Windows path that qbcd uses in its messages.
  EXPECT_NE(run.Output.find("The USB stick image maker " + platform::WindowsPathOf(creator_) +
                            "\\qbcd-usbimage could not be started; it belongs in the folder of the creator's program "
                            "(build it with the target qbcd-usbimage), so no USB stick image was made."),
            std::string::npos)
      << run.Output;
  // The ISO of the failed build is removed as well.
  EXPECT_FALSE(fs::exists(Iso())) << "the ISO file of a failed build is removed";
  EXPECT_FALSE(fs::exists(machine_.Machine.Folder() + "/stick.img"));
}

// The USB stick image the build writes cannot be the target of a copy, and the ISO file cannot be
// the USB stick image's.
TEST_F(QbcdTest, UsbImageAndIsoAreRefusedAsEachOthersTargets) {
  // The working folder is made first. A target in a missing folder would draw the missing-folder
  // refusal instead, as the dangling link above shows.
  const std::string image = machine_.Native("C:\\QuarnyBootCD\\QuarnyBootCD.img");
  fs::create_directories(fs::path(image).parent_path());
  const std::string stick = Quoted(machine_.Machine.Folder() + "/stick.img");
  const struct {
    const char* name;
    std::string Arguments;
    std::string Message;
  } cases[] = {
      {"OutputOntoTheImage", "--usb-image " + stick + " --output " + Quoted(image),
       "qbcd: --output " + image + " is the USB stick image the build writes; give another file"},
      {"ImageOntoTheIso", "--usb-image " + Quoted(Iso()),
       "qbcd: --usb-image " + Iso() + " is the ISO file the build writes; give another file"},
  };
  // Each pairing is refused with 2 before the build starts.
  for (const auto& refused : cases) {
    const CommandResult run = Qbcd("--apps quarnyqt " + refused.Arguments);
    EXPECT_EQ(run.ExitCode, 2) << refused.name << "\n" << run.Output;
    EXPECT_NE(run.Output.find(refused.Message), std::string::npos) << refused.name << "\n" << run.Output;
    EXPECT_EQ(run.Output.find("Started creating CD..."), std::string::npos) << refused.name;
  }
}

TEST_F(QbcdTest, OutputDashGivesStandardOutputTheIsoBytesAloneAndTheLogToStandardError) {
  // RunCommandApart keeps the ISO bytes on standard output apart from the log on standard error.
  const CommandResult run = RunCommandApart(Quoted(creator_ + "/qbcd") + " --apps quarnyqt --output -");
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  ASSERT_TRUE(fs::exists(Iso()));
  // Compared without printing; on a mismatch the message gives only the byte count.
  EXPECT_TRUE(run.Output == ReadNativeFile(Iso())) << "standard output holds " << run.Output.size() << " bytes";
  EXPECT_NE(run.Errors.find("Creating your Quarny boot CD has finished.\n"), std::string::npos) << run.Errors;
  // The log names standard output as the place the copy went.
  EXPECT_NE(run.Errors.find("The ISO file was copied to standard output.\n"), std::string::npos) << run.Errors;
}

// name labels the case.
struct FailedCopyCase {
  const char* name;
  // The command line's end, with the native folder of the machine for "{}".
  const char* Output;
  const char* Target;  // as the message names it
};

class QbcdFailedCopyTest : public QbcdTest, public ::testing::WithParamInterface<FailedCopyCase> {
 protected:
  // Replaces every "{}", searching again from the start after each replacement. With a machine
  // folder /m, "--output {}/cd.iso" becomes "--output /m/cd.iso".
  std::string WithMachineFolder(std::string text) const {
    for (size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}"))
      text.replace(at, 2, machine_.Machine.Folder());
    return text;
  }
};

// The build succeeded but its copy did not: the run failed, and no half copy is left.
TEST_P(QbcdFailedCopyTest, FailsWithAClearErrorAndKeepsTheIso) {
  // Skipped only when the case writes to /dev/full and this system has no /dev/full.
  if (std::string(GetParam().Output).find("/dev/full") != std::string::npos && !fs::exists("/dev/full"))
    GTEST_SKIP() << "/dev/full, a device that is always full, is missing";
  // The redirection is part of the command line, so the shell points qbcd's standard output at
  // /dev/full, where every write fails for lack of space.
  const CommandResult run =
      RunCommandApart(Quoted(creator_ + "/qbcd") + " --apps quarnyqt " + WithMachineFolder(GetParam().Output));
  EXPECT_EQ(run.ExitCode, 1) << run.Errors;
  // The message names the target as the case gives it, then the reason after ": ".
  EXPECT_NE(run.Errors.find("qbcd: could not copy the ISO file to " + WithMachineFolder(GetParam().Target) + ": "),
            std::string::npos)
      << run.Errors;
  // The message adds where the ISO stays, by its Windows path.
  EXPECT_NE(run.Errors.find("; it stays at C:\\QuarnyBootCD\\QuarnyBootCD.iso"), std::string::npos) << run.Errors;
  EXPECT_TRUE(fs::exists(Iso()));
  EXPECT_FALSE(fs::exists("/nonexistent-qbcd-folder"));
}

// The one case copies the ISO to standard output.
INSTANTIATE_TEST_SUITE_P(Targets, QbcdFailedCopyTest,
                         ::testing::Values(FailedCopyCase{"FullDevice", "--output - >/dev/full", "standard output"}),
                         qbcd_test::CaseName());

// ---- Progress in a captured log ----

// How often progress is printed is the console log's own test; here the build's output and its log
// file are compared.
TEST_F(QbcdTest, CapturedOutputHasEachStepsLastProgressValueAndOnlyLinesOfTheLogFile) {
  // Captured without a terminal, with the two streams kept apart, so progress is not redrawn with
  // carriage returns.
  const CommandResult run = RunCommandApart(Quoted(creator_ + "/qbcd"));
  ASSERT_EQ(run.ExitCode, 0) << run.Output << run.Errors;
  // The last progress value of each step reaches the captured output.
  for (const char* last : {"Extracting image: 100%\n", "Unmounting image: 100%\n", "Writing ISO image: 100%\n"})
    EXPECT_NE(run.Output.find(last), std::string::npos) << last << "\n" << run.Output;
  EXPECT_EQ(run.Output.find('\r'), std::string::npos) << "no carriage return when no terminal shows the output";
  const std::string log = LogFilesText();
  // The log holds the same last values with CRLF line ends.
  for (const char* last : {"Extracting image: 100%\r\n", "Unmounting image: 100%\r\n", "Writing ISO image: 100%\r\n"})
    EXPECT_NE(log.find(last), std::string::npos) << last << "\n" << log;
  // The run's lines; qbcd's own notes before and after it are no lines of the log.
  const size_t started = run.Output.find("Started creating CD...");
  // The length passed to substr is the distance between the two finds, so the native-path line and
  // everything after it are cut off.
  std::istringstream lines(run.Output.substr(started, run.Output.find("On this system the file is ") - started));
  for (std::string line; std::getline(lines, line);) {
    if (!IsProgress(line)) {
      // Each non-progress line must appear in the log as a whole line ending in CRLF. Progress
      // lines are left to the checks above.
      EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << line;
    }
  }
}

// The older kit's x86 CD: its log file holds the window's lines, which are the run's own lines and
// one progress line per tool, nothing else.
TEST_F(QbcdTest, LogOfAnX86BuildHoldsTheRunsLinesAndOneProgressLinePerStep) {
  const CommandResult run = Qbcd("--arch x86");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  // LinesOf splits the joined log files on CRLF.
  const std::vector<std::string> log = LinesOf(LogFilesText());
  ExpectOneProgressLinePerStep(log);
  std::vector<std::string> steps;
  for (const std::string& line : log) {
    if (IsProgress(line)) continue;
    const bool executing = line.rfind("Executing ", 0) == 0;
    // An "Executing" line is cut to the text after its last backslash, so "Executing
    // C:\Tools\x86\imagex.exe..." compares as "Executing imagex.exe...".
    steps.push_back(executing ? "Executing " + line.substr(line.find_last_of('\\') + 1) : line);
  }
  // The run's lines in order: imagex.exe runs twice, once to mount and once to unmount, and an
  // empty line comes before the closing message.
  const std::vector<std::string> expected = {"Press the Finish button to start creating the CD.",
                                             "Started creating CD...",
                                             "Copying quarnyqt...",
                                             "Application menu created.",
                                             "Copying operating system files...",
                                             "Mounting image file system...",
                                             "Executing imagex.exe...",
                                             "Loading registry hives...",
                                             "Writing registry setttings...",
                                             "Copying apps to mounted folder...",
                                             "Writing custom registry configuration...",
                                             "Unloading registry hives...",
                                             "Preparing CD image file system...",
                                             "Executing peimg.exe...",
                                             "Unmounting image file system...",
                                             "Executing imagex.exe...",
                                             "Creating ISO image file...",
                                             "Executing oscdimg.exe...",
                                             "",
                                             "Creating your Quarny boot CD has finished.",
                                             "Please use your favourite CD burning software to write the following "
                                             "file to a CD:",
                                             "C:\\QuarnyBootCD\\QuarnyBootCD.iso"};
  // The whole list must match, so a step that is added, dropped or moved fails.
  EXPECT_EQ(steps, expected);
}

// An application whose registry value outlived its folder is available, but cannot be copied: the
// CD is made without it, and the exit status says so.
TEST_F(QbcdTest, StaleApplicationIsLeftOutOfTheCdWithExitStatus3) {
  // The application is installed and then its folder removed, leaving a registry value that points
  // nowhere.
  machine_.InstallApplication("stavemill", {"Stavemill.exe"});
  fs::remove_all(machine_.Native("C:\\Program Files\\stavemill"));
  // Written with trunc over any stavemill.xml, this plugin finds stavemill through a registry
  // value.
  std::ofstream(machine_.Native("C:\\Creator\\plugins\\stavemill.xml"), std::ios::trunc)
      << "<plugin><application><name>stavemill</name></application>"
         "<files><required menuitem=\"Stavemill\">Stavemill.exe</required></files>"
         "<detectors><detector type=\"regpath\">HKLM\\SOFTWARE\\Stavemill\\InstallDir</detector></detectors>"
         "</plugin>";
  // InstallDir under HKLM\SOFTWARE\Stavemill names the removed folder.
  ASSERT_TRUE(::RegWriteString(platform::kHkeyLocalMachine, "\\SOFTWARE\\Stavemill", "InstallDir",
                               "C:\\Program Files\\stavemill\\", 32));
  const CommandResult list = Qbcd("--list");
  // --list goes by the registry value alone, so stavemill shows as Available.
  ASSERT_NE(list.Output.find("\tAvailable\tC:\\Program Files\\stavemill\\\t"), std::string::npos) << list.Output;
  const CommandResult run = Qbcd("");
  // 3: the CD was made, but without stavemill.
  EXPECT_EQ(run.ExitCode, 3) << run.Output;
  const std::string leftOut = "stavemill: its folder C:\\Program Files\\stavemill\\ does not exist.";
  EXPECT_NE(run.Output.find("Left out " + leftOut + "\n"), std::string::npos) << run.Output;
  // In the log the list of left-out applications follows the ISO path, each entry indented by two
  // spaces.
  EXPECT_NE(LogFilesText().find("C:\\QuarnyBootCD\\QuarnyBootCD.iso\r\nThese applications were left out of the "
                                "CD:\r\n  " +
                                leftOut + "\r\n"),
            std::string::npos)
      << LogFilesText();
  // The staged menu file has quarnyqt and no Stavemill entry.
  const std::string menu = ReadNativeFile(machine_.Native("C:\\QuarnyBootCD\\Apps\\Applications.ini"));
  EXPECT_EQ(menu.find("Stavemill"), std::string::npos) << menu;
  EXPECT_NE(menu.find("QuarnyQt"), std::string::npos) << menu;
  EXPECT_TRUE(IsoHoldsAReadableBootImage());
}

// A plugin's texts are Windows text, the machine's names and the console UTF-8: a detector for a
// folder with an accented name finds it, --list shows it as the terminal wants it, and --apps takes
// the name as typed there.
TEST_F(QbcdTest, NonAsciiNamesGoFromThePluginToTheCd) {
  // The plugin is declared UTF-8 and uses the accented name in its name, its display name and the
  // detector's folder under [$PROGRAMFILES].
  std::ofstream(machine_.Native("C:\\Creator\\plugins") + "/outils.xml")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plugin><application><name>caf\xC3\xA9</name>"
         "<displayname>Caf\xC3\xA9 Outils</displayname></application>"
         "<files><required menuitem=\"Outils\">outils.exe</required></files>"
         "<detectors><detector type=\"filesys\">[$PROGRAMFILES]\\Caf\xC3\xA9 Outils</detector></detectors></plugin>";
  // The folder is created natively with the UTF-8 name.
  const std::string folder = machine_.Native("C:\\Program Files") + "/Caf\xC3\xA9 Outils";
  fs::create_directories(folder);
  std::ofstream(folder + "/outils.exe") << "MZ outils";
  const CommandResult list = Qbcd("--list");
  // The plugin has no purpose, so the third column is empty.
  EXPECT_NE(list.Output.find("caf\xC3\xA9\tCaf\xC3\xA9 Outils\t\tAvailable\tC:\\Program Files\\Caf\xC3\xA9 Outils\\\t"),
            std::string::npos)
      << list.Output;
  // The plain letters are typed in capitals; the name is found regardless of their case.
  const CommandResult run = Qbcd("--apps 'CAF\xC3\xA9'");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("Copying caf\xC3\xA9...\n"), std::string::npos) << run.Output;
  // The files are staged under the application's folder name, not its plugin name.
  const std::string staged = machine_.Native("C:\\QuarnyBootCD\\Apps") + "/Caf\xC3\xA9 Outils/outils.exe";
  EXPECT_EQ(ReadNativeFile(staged), "MZ outils");
  // The menu file holds the accented letter as one byte, not as the two UTF-8 bytes the plugin
  // had.
  EXPECT_NE(
      ReadNativeFile(machine_.Native("C:\\QuarnyBootCD\\Apps\\Applications.ini")).find("Caf\xE9 Outils\\outils.exe"),
      std::string::npos)
      << "the menu file is Windows text, as the menu program on the CD reads it";
}

// Driver packages go into the image's Drivers folder, where the menu program loads them; a folder
// without any is refused before the build.
TEST_F(QbcdTest, DriverPackagesGoToTheImagesDriversFolder) {
  // One driver package, in a net subfolder.
  const std::string drivers = machine_.Machine.Folder() + "/drivers";
  fs::create_directories(drivers + "/net");
  std::ofstream(drivers + "/net/e1000.inf") << "[Version]";
  std::ofstream(drivers + "/net/e1000.sys") << "driver";
  const CommandResult run = Qbcd("--apps quarnyqt --drivers " + Quoted(drivers));
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  // Drivers are copied into the image right after the applications.
  EXPECT_NE(run.Output.find("Copying apps to mounted folder...\nCopying drivers to mounted folder...\n"),
            std::string::npos)
      << run.Output;
  const std::string out = machine_.Native("C:\\Check");
  fs::create_directories(out);
  ASSERT_EQ(RunCommand("xorriso -osirrox on -indev " + Quoted(Iso()) + " -extract /sources/boot.wim " +
                       Quoted(out + "/boot.wim"))
                .ExitCode,
            0);
  // wimlib-imagex dir prints one path per line.
  const CommandResult listing = RunCommand("wimlib-imagex dir " + Quoted(out + "/boot.wim") + " 1");
  for (const char* file : {"/Drivers/net/e1000.inf\n", "/Drivers/net/e1000.sys\n"})
    EXPECT_NE(listing.Output.find(file), std::string::npos) << file << listing.Output;

  // Without its .inf file the folder holds no driver package.
  fs::remove(drivers + "/net/e1000.inf");
  const CommandResult refused = Qbcd("--drivers " + Quoted(drivers));
  EXPECT_EQ(refused.ExitCode, 2) << refused.Output;
  EXPECT_NE(refused.Output.find("qbcd: --drivers " + drivers + " holds no driver package (no .inf file)"),
            std::string::npos)
      << refused.Output;
}

// ---- The boot test ----

// The CD just built boots in qemu to the sample boot code under both firmwares of an amd64 CD; a copy
// whose boot catalog is damaged reaches nothing, and says so with a screenshot of where it stopped.
TEST_F(QbcdTest, BootTestReachesTheSampleBootCodeAndReportsABrokenCd) {
  // The loop over one tool follows the shape of SetUp's check.
  for (const char* tool : {"qemu-system-x86_64"}) {
    if (!ToolAvailable(tool)) GTEST_SKIP() << tool << " is not installed (package qemu-system-x86)";
  }
  // A UEFI boot needs the OVMF firmware at this path.
  if (!fs::exists("/usr/share/OVMF/OVMF_CODE_4M.fd")) GTEST_SKIP() << "OVMF is not installed (package ovmf)";
  machine_.Machine.WriteFile("C:\\Creator\\amd64\\Applications.exe", "MZ menu x64");
  const CommandResult run = Qbcd("--arch amd64 --apps quarnyqt --boot-test --boot-timeout 240");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("\nBIOS: reached the sample boot code in "), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("\nUEFI: reached the sample boot code in "), std::string::npos) << run.Output;

  // A copy is damaged, so the built ISO stays as it was.
  const std::string broken = machine_.Machine.Folder() + "/broken.iso";
  fs::copy_file(Iso(), broken);
  // The boot record names the catalog's sector; a catalog of zeros has no valid entry.
  std::fstream iso(broken, std::ios::in | std::ios::out | std::ios::binary);
  char sector[4] = {};
  // Sector 17, at 2048 bytes per sector, holds the El Torito boot record volume descriptor. Its
  // bytes from 0x47 give the catalog's sector as a 32-bit little-endian number.
  iso.seekg(17 * 2048 + 0x47);
  iso.read(sector, 4);
  // Each byte is read as unsigned so that none is sign-extended, and the top byte is widened to
  // uint32_t before it is shifted up to bit 31. The bytes 13 00 00 00 (hex) give sector 19.
  const uint32_t catalog = static_cast<unsigned char>(sector[0]) | static_cast<unsigned char>(sector[1]) << 8 |
                           static_cast<unsigned char>(sector[2]) << 16 |
                           static_cast<uint32_t>(static_cast<unsigned char>(sector[3])) << 24;
  // For example, sector 19 starts at byte 38912.
  iso.seekp(static_cast<std::streamoff>(catalog) * 2048);
  // Zeroes the whole catalog sector.
  iso.write(std::string(2048, '\0').data(), 2048);
  iso.close();
  // --boot-test-only boots an existing ISO without building one; with --arch x86 only BIOS is
  // tried.
  const CommandResult test = Qbcd("--boot-test-only " + Quoted(broken) + " --arch x86 --boot-timeout 60");
  EXPECT_EQ(test.ExitCode, 1) << test.Output;
  EXPECT_NE(test.Output.find("BIOS: not reached"), std::string::npos) << test.Output;
  // The screenshot is named after the ISO with "-BIOS" added and sits beside it.
  EXPECT_TRUE(fs::exists(machine_.Machine.Folder() + "/broken-BIOS.png")) << test.Output;
}

// ---- A plugin file checked for its author ----

struct PluginCheckCase {
  // name labels the case. ExitCode is the run's expected exit code.
  const char* name;
  const char* Option;   // followed by the file's native path
  const char* Content;  // nullptr: there is no file
  int ExitCode;
  const char* Printed;  // on standard output
  const char* Error;    // on standard error
};

class QbcdPluginCheckTest : public QbcdTest, public ::testing::WithParamInterface<PluginCheckCase> {};

TEST_P(QbcdPluginCheckTest, ReportsTheFileOrWhyItCannot) {
  const std::string file = machine_.Machine.Folder() + "/checked.xml";
  // When Content is nullptr, no file is written.
  if (GetParam().Content != nullptr) std::ofstream(file) << GetParam().Content;
  // Option ends in a space or an "=", so the quoted path follows it directly.
  const CommandResult run = RunCommandApart(Quoted(creator_ + "/qbcd") + " " + GetParam().Option + Quoted(file));
  EXPECT_EQ(run.ExitCode, GetParam().ExitCode) << run.Output << run.Errors;
  // find of "" answers 0, so an empty Printed or Error is always found, and such a case checks
  // only the other stream.
  EXPECT_NE(run.Output.find(GetParam().Printed), std::string::npos) << run.Output;
  EXPECT_NE(run.Errors.find(GetParam().Error), std::string::npos) << run.Errors;
  // Checking a plugin stages nothing.
  EXPECT_FALSE(fs::exists(machine_.Native("C:\\QuarnyBootCD\\Apps")));
}

INSTANTIATE_TEST_SUITE_P(
    Files, QbcdPluginCheckTest,
    ::testing::Values(
        PluginCheckCase{"Available", "--check-plugin ",
                        "<plugin><application><name>quarnyqt</name></application>"
                        "<files><required menuitem=\"Quarny Qt\">QuarnyQt.exe</required></files>"
                        "<detectors><detector type=\"filesys\">[$PROGRAMFILES]\\quarnyqt</detector></detectors>"
                        "</plugin>",
                        0,
                        "available: yes, from C:\\Program Files\\quarnyqt\\\n"
                        "menu buttons on the CD\n"
                        "  quarnyqt\\QuarnyQt.exe: Quarny Qt\n",
                        ""},
        PluginCheckCase{"RejectedWithItsLine", "--check-plugin=",
                        "<plugin>\n<application>\n<name a=\"1\" a=\"2\">x</name>\n</application>\n</plugin>", 1, "",
                        "checked.xml at line 3: "},
        PluginCheckCase{"NotUtf8", "--check-plugin ",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin>\n<application>\n<name>caf\xff</name>\n"
                        "</application>\n</plugin>",
                        1, "", "checked.xml at line 4: "},
        PluginCheckCase{"Missing", "--check-plugin ", nullptr, 2, "", "qbcd: there is no plugin file "}),
    qbcd_test::CaseName());

}  // namespace
}  // namespace qbcd_test
