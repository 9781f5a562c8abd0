// The ISO stand-in: an ISO of a folder with no-emulation BIOS and UEFI boot images, read back with
// xorriso.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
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

// The boot images of an El Torito catalog, one row of report fields per entry.
using CatalogRows = std::vector<std::vector<std::string>>;

// Each test gets its own TempMachine. SetUp writes the source tree that the ISO is built from, and
// iso_ is the native path of C:\Work\QuarnyBootCD.iso, the output file that every command line
// here names.
class OscdImgTest : public ::testing::Test {
 protected:
  // The tree has three files in two subfolders, one with spaces and a name longer than 8.3. The
  // extraction tests compare the ISO against this tree through ListTree, so a file added here is
  // expected in the ISO too.
  void SetUp() override {
    machine_.WriteFile("C:\\Work\\ISO\\bootmgr", "boot manager");
    machine_.WriteFile("C:\\Work\\ISO\\sources\\boot.wim", "image");
    machine_.WriteFile("C:\\Work\\ISO\\Apps\\A program with a long name.exe", "program");
  }

  // Arguments are passed in Windows form as written, with C:\Work as the working folder of the
  // program run.
  kit_test::RunResult OscdImg(const std::string& arguments) {
    return RunStandIn("qbcd-oscdimg", arguments, "C:\\Work");
  }

  // The lines of the ISO's El Torito report that describe its boot images, one per catalog entry.
  std::vector<std::string> BootImageLines() {
    // xorriso reads the built ISO back. Its plain El Torito report gives one "El Torito boot img"
    // line per catalog entry, and only those lines are kept.
    auto report = RunShell("xorriso -indev " + ShellQuoted(iso_) + " -report_el_torito plain");
    std::vector<std::string> lines;
    for (const auto& line : report.Lines)
      if (line.starts_with("El Torito boot img")) lines.push_back(line);
    // An ISO with no catalog entry fails the test here with the whole report. An empty list is
    // still returned, so the caller's comparison fails too.
    if (lines.empty()) ADD_FAILURE() << report.Text();
    return lines;
  }

  // Each boot image of the catalog without its block address: number, platform, bootable,
  // emulation, load segment, header partition type, load sectors.
  CatalogRows BootCatalog() {
    CatalogRows catalog;
    for (const auto& line : BootImageLines()) {
      // Fields after the first colon are split on whitespace. For example, "El Torito boot img :
      // 1  BIOS  y   none  0x0000  0x00      4   37" gives eight fields, ending with 4 and 37.
      std::istringstream fields(line.substr(line.find(':') + 1));
      std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
      // The last field is the block address, which moves with the tree's layout. Dropping it (37
      // in the example) leaves rows that can be compared exactly.
      if (!values.empty()) values.pop_back();
      catalog.push_back(values);
    }
    return catalog;
  }

  // A BIOS boot sector of 4 sectors and a UEFI boot image the size of a 1.44 MB floppy (2880
  // sectors); xorriso does not look inside either, so a pattern shows where each one lands.
  void WriteBootFiles(const std::string& folder = "C:\\Work\\") {
    // 2048 bytes is 4 sectors of 512 bytes, so the catalog row for this file reports 4 load
    // sectors.
    machine_.WriteFile(folder + "etfsboot.com", std::string(2048, '\x90'));
    std::string uefi;
    while (uefi.size() < 1474560) uefi += "UEFI";
    machine_.WriteFile(folder + "efisys.bin", uefi);
  }

  // machine_ is declared before iso_ because members are initialized in declaration order, and
  // iso_'s initializer calls machine_.Native.
  qbcd_test::TempMachine machine_;
  std::string iso_ = machine_.Native("C:\\Work\\QuarnyBootCD.iso");
};

// A single BIOS boot sector file given with -b, then the source folder and the ISO file. The same
// line serves the default, reproducible and ended-run tests.
const char* const kCommandLine = "-n -bC:\\Work\\etfsboot.com C:\\Work\\ISO C:\\Work\\QuarnyBootCD.iso";

// A reproducible ISO: its bytes depend on the tree's content and SOURCE_DATE_EPOCH alone, not on
// when the tree's files were written nor in which order (which decides their inode numbers).
class OscdImgReproducible : public OscdImgTest {
 protected:
  // The base SetUp writes the tree first. The fixed epoch is then set in the test process, with
  // overwrite, so every program started from the test inherits it.
  void SetUp() override {
    OscdImgTest::SetUp();
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  }
  // Unsetting it keeps the fixed epoch from reaching tests of other fixtures that run later in the
  // same process.
  void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }

  // The ISO of a tree of several files written in the order given, the boot files written after
  // them or before.
  std::string IsoOfTreeWrittenInOrder(const std::vector<std::string>& names, bool bootFilesLast) {
    // Both boot files and the Apps folder are removed, so each call writes them afresh with new
    // times and new inode order.
    fs::remove_all(machine_.Native("C:\\Work\\ISO\\Apps"));
    for (const char* file : {"etfsboot.com", "efisys.bin"}) fs::remove(machine_.Native("C:\\Work\\") + file);
    // bootFilesLast decides whether the boot files are written before or after the Apps files,
    // which changes the order their inodes are taken in.
    if (!bootFilesLast) WriteBootFiles();
    for (const std::string& name : names)
      machine_.WriteFile("C:\\Work\\ISO\\Apps\\" + name, std::string(5000, name[0]));
    if (bootFilesLast) WriteBootFiles();
    const auto run = OscdImg(kCommandLine);
    EXPECT_EQ(run.ExitCode, 0) << run.Text();
    // The whole ISO is returned as bytes so that two builds can be compared exactly.
    return ReadNativeFile(iso_);
  }
};

// The second tree is written in reverse order, with the boot files last, and only after a
// one-second pause. Times at one-second resolution therefore differ, and equal bytes show that the
// file times come from SOURCE_DATE_EPOCH.
TEST_F(OscdImgReproducible, TheSameTreeWrittenLaterInAnotherOrderGivesTheSameBytes) {
  const std::string first = IsoOfTreeWrittenInOrder({"a.exe", "b.exe", "c.exe", "d.exe", "e.exe"}, false);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::string second = IsoOfTreeWrittenInOrder({"e.exe", "d.exe", "c.exe", "b.exe", "a.exe"}, true);
  EXPECT_TRUE(first == second) << "the two ISO files differ";
  // The date expected in the listing comes from the fixed epoch, not from when a.exe was written.
  const auto listing = RunShell("xorriso -indev " + ShellQuoted(iso_) + " -lsdl /Apps/a.exe");
  EXPECT_NE(listing.Text().find("Nov 14  2023"), std::string::npos) << listing.Text();
  // No entry starting "oscdimg-" may remain in C:\Work after two successful builds.
  for (const auto& entry : fs::directory_iterator(machine_.Native("C:\\Work")))
    EXPECT_FALSE(entry.path().filename().string().starts_with("oscdimg-")) << "left behind: " << entry.path();
}

// Load sectors are the boot file's size in 512-byte sectors, rounded up: 2048 gives 4, 2049 gives
// 5, 512 gives 1, and 100 gives 1.
TEST_F(OscdImgTest, BootImageLoadsTheWholeBootFileWithoutEmulation) {
  struct Case {
    size_t BootBytes;
    const char* LoadSectors;
  };
  for (const Case& c : {Case{2048, "4"}, Case{2049, "5"}, Case{512, "1"}, Case{100, "1"}}) {
    // Each case overwrites the same boot file and rebuilds the ISO, so the catalog read back is
    // always from the latest run.
    machine_.WriteFile("C:\\Work\\etfsboot.com", std::string(c.BootBytes, '\x90'));
    auto run = OscdImg(kCommandLine);
    ASSERT_EQ(run.ExitCode, 0) << run.Text();
    EXPECT_TRUE(run.HasProgressLine()) << run.Text();
    EXPECT_EQ(BootCatalog(),
              (std::vector<std::vector<std::string>>{{"1", "BIOS", "y", "none", "0x0000", "0x00", c.LoadSectors}}))
        << c.BootBytes << " bytes";
  }
}

TEST_F(OscdImgTest, IsoHoldsTheSourceTreeWithLongNamesAndHidesTheBootFile) {
  machine_.WriteFile("C:\\Work\\etfsboot.com", std::string(2048, '\x90'));
  // An older file at the ISO's path must be replaced by a successful run. Afterwards, no .partial
  // file may remain beside it.
  machine_.WriteFile("C:\\Work\\QuarnyBootCD.iso", "an older ISO");
  ASSERT_EQ(OscdImg(kCommandLine).ExitCode, 0);
  EXPECT_FALSE(fs::exists(iso_ + ".partial")) << "the written file took the ISO's name";

  const std::string extracted = machine_.Native("C:\\Extracted");
  auto extract = RunShell("xorriso -osirrox on -indev " + ShellQuoted(iso_) + " -extract / " + ShellQuoted(extracted));
  ASSERT_EQ(extract.ExitCode, 0) << extract.Text();
  // The extracted tree must equal the source tree. This means neither the boot file nor anything
  // added for booting shows up as an entry.
  EXPECT_EQ(ListTree(extracted), ListTree(machine_.Native("C:\\Work\\ISO")));
  EXPECT_EQ(ReadNativeFile(extracted + "/Apps/A program with a long name.exe"), "program");
  EXPECT_EQ(ReadNativeFile(extracted + "/sources/boot.wim"), "image");
}

// What the catalog's entry points at: the bytes at its block address.
std::string IsoBytesAt(const std::string& iso, const std::string& bootImageLine, size_t size) {
  // The block address is the last space-separated field of the report line. It is multiplied by
  // 2048 because ISO 9660 blocks are 2048 bytes; for example, block 37 starts at byte 75776.
  const std::string block = bootImageLine.substr(bootImageLine.find_last_of(' ') + 1);
  std::ifstream in(iso, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(std::stoul(block) * 2048));
  std::string bytes(size, '\0');
  // A read cut short leaves the rest as zero bytes, so a file reaching past the end of the ISO
  // shows as a mismatch.
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  return bytes;
}

// The boot folder's name has a space. The whole -bootdata option is quoted, so it reaches the
// program as a single argument.
TEST_F(OscdImgTest, BiosAndUefiEntriesPointAtTheirWholeHiddenBootFiles) {
  WriteBootFiles("C:\\Work\\Boot files\\");
  auto run = OscdImg(
      "-n \"-bootdata:2#p0,e,bC:\\Work\\Boot files\\etfsboot.com#pEF,e,bC:\\Work\\Boot files\\efisys.bin\" "
      "C:\\Work\\ISO C:\\Work\\QuarnyBootCD.iso");
  ASSERT_EQ(run.ExitCode, 0) << run.Text();
  EXPECT_TRUE(run.HasProgressLine()) << run.Text();

  const std::vector<std::string> lines = BootImageLines();
  ASSERT_EQ(lines.size(), 2u);
  // The expected rows are BIOS with 4 load sectors and UEFI with 2880. \d+ accepts any block
  // address.
  EXPECT_TRUE(
      std::regex_match(lines[0], std::regex("El Torito boot img :   1  BIOS  y   none  0x0000  0x00      4 +\\d+")))
      << lines[0];
  EXPECT_TRUE(
      std::regex_match(lines[1], std::regex("El Torito boot img :   2  UEFI  y   none  0x0000  0x00   2880 +\\d+")))
      << lines[1];
  // Each entry must point at its whole file: all 2048 BIOS bytes and all 1474560 UEFI bytes.
  EXPECT_EQ(IsoBytesAt(iso_, lines[0], 2048), ReadNativeFile(machine_.Native("C:\\Work\\Boot files\\etfsboot.com")));
  EXPECT_EQ(IsoBytesAt(iso_, lines[1], 1474560), ReadNativeFile(machine_.Native("C:\\Work\\Boot files\\efisys.bin")));

  const std::string extracted = machine_.Native("C:\\Extracted");
  auto extract = RunShell("xorriso -osirrox on -indev " + ShellQuoted(iso_) + " -extract / " + ShellQuoted(extracted));
  ASSERT_EQ(extract.ExitCode, 0) << extract.Text();
  EXPECT_EQ(ListTree(extracted), ListTree(machine_.Native("C:\\Work\\ISO"))) << "both boot files are hidden";
}

// Builds a row in BootCatalog's form. Only the entry number, platform and load sectors vary; the
// other four fields are the same for every entry here.
std::vector<std::string> CatalogRow(const char* number, const char* platform, const char* loadSectors) {
  return {number, platform, "y", "none", "0x0000", "0x00", loadSectors};
}

// Catalog holds the rows BootCatalog must return for BootOption, in catalog order.
struct BootDataForm {
  const char* name;
  const char* BootOption;
  CatalogRows Catalog;
};

class OscdImgBootData : public OscdImgTest, public ::testing::WithParamInterface<BootDataForm> {};

TEST_P(OscdImgBootData, CatalogListsTheEntriesInTheOrderGiven) {
  WriteBootFiles();
  // 1000 bytes rounds up to 2 sectors of 512, which is the load count that the
  // UefiImageLoadsToItsLastSector case expects.
  machine_.WriteFile("C:\\Work\\small.efi", std::string(1000, 'U'));
  auto run = OscdImg(std::string("-n ") + GetParam().BootOption + " C:\\Work\\ISO C:\\Work\\QuarnyBootCD.iso");
  ASSERT_EQ(run.ExitCode, 0) << run.Text();
  EXPECT_EQ(BootCatalog(), GetParam().Catalog);
}

// OptionsInAnyOrderAndCase shows that the p, e and b letters may come in any order and case. P00
// is read as platform 0 and pef as EF.
INSTANTIATE_TEST_SUITE_P(
    Forms, OscdImgBootData,
    ::testing::Values(
        BootDataForm{"OneBiosEntry", "-bootdata:1#p0,e,bC:\\Work\\etfsboot.com", {CatalogRow("1", "BIOS", "4")}},
        BootDataForm{"OneUefiEntry", "-bootdata:1#pEF,e,bC:\\Work\\efisys.bin", {CatalogRow("1", "UEFI", "2880")}},
        BootDataForm{"BiosThenUefi",
                     "-bootdata:2#p0,e,bC:\\Work\\etfsboot.com#pEF,e,bC:\\Work\\efisys.bin",
                     {CatalogRow("1", "BIOS", "4"), CatalogRow("2", "UEFI", "2880")}},
        BootDataForm{"UefiThenBios",
                     "-bootdata:2#pEF,e,bC:\\Work\\efisys.bin#p0,e,bC:\\Work\\etfsboot.com",
                     {CatalogRow("1", "UEFI", "2880"), CatalogRow("2", "BIOS", "4")}},
        BootDataForm{"OptionsInAnyOrderAndCase",
                     "-BootData:2#e,P00,bC:\\Work\\etfsboot.com#bC:\\Work\\efisys.bin,E,pef",
                     {CatalogRow("1", "BIOS", "4"), CatalogRow("2", "UEFI", "2880")}},
        BootDataForm{"UefiImageLoadsToItsLastSector",
                     "-bootdata:2#p0,e,bC:\\Work\\etfsboot.com#pEF,e,bC:\\Work\\small.efi",
                     {CatalogRow("1", "BIOS", "4"), CatalogRow("2", "UEFI", "2")}}),
    qbcd_test::CaseName());

struct RefusedBootData {
  const char* name;
  const char* BootOptions;
  // The message is matched against a whole output line, not a substring.
  const char* Message;  // the whole line after "oscdimg: "
};

class OscdImgRefusedBootData : public OscdImgTest, public ::testing::WithParamInterface<RefusedBootData> {};

// Malformed -bootdata is refused with exit code 2 and the usage line. No ISO and no .partial file
// may be created; this fixture starts with neither.
TEST_P(OscdImgRefusedBootData, NamesTheProblemAndWritesNoIso) {
  WriteBootFiles();
  auto run = OscdImg(std::string("-n ") + GetParam().BootOptions + " C:\\Work\\ISO C:\\Work\\QuarnyBootCD.iso");
  EXPECT_EQ(run.ExitCode, 2);
  // std::find compares whole lines, so a message with extra text before or after it fails.
  EXPECT_NE(std::find(run.Lines.begin(), run.Lines.end(), std::string("oscdimg: ") + GetParam().Message),
            run.Lines.end())
      << run.Text();
  EXPECT_NE(run.Text().find("oscdimg [-n] -bootdata:N#ENTRY[#ENTRY] SOURCEFOLDER ISOFILE"), std::string::npos)
      << run.Text();
  EXPECT_FALSE(fs::exists(iso_));
  EXPECT_FALSE(fs::exists(iso_ + ".partial"));
}

// SamePlatformTwice shows that p0 and p00 count as one platform. BootDataWithB and BootDataTwice
// show that exactly one source of boot images is accepted.
INSTANTIATE_TEST_SUITE_P(
    Forms, OscdImgRefusedBootData,
    ::testing::Values(
        RefusedBootData{"FewerEntriesThanCounted", "-bootdata:2#p0,e,bC:\\Work\\etfsboot.com",
                        "'-bootdata:2': the count does not match the number of entries given (1)"},
        RefusedBootData{"MoreEntriesThanCounted",
                        "-bootdata:1#p0,e,bC:\\Work\\etfsboot.com#pEF,e,bC:\\Work\\efisys.bin",
                        "'-bootdata:1': the count does not match the number of entries given (2)"},
        RefusedBootData{"ThreeEntries",
                        "-bootdata:3#p0,e,bC:\\Work\\etfsboot.com#pEF,e,bC:\\Work\\efisys.bin#p0,e,bC:\\Work\\a.com",
                        "'-bootdata:3': the number of boot entries must be 1 or 2"},
        RefusedBootData{"NoCount", "-bootdata#p0,e,bC:\\Work\\etfsboot.com",
                        "'-bootdata': the number of boot entries must be 1 or 2"},
        RefusedBootData{"UnknownPlatform", "-bootdata:1#p1,e,bC:\\Work\\etfsboot.com",
                        "-bootdata entry 1 'p1,e,bC:\\Work\\etfsboot.com': unknown platform id '1' (0 is BIOS, EF is "
                        "UEFI)"},
        RefusedBootData{"NoPlatform", "-bootdata:1#e,bC:\\Work\\etfsboot.com",
                        "-bootdata entry 1 'e,bC:\\Work\\etfsboot.com': no platform id (p0 for BIOS, pEF for UEFI)"},
        RefusedBootData{"NoEmulationLetter", "-bootdata:2#p0,e,bC:\\Work\\etfsboot.com#pEF,bC:\\Work\\efisys.bin",
                        "-bootdata entry 2 'pEF,bC:\\Work\\efisys.bin': no 'e': only no-emulation boot images are "
                        "supported"},
        RefusedBootData{"NoBootFile", "-bootdata:1#p0,e", "-bootdata entry 1 'p0,e': no boot file (bFILE)"},
        RefusedBootData{"BootFileTwice", "-bootdata:1#p0,e,bC:\\Work\\etfsboot.com,bC:\\Work\\efisys.bin",
                        "-bootdata entry 1 'p0,e,bC:\\Work\\etfsboot.com,bC:\\Work\\efisys.bin': the option 'b' is "
                        "given twice"},
        RefusedBootData{"UnknownOption", "-bootdata:1#p0,e,t,bC:\\Work\\etfsboot.com",
                        "-bootdata entry 1 'p0,e,t,bC:\\Work\\etfsboot.com': unknown option 't'"},
        RefusedBootData{"SamePlatformTwice", "-bootdata:2#p0,e,bC:\\Work\\etfsboot.com#p00,e,bC:\\Work\\efisys.bin",
                        "'-bootdata:2': both boot entries are for the same platform"},
        RefusedBootData{"BootDataWithB", "-bC:\\Work\\etfsboot.com -bootdata:1#pEF,e,bC:\\Work\\efisys.bin",
                        "-b and -bootdata cannot be used together"},
        RefusedBootData{"BootDataTwice",
                        "-bootdata:1#p0,e,bC:\\Work\\etfsboot.com -bootdata:1#pEF,e,bC:\\Work\\efisys.bin",
                        "the boot images are given twice: '-bootdata:1#p0,e,bC:\\Work\\etfsboot.com' and "
                        "'-bootdata:1#pEF,e,bC:\\Work\\efisys.bin'"}),
    qbcd_test::CaseName());

// Exit code 1 is for files or folders that are missing or unusable; exit code 2 is for the form of
// the command line. empty.com has 0 sectors, outside the accepted 1 to 65535.
TEST_F(OscdImgTest, RefusesBadRequestsWithAClearMessage) {
  machine_.WriteFile("C:\\Work\\etfsboot.com", std::string(2048, '\x90'));
  machine_.WriteFile("C:\\Work\\empty.com", "");
  struct Case {
    const char* Arguments;
    int ExitCode;
    const char* Message;
  };
  for (const Case& c :
       {Case{"-n -bC:\\Work\\missing.com C:\\Work\\ISO C:\\Work\\QuarnyBootCD.iso", 1,
             "the boot sector file 'C:\\Work\\missing.com' does not exist"},
        Case{"-n -bC:\\Work\\empty.com C:\\Work\\ISO C:\\Work\\QuarnyBootCD.iso", 1, "between 1 and 65535 sectors"},
        Case{"-n -bC:\\Work\\etfsboot.com C:\\Work\\NoTree C:\\Work\\QuarnyBootCD.iso", 1,
             "the source folder 'C:\\Work\\NoTree' does not exist"},
        Case{"-n -bC:\\Work\\etfsboot.com C:\\Work\\ISO C:\\Nowhere\\QuarnyBootCD.iso", 1,
             "the folder of the ISO file 'C:\\Nowhere\\QuarnyBootCD.iso' does not exist"},
        Case{"-n C:\\Work\\ISO C:\\Work\\QuarnyBootCD.iso", 2, "a boot sector file is needed"},
        Case{"-n -u2 -bC:\\Work\\etfsboot.com C:\\Work\\ISO C:\\Work\\QuarnyBootCD.iso", 2, "unsupported arguments"},
        Case{"-n -bC:\\Work\\etfsboot.com C:\\Work\\ISO", 2, "unsupported arguments"}}) {
    auto run = OscdImg(c.Arguments);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Arguments;
    EXPECT_NE(run.Text().find(c.Message), std::string::npos) << c.Arguments << "\n" << run.Text();
    // No ISO may appear for any refused request; this fixture has no earlier ISO file.
    EXPECT_FALSE(fs::exists(iso_)) << c.Arguments;
  }
}

// A stand-in for the writer, first on PATH for the ISO maker while the object lives.
class FakeWriter {
 public:
  // Writes the script as C:\FakeTools/xorriso, owner-executable, and puts its folder first on
  // PATH. Programs started while the object lives then run the script instead of any other
  // xorriso. The old PATH is kept for the destructor.
  FakeWriter(const qbcd_test::TempMachine& machine, const std::string& script)
      : file_(machine.Native("C:\\FakeTools") + "/xorriso"), previousPath_(std::getenv("PATH")) {
    kit_test::WriteNativeFile(file_, script);
    fs::permissions(file_, fs::perms::owner_all);
    setenv("PATH", (fs::path(file_).parent_path().string() + ":" + previousPath_).c_str(), 1);
  }
  // Restores the PATH saved at construction. Copying is deleted so that the restore happens
  // exactly once.
  ~FakeWriter() { setenv("PATH", previousPath_.c_str(), 1); }
  FakeWriter(const FakeWriter&) = delete;
  FakeWriter& operator=(const FakeWriter&) = delete;

  const std::string& File() const { return file_; }

 private:
  std::string file_, previousPath_;
};

// Fills part of its output file, then fails as on a full disk.
const char* const kFailingWriter =
    "#!/bin/sh\n"
    "while [ $# -gt 0 ]; do\n"
    "  if [ \"$1\" = -o ]; then printf 'half an image' > \"$2\"; fi\n"
    "  shift\n"
    "done\n"
    "echo 'xorriso : FAILURE : No space left on device' >&2\n"
    "exit 5\n";

// Fills part of its output file, leaves its process id beside itself, then waits for ever.
const char* const kHangingWriter =
    "#!/bin/sh\n"
    "while [ $# -gt 0 ]; do\n"
    "  if [ \"$1\" = -o ]; then printf 'part of an image' > \"$2\"; fi\n"
    "  shift\n"
    "done\n"
    "echo $$ > \"$0.pid.tmp\" && mv \"$0.pid.tmp\" \"$0.pid\"\n"
    "exec sleep 600\n";

struct FailedRun {
  const char* name;
  bool WriterFails;  // xorriso fails after filling part of its output
  const char* BootOption;
  const char* Message;
};

class OscdImgFailure : public OscdImgTest, public ::testing::WithParamInterface<FailedRun> {};

// An earlier ISO and a stale .partial file are both present beforehand. After each failure,
// neither may remain.
TEST_P(OscdImgFailure, LeavesNoIsoNeitherPartialNorStale) {
  WriteBootFiles();
  machine_.WriteFile("C:\\Work\\empty.bin", "");
  machine_.WriteFile("C:\\Work\\QuarnyBootCD.iso", "the ISO of an earlier run");
  machine_.WriteFile("C:\\Work\\QuarnyBootCD.iso.partial", "left by a killed run");
  std::optional<FakeWriter> writer;
  // The script is put on PATH only for the WriterFails cases. The optional's destructor restores
  // PATH at the end of the test.
  if (GetParam().WriterFails) writer.emplace(machine_, kFailingWriter);

  auto run = OscdImg(std::string("-n ") + GetParam().BootOption + " C:\\Work\\ISO C:\\Work\\QuarnyBootCD.iso");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Text().find(GetParam().Message), std::string::npos) << run.Text();
  EXPECT_FALSE(fs::exists(iso_));
  EXPECT_FALSE(fs::exists(iso_ + ".partial"));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OscdImgFailure,
    ::testing::Values(
        FailedRun{"WriterFails", true, "-bC:\\Work\\etfsboot.com",
                  "xorriso could not write 'C:\\Work\\QuarnyBootCD.iso'"},
        FailedRun{"WriterFailsWithBiosAndUefi", true,
                  "-bootdata:2#p0,e,bC:\\Work\\etfsboot.com#pEF,e,bC:\\Work\\efisys.bin",
                  "xorriso could not write 'C:\\Work\\QuarnyBootCD.iso'"},
        FailedRun{"BootFileMissing", false, "-bC:\\Work\\missing.com",
                  "the boot sector file 'C:\\Work\\missing.com' does not exist"},
        FailedRun{"UefiBootImageMissing", false,
                  "-bootdata:2#p0,e,bC:\\Work\\etfsboot.com#pEF,e,bC:\\Work\\missing.bin",
                  "the UEFI boot image 'C:\\Work\\missing.bin' does not exist"},
        FailedRun{"UefiBootImageEmpty", false, "-bootdata:2#p0,e,bC:\\Work\\etfsboot.com#pEF,e,bC:\\Work\\empty.bin",
                  "the UEFI boot image 'C:\\Work\\empty.bin' must hold between 1 and 65535 sectors of 512 bytes"}),
    qbcd_test::CaseName());

// ---- Ended while the writer runs ----

// Runs Check every 20 ms until it holds or about Seconds have passed; answers whether it held.
bool Eventually(const std::function<bool()>& check, int seconds = 10) {
  // seconds × 50 tries at 20 ms each spans about that many seconds; the default of 10 gives 500
  // tries. One last check runs after the final sleep.
  for (int tries = seconds * 50; tries > 0; --tries) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return check();
}

// The fields of /proc/PID/stat after the program's name; empty once the process is gone.
std::vector<std::string> ProcessStatus(pid_t pid) {
  const std::string stat = ReadNativeFile("/proc/" + std::to_string(pid) + "/stat");
  // The program's name sits in parentheses and may itself contain spaces or ')', so the fields
  // start after the last ')'. A read with no ')' gives an empty list.
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return {};
  std::istringstream fields(stat.substr(nameEnd + 1));
  return {std::istream_iterator<std::string>(fields), {}};
}

// A process that ended but was not reaped yet (its parent gone before it) runs no more.
bool IsRunning(pid_t pid) {
  const auto status = ProcessStatus(pid);
  // Field 0 is the state letter. Z (ended but not yet reaped) and X (dead) count as not running.
  // Field 1, the parent's pid, is used by the ended-run test.
  return !status.empty() && status[0] != "Z" && status[0] != "X";
}

// Sets a signal's action to the default while the object lives, so that a program started then
// gets it so, whatever the test runner was started with.
class DefaultSignalAction {
 public:
  // Signal 0 changes nothing, which is used by the time-out case. Otherwise the current action is
  // saved and restored by the destructor.
  explicit DefaultSignalAction(int signal) : signal_(signal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    // A signal set to be ignored stays ignored in a program started with exec. Setting it to
    // default here lets the started program receive and handle it.
    if (signal_ != 0) sigaction(signal_, &byDefault, &previous_);
  }
  ~DefaultSignalAction() {
    if (signal_ != 0) sigaction(signal_, &previous_, nullptr);
  }
  DefaultSignalAction(const DefaultSignalAction&) = delete;
  DefaultSignalAction& operator=(const DefaultSignalAction&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
};

struct Ending {
  const char* name;
  int Signal;  // sent to the ISO maker alone; 0: the creator ends it at its time-out
  uint32_t ExitCode;
  bool RemovesPartialIso;  // a kill that cannot be caught leaves it for the next run to remove
};

// Gives the parameter its name in gtest's output instead of a byte dump.
void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

class OscdImgEnded : public OscdImgTest, public ::testing::WithParamInterface<Ending> {
 protected:
  // A failed assertion can leave the writer in its 600-second sleep. It is killed here so it does
  // not outlive the test.
  void TearDown() override {
    if (writerPid_ > 0 && IsRunning(writerPid_)) kill(writerPid_, SIGKILL);
  }

  pid_t writerPid_ = 0;
};

TEST_P(OscdImgEnded, EndsTheWriterItStarted) {
  WriteBootFiles();
  const FakeWriter writer(machine_, kHangingWriter);
  std::unique_ptr<platform::IProcess> process;
  {
    // The default action holds only while the ISO maker is started. The braces restore the
    // runner's own action right afterwards.
    const DefaultSignalAction byDefault(GetParam().Signal);
    process = kit_test::StartStandIn("qbcd-oscdimg", kCommandLine, "C:\\Work", {});
  }
  ASSERT_TRUE(process);
  const std::string pidFile = writer.File() + ".pid";
  // The pid file appears by rename, so once it exists it holds the whole pid.
  ASSERT_TRUE(Eventually([&] { return fs::exists(pidFile); })) << "the writer did not start";
  writerPid_ = std::stoi(ReadNativeFile(pidFile));
  ASSERT_TRUE(IsRunning(writerPid_));

  if (GetParam().Signal == 0) {
    // No signal is sent in this case; the process handle is ended with exit code 1.
    process->Terminate(GetParam().ExitCode);
  } else {
    const auto writerStatus = ProcessStatus(writerPid_);
    ASSERT_GE(writerStatus.size(), 2u);
    // Field 1 of the writer's stat is its parent's pid, and the signal goes only to that parent.
    kill(std::stoi(writerStatus[1]), GetParam().Signal);  // the writer's parent: the ISO maker
  }
  ASSERT_EQ(process->Wait(60000), platform::kWaitObject0) << "the ISO maker did not end";
  // A caught signal ends the ISO maker with 128 plus the signal number; SIGTERM (15) gives 143.
  EXPECT_EQ(process->ExitCode(), GetParam().ExitCode);
  // The writer must end too. Once its parent is gone, IsRunning treats a writer that ended but was
  // not reaped as ended.
  EXPECT_TRUE(Eventually([&] { return !IsRunning(writerPid_); })) << "the writer outlived the ISO maker";
  EXPECT_FALSE(fs::exists(iso_));
  // The .partial file is only checked in cases where RemovesPartialIso is set.
  if (GetParam().RemovesPartialIso) {
    EXPECT_FALSE(fs::exists(iso_ + ".partial"));
  }
}

// The three signal cases expect exit code 128 plus the signal. The time-out case expects exit code
// 1 and does not require the .partial file to be removed.
INSTANTIATE_TEST_SUITE_P(Ways, OscdImgEnded,
                         ::testing::Values(Ending{"Terminated", SIGTERM, 128 + SIGTERM, true},
                                           Ending{"Interrupted", SIGINT, 128 + SIGINT, true},
                                           Ending{"HungUp", SIGHUP, 128 + SIGHUP, true},
                                           Ending{"AtTheCreatorsTimeOut", 0, 1, false}),
                         qbcd_test::CaseName());

}  // namespace
