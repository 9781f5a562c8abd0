// `qbcd-machine kit --from`: a synthetic Windows installation medium (made here with wimlib-imagex
// and xorriso, as a folder and as an ISO file) and a kit's Windows PE folder become the machine's
// kit; sources that cannot be used are refused with what is wrong with them, and the kit stays as
// it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "tests/kittools/tool_runner.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using kit_test::ExpectUnchanged;
using kit_test::ListTree;
using kit_test::ReadNativeFile;
using kit_test::RunResult;
using kit_test::RunShell;
using kit_test::ShellQuoted;
using kit_test::Snapshot;
using kit_test::WriteNativeFile;

const std::string kPeTools = "C:\\Program Files\\Windows AIK\\Tools\\PETools\\";

std::string Machine() {
  return ShellQuoted(qbcd_test::BinDir() + "/qbcd-machine");
}

void MustRun(const std::string& command) {
  const RunResult run = RunShell(command);
  ASSERT_EQ(run.ExitCode, 0) << command << "\n" << run.Text();
}

// The command that writes the medium folder Medium as the ISO file Iso with its files in a UDF file
// system only, as Microsoft's are; Options go to tests/kittools/make_udf_iso.py.
std::string UdfIso(const std::string& medium, const std::string& iso, const std::string& options = "") {
  return "/usr/bin/python3 " + ShellQuoted(qbcd_test::SourceDir() + "/tests/kittools/make_udf_iso.py") + " " +
         ShellQuoted(medium) + " " + ShellQuoted(iso) + " " + options;
}

// What a Windows installation medium holds that a kit needs, built from the sample kit's amd64
// flavour: image 1 of sources/boot.wim is that Windows PE (grown to 8 MB, larger than any stand-in
// program), image 2 a Setup image, and the boot index points at Setup, as on real media.
class MediumTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = qbcd_test::MakeTempFolder("qbcd-medium");
    const std::string source = root_ + "/source-machine";
    MustRun(Machine() + " init " + ShellQuoted(source) + " >/dev/null && QBCD_MACHINE=" + ShellQuoted(source) + " " +
            Machine() + " kit --arch amd64 --image-size 8 >/dev/null");
    const std::string pe = source + "/drive_c/Program Files/Windows AIK/Tools/PETools/amd64";
    const std::string medium = root_ + "/medium";
    MustRun("mkdir -p " + ShellQuoted(medium + "/sources") + " " + ShellQuoted(medium + "/efi/microsoft/boot") + " " +
            ShellQuoted(root_ + "/setup"));
    MustRun("cp " + ShellQuoted(pe + "/bootmgr") + " " + ShellQuoted(pe + "/bootmgr.efi") + " " + ShellQuoted(medium) +
            " && cp -r " + ShellQuoted(pe + "/boot") + " " + ShellQuoted(medium + "/boot") + " && mv " +
            ShellQuoted(medium + "/boot/efisys.bin") + " " + ShellQuoted(medium + "/efi/microsoft/boot/"));
    // The EFI boot image for the 2023 certificate is on a medium only inside its image.
    MustRun("mv " + ShellQuoted(medium + "/boot/efisys_EX.bin") + " " +
            ShellQuoted(root_ + "/efisys_EX-of-the-image.bin"));
    WriteNativeFile(root_ + "/setup/setup.exe", "Windows Setup");
    MustRun("wimlib-imagex export " + ShellQuoted(pe + "/winpe.wim") + " 1 " +
            ShellQuoted(medium + "/sources/boot.wim") + " && wimlib-imagex append " + ShellQuoted(root_ + "/setup") +
            " " + ShellQuoted(medium + "/sources/boot.wim") + " 'Microsoft Windows Setup (amd64)' --boot");
    MustRun("xorriso -as mkisofs -quiet -R -J -o " + ShellQuoted(root_ + "/medium.iso") + " " + ShellQuoted(medium));
    // As Microsoft ships media: the files in a UDF file system only. The last one's ISO 9660 tree
    // holds a medium too, whose boot.wim is no image: it must not be the one read.
    const std::string spoiled = root_ + "/spoiled-medium";
    MustRun("cp -r " + ShellQuoted(medium) + " " + ShellQuoted(spoiled));
    WriteNativeFile(spoiled + "/sources/boot.wim", "not an image");
    MustRun(UdfIso(medium, root_ + "/medium-udf.iso"));
    MustRun(UdfIso(medium, root_ + "/medium-udf-capitals.iso", "--upper-case"));
    MustRun(UdfIso(medium, root_ + "/medium-udf-and-iso9660.iso", "--iso9660-from " + ShellQuoted(spoiled)));
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  void SetUp() override {
    MustRun(Machine() + " kit >/dev/null");
    WriteNativeFile(Native(kPeTools + "amd64\\sample-marker.txt"), "from the sample kit");
  }

  std::string Native(const std::string& windowsPath) const { return machine_.Native(windowsPath); }
  // A copy of the medium folder to spoil for one case.
  std::string CopyOfMedium() const {
    const std::string copy = Native("C:\\medium-copy");
    MustRun("cp -r " + ShellQuoted(root_ + "/medium") + " " + ShellQuoted(copy));
    return copy;
  }
  // Bounded in time: an import that reads a pipe on the medium, or copies through a link that leads
  // back into the machine, would not end by itself.
  RunResult KitFrom(const std::string& source) const {
    return RunShell("timeout 300 " + Machine() + " kit --from " + ShellQuoted(source));
  }

  static std::string root_;
  qbcd_test::TempMachine machine_;
};

std::string MediumTest::root_;

struct MediumForm {
  const char* name;
  const char* Source;  // below the suite's folder
  bool Capitals;       // the medium names its files in capitals, which the kit keeps below its folders
  bool Udf;            // read from a UDF file system, which reports the copy of boot.wim in percent
};

std::string WindowsPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

class FromMedium : public MediumTest, public ::testing::WithParamInterface<MediumForm> {};

TEST_P(FromMedium, ReplacesTheArchitectureFolderWithTheMediumsWindowsPe) {
  const std::string x86Before = ReadNativeFile(Native(kPeTools + "x86\\winpe.wim"));
  const RunResult run = KitFrom(root_ + "/" + GetParam().Source);
  ASSERT_EQ(run.ExitCode, 0) << run.Text();
  EXPECT_NE(run.Text().find(kPeTools + "amd64\\winpe.wim"), std::string::npos) << run.Text();
  EXPECT_NE(run.Text().find("run qbcd --arch amd64"), std::string::npos) << "the x86 sample stays: \n" << run.Text();
  if (GetParam().Udf) {
    EXPECT_NE(run.Text().find("Copying sources/boot.wim out of the medium: 100%"), std::string::npos) << run.Text();
  }

  const std::string amd64 = Native(kPeTools + "amd64");
  const std::vector<std::string> tree = GetParam().Capitals ? std::vector<std::string>{"EFI",
                                                                                       "EFI/MICROSOFT",
                                                                                       "EFI/MICROSOFT/BOOT",
                                                                                       "EFI/MICROSOFT/BOOT/EFISYS.BIN",
                                                                                       "boot",
                                                                                       "boot/BCD",
                                                                                       "boot/BOOT.SDI",
                                                                                       "boot/ETFSBOOT.COM",
                                                                                       "boot/efisys.bin",
                                                                                       "boot/efisys_EX.bin",
                                                                                       "bootmgr",
                                                                                       "bootmgr.efi",
                                                                                       "winpe.wim"}
                                                            : std::vector<std::string>{"EFI",
                                                                                       "EFI/microsoft",
                                                                                       "EFI/microsoft/boot",
                                                                                       "EFI/microsoft/boot/efisys.bin",
                                                                                       "boot",
                                                                                       "boot/bcd",
                                                                                       "boot/boot.sdi",
                                                                                       "boot/efisys.bin",
                                                                                       "boot/efisys_EX.bin",
                                                                                       "boot/etfsboot.com",
                                                                                       "bootmgr",
                                                                                       "bootmgr.efi",
                                                                                       "winpe.wim"};
  EXPECT_EQ(ListTree(amd64), tree) << "the sample's files are gone, nothing else is mixed in";
  for (const char* file : {"bootmgr", "bootmgr.efi", "boot/bcd", "boot/etfsboot.com", "efi/microsoft/boot/efisys.bin"})
    EXPECT_EQ(ReadNativeFile(Native(kPeTools + "amd64\\" + WindowsPath(file))),
              ReadNativeFile(root_ + "/medium/" + file))
        << file;
  EXPECT_EQ(ReadNativeFile(amd64 + "/boot/efisys.bin"),
            ReadNativeFile(root_ + "/medium/efi/microsoft/boot/efisys.bin"));
  EXPECT_TRUE(ReadNativeFile(amd64 + "/boot/efisys_EX.bin") == ReadNativeFile(root_ + "/efisys_EX-of-the-image.bin"))
      << "the image's EFI boot image for the 2023 certificate goes beside the 2011 one";
  EXPECT_NE(run.Text().find("The image carries boot files signed for the 2023 certificate; its EFI boot image for "
                            "them is the kit's boot\\efisys_EX.bin."),
            std::string::npos)
      << run.Text();
  const std::string info = RunShell("wiminfo " + ShellQuoted(amd64 + "/winpe.wim")).Text();
  EXPECT_NE(info.find("Image Count:    1"), std::string::npos) << info;
  EXPECT_NE(info.find("Boot Index:     1"), std::string::npos) << info;
  EXPECT_NE(info.find("Microsoft Windows PE (amd64)"), std::string::npos) << info;
  EXPECT_EQ(info.find("Setup"), std::string::npos) << "image 2 stays behind\n" << info;
  EXPECT_EQ(ReadNativeFile(Native(kPeTools + "x86\\winpe.wim")), x86Before) << "the other architecture is untouched";
  EXPECT_EQ(fs::status(amd64).permissions(), fs::status(Native(kPeTools + "x86")).permissions())
      << "the new folder is a folder like any other, not one for its owner alone";
  for (const auto& entry : fs::directory_iterator(Native(kPeTools)))
    EXPECT_NE(entry.path().filename().string().rfind(".qbcd", 0), 0u) << "left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FromMedium,
    ::testing::Values(MediumForm{"Folder", "medium", false, false}, MediumForm{"IsoFile", "medium.iso", false, false},
                      MediumForm{"UdfOnlyIsoFile", "medium-udf.iso", false, true},
                      MediumForm{"UdfOnlyIsoFileInCapitals", "medium-udf-capitals.iso", true, true},
                      MediumForm{"UdfTreeBeforeIso9660Tree", "medium-udf-and-iso9660.iso", false, true}),
    qbcd_test::CaseName());

TEST_F(MediumTest, KitsWindowsPeFolderComesAlongWholeUnderItsImagesArchitecture) {
  const std::string folder = Native("C:\\PE files");
  MustRun("cp -r " + ShellQuoted(Native(kPeTools + "amd64")) + " " + ShellQuoted(folder) + " && mv " +
          ShellQuoted(folder + "/winpe.wim") + " " + ShellQuoted(folder + "/WINPE.WIM") + " && chmod -R a-w " +
          ShellQuoted(folder));
  fs::remove_all(Native(kPeTools + "amd64"));
  const RunResult run = KitFrom(folder);
  MustRun("chmod -R u+w " + ShellQuoted(folder));
  ASSERT_EQ(run.ExitCode, 0) << run.Text();
  const std::string amd64 = Native(kPeTools + "amd64");
  EXPECT_TRUE(fs::exists(amd64 + "/winpe.wim"));
  EXPECT_FALSE(fs::exists(amd64 + "/WINPE.WIM"));
  EXPECT_EQ(ReadNativeFile(amd64 + "/sample-marker.txt"), "from the sample kit") << "the folder's other files come";
  EXPECT_EQ(fs::status(amd64 + "/boot").permissions() & fs::perms::owner_write, fs::perms::owner_write)
      << "a read-only source (a DVD) gives a kit that can be replaced";
}

// A source that cannot be used: the message says what is wrong with it, and nothing changed.
struct RefusalCase {
  const char* name;
  // Spoils a copy of the medium folder (or makes another source) and answers the path to give.
  std::string (*Source)(const std::string& medium, const std::string& scratch);
  const char* Message;
};

std::string Spoil(const std::string& command, const std::string& source) {
  MustRun(command);
  return source;
}

// The command that overwrites File's bytes from Offset on with Bytes (printf's octal escapes).
std::string PatchBytes(const std::string& file, int offset, const std::string& bytes) {
  return "printf '" + bytes + "' | dd of=" + ShellQuoted(file) +
         " bs=1 conv=notrunc status=none seek=" + std::to_string(offset);
}

// What lies outside the medium on this computer: host/secret.txt below Scratch, which no kit may
// ever hold. Answers the folder host.
std::string HostFolder(const std::string& scratch) {
  WriteNativeFile(scratch + "/host/secret.txt", "host secret");
  return scratch + "/host";
}

// Puts a link to Target at Link, in place of whatever is there, and answers Source.
std::string Linked(const std::string& target, const std::string& link, const std::string& source) {
  fs::remove_all(link);
  fs::create_symlink(target, link);
  return source;
}

// The spoiled medium folder as an ISO file with Rock Ridge names, links kept as links.
std::string IsoOf(const std::string& medium, const std::string& scratch) {
  return Spoil("xorriso -as mkisofs -quiet -R -o " + ShellQuoted(scratch + "/spoiled.iso") + " " + ShellQuoted(medium),
               scratch + "/spoiled.iso");
}

// The spoiled medium folder as an ISO file whose files are in a UDF file system only.
std::string UdfIsoOf(const std::string& medium, const std::string& scratch, const std::string& options = "") {
  return Spoil(UdfIso(medium, scratch + "/spoiled-udf.iso", options), scratch + "/spoiled-udf.iso");
}

// A copy of the kit's amd64 Windows PE folder, to give as a source.
std::string KitFolderOf(const std::string& scratch) {
  const std::string copy = scratch + "/PE files";
  if (!fs::exists(copy))
    MustRun("cp -r " + ShellQuoted(scratch + "/Program Files/Windows AIK/Tools/PETools/amd64") + " " +
            ShellQuoted(copy));
  return copy;
}

const RefusalCase kRefusals[] = {
    {"Missing", [](const std::string&, const std::string& scratch) { return scratch + "/no such medium.iso"; },
     "does not exist"},
    {"NeitherMediumNorKit",
     [](const std::string& medium, const std::string&) {
       return Spoil("rm -r " + ShellQuoted(medium + "/sources"), medium);
     },
     "is neither a Windows installation medium (sources/boot.wim, bootmgr and boot/) nor a kit's Windows PE folder"},
    {"NotAnIsoFile",
     [](const std::string&, const std::string& scratch) {
       WriteNativeFile(scratch + "/notes.iso", "not an ISO image");
       return scratch + "/notes.iso";
     },
     "is not an ISO image"},
    {"IsoWithoutBootImage",
     [](const std::string&, const std::string& scratch) {
       WriteNativeFile(scratch + "/udf/README.TXT", "This disc contains a UDF file system.");
       return Spoil(
           "xorriso -as mkisofs -quiet -o " + ShellQuoted(scratch + "/udf.iso") + " " + ShellQuoted(scratch + "/udf"),
           scratch + "/udf.iso");
     },
     "holds no sources/boot.wim, neither in a UDF file system nor in its ISO 9660 one: it is not a Windows "
     "installation medium"},
    {"UdfIsoWithoutBootImage",
     [](const std::string& medium, const std::string& scratch) {
       fs::remove(medium + "/sources/boot.wim");
       return UdfIsoOf(medium, scratch);
     },
     "holds no sources/boot.wim, neither in a UDF file system nor in its ISO 9660 one"},
    {"UdfIsoWithoutAnchors",
     [](const std::string& medium, const std::string& scratch) {
       const std::string iso = UdfIsoOf(medium, scratch);
       const std::string blocks = std::to_string(fs::file_size(iso) / 2048);
       // The anchors lie at block 256, at the last block and 256 blocks before it.
       for (const std::string& block : {std::string("256"), "$((" + blocks + " - 1))", "$((" + blocks + " - 257))"})
         MustRun("dd if=/dev/zero of=" + ShellQuoted(iso) + " bs=2048 count=1 conv=notrunc status=none seek=" + block);
       return iso;
     },
     "has a damaged UDF file system: its volume cannot be opened"},
    {"UdfFoldersLeadingBackIntoThemselves",
     [](const std::string& medium, const std::string& scratch) {
       return UdfIsoOf(medium, scratch, "--boot-leads-back");
     },
     "has a damaged UDF file system"},
    {"UdfBootImageClaimingATebibyte",
     [](const std::string& medium, const std::string& scratch) {
       return UdfIsoOf(medium, scratch, "--boot-image-claims 1099511627776");
     },
     "has a damaged UDF file system: its files hold more bytes than the medium (sources/boot.wim)"},
    {"Arm64UdfIso",
     [](const std::string& medium, const std::string& scratch) {
       MustRun("wimlib-imagex info " + ShellQuoted(medium + "/sources/boot.wim") +
               " 1 --image-property WINDOWS/ARCH=12 >/dev/null");
       return UdfIsoOf(medium, scratch, "--upper-case");
     },
     "ARM64 Windows PE is not supported yet"},
    {"BootImageNotAnImageFile",
     [](const std::string& medium, const std::string&) {
       WriteNativeFile(medium + "/sources/boot.wim", "not an image");
       return medium;
     },
     "sources/boot.wim of "},
    // A damaged header that would have libwim fill gigabytes for a minute before it gives up.
    {"BootImageHeaderNamingABillionImages",
     [](const std::string& medium, const std::string&) {
       return Spoil(PatchBytes(medium + "/sources/boot.wim", 44, "\\001\\000\\000\\101"), medium);
     },
     "cannot be read as a Windows image file: its header names 1090519041 images, more than a file of"},
    {"FirstImageNamesNoProcessor",
     [](const std::string& medium, const std::string&) {
       return Spoil("wimlib-imagex delete " + ShellQuoted(medium + "/sources/boot.wim") + " 1", medium);
     },
     "does not say which processor it is for (WINDOWS/ARCH); it is not an image of Windows PE"},
    {"FirstImageIsNotWindows",
     [](const std::string& medium, const std::string&) {
       const std::string image = ShellQuoted(medium + "/sources/boot.wim");
       return Spoil("wimlib-imagex delete " + image + " 1 && wimlib-imagex info " + image +
                        " 1 --image-property WINDOWS/ARCH=9 >/dev/null",
                    medium);
     },
     "has no Windows\\System32\\config\\SYSTEM: it is not an image of Windows PE"},
    {"Arm64Image",
     [](const std::string& medium, const std::string&) {
       return Spoil("wimlib-imagex info " + ShellQuoted(medium + "/sources/boot.wim") +
                        " 1 --image-property WINDOWS/ARCH=12 >/dev/null",
                    medium);
     },
     "is for the ARM64 processor (WINDOWS/ARCH 12): ARM64 Windows PE is not supported yet; CDs are made of x86 or "
     "amd64 Windows PE only"},
    {"NoBootSector",
     [](const std::string& medium, const std::string&) {
       return Spoil("rm " + ShellQuoted(medium + "/boot/etfsboot.com"), medium);
     },
     "has no boot/etfsboot.com"},
    // Links: whatever they point at, inside the medium or out, they are not read.
    {"LinkToAHostFileInBoot",
     [](const std::string& medium, const std::string& scratch) {
       return Linked(HostFolder(scratch) + "/secret.txt", medium + "/boot/notes.txt", medium);
     },
     "holds a link, boot/notes.txt -> "},
    {"BootmgrIsALink",
     [](const std::string& medium, const std::string& scratch) {
       return Linked(HostFolder(scratch) + "/secret.txt", medium + "/bootmgr", medium);
     },
     "holds a link, bootmgr -> "},
    {"BootmgrEfiIsALink",
     [](const std::string& medium, const std::string& scratch) {
       return Linked(HostFolder(scratch) + "/secret.txt", medium + "/bootmgr.efi", medium);
     },
     "holds a link, bootmgr.efi -> "},
    {"BootIsALinkToAFolderOutside",
     [](const std::string& medium, const std::string& scratch) {
       const std::string host = HostFolder(scratch);
       MustRun("cp -r " + ShellQuoted(medium + "/boot/.") + " " + ShellQuoted(host));
       return Linked(host, medium + "/boot", medium);
     },
     "holds a link, boot -> "},
    {"BootImageIsALink",
     [](const std::string& medium, const std::string& scratch) {
       const std::string outside = HostFolder(scratch) + "/boot.wim";
       fs::rename(medium + "/sources/boot.wim", outside);
       return Linked(outside, medium + "/sources/boot.wim", medium);
     },
     "holds a link, sources/boot.wim -> "},
    {"SourcesIsALink",
     [](const std::string& medium, const std::string& scratch) {
       const std::string outside = HostFolder(scratch) + "/sources";
       fs::rename(medium + "/sources", outside);
       return Linked(outside, medium + "/sources", medium);
     },
     "holds a link, sources -> "},
    {"FolderLinkDeepInTheUefiFiles",
     [](const std::string& medium, const std::string& scratch) {
       const std::string outside = HostFolder(scratch) + "/microsoft";
       fs::rename(medium + "/efi/microsoft", outside);
       return Linked(outside, medium + "/efi/microsoft", medium);
     },
     "holds a link, efi/microsoft -> "},
    {"RelativeLinkOutOfTheMedium",
     [](const std::string& medium, const std::string& scratch) {
       HostFolder(scratch);
       return Linked("../../..", medium + "/boot/up", medium);
     },
     "holds a link, boot/up -> ../../.."},
    {"LinkInAKitsWindowsPeFolder",
     [](const std::string&, const std::string& scratch) {
       return Linked(HostFolder(scratch), KitFolderOf(scratch) + "/extra", KitFolderOf(scratch));
     },
     "holds a link, extra -> "},
    {"PipeInBoot",
     [](const std::string& medium, const std::string&) {
       return Spoil("mkfifo " + ShellQuoted(medium + "/boot/pipe"), medium);
     },
     "holds boot/pipe, which is neither a file nor a folder"},
    {"RockRidgeLinkToAHostFileInAnIso",
     [](const std::string& medium, const std::string& scratch) {
       Linked(HostFolder(scratch) + "/secret.txt", medium + "/boot/notes.txt", medium);
       return IsoOf(medium, scratch);
     },
     "holds a link, boot/notes.txt -> "},
    {"RockRidgeLinkForBootmgrInAnIso",
     [](const std::string& medium, const std::string& scratch) {
       Linked(HostFolder(scratch) + "/secret.txt", medium + "/bootmgr", medium);
       return IsoOf(medium, scratch);
     },
     "holds a link, bootmgr -> "},
    {"RockRidgeLinkForBootInAnIso",
     [](const std::string& medium, const std::string& scratch) {
       const std::string host = HostFolder(scratch);
       MustRun("cp -r " + ShellQuoted(medium + "/boot/.") + " " + ShellQuoted(host));
       Linked(host, medium + "/boot", medium);
       return IsoOf(medium, scratch);
     },
     "holds a link, boot -> "},
    // Names Windows cannot tell apart: which of the two the kit got would be chance.
    {"BootFolderTwice",
     [](const std::string& medium, const std::string&) {
       return Spoil("cp -r " + ShellQuoted(medium + "/boot") + " " + ShellQuoted(medium + "/BOOT"), medium);
     },
     "holds both BOOT and boot, whose names differ only in letter case, which Windows cannot tell apart"},
    {"BootImageTwice",
     [](const std::string& medium, const std::string&) {
       return Spoil("cp " + ShellQuoted(medium + "/sources/boot.wim") + " " + ShellQuoted(medium + "/sources/BOOT.WIM"),
                    medium);
     },
     "holds both sources/BOOT.WIM and sources/boot.wim, whose names differ only in letter case"},
    {"SameNameTwiceInsideBoot",
     [](const std::string& medium, const std::string&) {
       return Spoil("cp " + ShellQuoted(medium + "/boot/bcd") + " " + ShellQuoted(medium + "/boot/BCD"), medium);
     },
     "holds both boot/BCD and boot/bcd, whose names differ only in letter case"},
    {"SameNameTwiceInAKitsWindowsPeFolder",
     [](const std::string&, const std::string& scratch) {
       WriteNativeFile(KitFolderOf(scratch) + "/Readme.txt", "one");
       WriteNativeFile(KitFolderOf(scratch) + "/README.TXT", "two");
       return KitFolderOf(scratch);
     },
     "holds both README.TXT and Readme.txt, whose names differ only in letter case"},
    {"BootFolderTwiceInAnIso",
     [](const std::string& medium, const std::string& scratch) {
       Spoil("cp -r " + ShellQuoted(medium + "/boot") + " " + ShellQuoted(medium + "/BOOT"), medium);
       return IsoOf(medium, scratch);
     },
     "holds both /BOOT and /boot, whose names differ only in letter case"},
    {"BootImageTwiceInAnIso",
     [](const std::string& medium, const std::string& scratch) {
       Spoil("cp " + ShellQuoted(medium + "/sources/boot.wim") + " " + ShellQuoted(medium + "/sources/BOOT.WIM"),
             medium);
       return IsoOf(medium, scratch);
     },
     "holds both /sources/BOOT.WIM and /sources/boot.wim, whose names differ only in letter case"},
    {"SourcesFolderTwiceInAnIso",
     [](const std::string& medium, const std::string& scratch) {
       WriteNativeFile(medium + "/SOURCES/readme.txt", "another sources folder");
       return IsoOf(medium, scratch);
     },
     "holds both /SOURCES and /sources, whose names differ only in letter case"},
    {"SameNameTwiceInsideBootInAnIso",
     [](const std::string& medium, const std::string& scratch) {
       Spoil("cp " + ShellQuoted(medium + "/boot/bcd") + " " + ShellQuoted(medium + "/boot/BCD"), medium);
       return IsoOf(medium, scratch);
     },
     "holds both boot/BCD and boot/bcd, whose names differ only in letter case"},
    {"BootImageTwiceInAUdfIso",
     [](const std::string& medium, const std::string& scratch) {
       MustRun("cp " + ShellQuoted(medium + "/sources/boot.wim") + " " + ShellQuoted(medium + "/sources/BOOT.WIM"));
       return UdfIsoOf(medium, scratch);
     },
     "holds both sources/BOOT.WIM and sources/boot.wim, whose names differ only in letter case"},
    {"SourcesFolderTwiceInAUdfIso",
     [](const std::string& medium, const std::string& scratch) {
       WriteNativeFile(medium + "/SOURCES/readme.txt", "another sources folder");
       return UdfIsoOf(medium, scratch);
     },
     "holds both SOURCES and sources, whose names differ only in letter case"},
    {"BootmgrTwiceInAUdfIso",
     [](const std::string& medium, const std::string& scratch) {
       MustRun("cp " + ShellQuoted(medium + "/bootmgr") + " " + ShellQuoted(medium + "/BOOTMGR"));
       return UdfIsoOf(medium, scratch);
     },
     "holds both BOOTMGR and bootmgr, whose names differ only in letter case"},
    {"SameNameTwiceDeepInTheUefiFilesOfAUdfIso",
     [](const std::string& medium, const std::string& scratch) {
       MustRun("cp " + ShellQuoted(medium + "/efi/microsoft/boot/efisys.bin") + " " +
               ShellQuoted(medium + "/efi/microsoft/boot/EFISYS.BIN"));
       return UdfIsoOf(medium, scratch);
     },
     "holds both efi/microsoft/boot/EFISYS.BIN and efi/microsoft/boot/efisys.bin, whose names differ only in "
     "letter case"},
};

class Refusals : public MediumTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, SayWhatIsWrongAndLeaveTheKitAsItWas) {
  const auto before = Snapshot(Native(kPeTools));
  const std::string source = GetParam().Source(CopyOfMedium(), Native("C:\\"));
  const RunResult run = KitFrom(source);
  EXPECT_EQ(run.ExitCode, 1) << run.Text();
  EXPECT_NE(run.Text().find(GetParam().Message), std::string::npos) << run.Text();
  EXPECT_NE(run.Text().find("The kit was left as it was."), std::string::npos) << run.Text();
  ExpectUnchanged(Native(kPeTools), before);
}

INSTANTIATE_TEST_SUITE_P(Sources, Refusals, ::testing::ValuesIn(kRefusals), qbcd_test::CaseName());

// A DVD in a drive is a block device: here a read-only loop device shows the UDF-only ISO file as one.
TEST_F(MediumTest, DiscInADriveIsReadAsABlockDevice) {
  const RunResult attach = RunShell("losetup --find --show --read-only " + ShellQuoted(root_ + "/medium-udf.iso"));
  const std::string device = attach.Lines.empty() ? "" : attach.Lines.front();
  if (attach.ExitCode != 0 || !fs::is_block_file(device))
    GTEST_SKIP() << "no loop device to show the ISO file as a disc (needs root and the loop driver): " << attach.Text();
  const RunResult run = KitFrom(device);
  RunShell("losetup --detach " + ShellQuoted(device));
  ASSERT_EQ(run.ExitCode, 0) << run.Text();
  EXPECT_EQ(ReadNativeFile(Native(kPeTools + "amd64\\boot\\etfsboot.com")),
            ReadNativeFile(root_ + "/medium/boot/etfsboot.com"));
  const std::string info = RunShell("wiminfo " + ShellQuoted(Native(kPeTools + "amd64\\winpe.wim"))).Text();
  EXPECT_NE(info.find("Microsoft Windows PE (amd64)"), std::string::npos) << info;
}

// libudfread gives a UDF link as a file: what the kit gets is the link's own bytes, never what it
// points at on this computer.
TEST_F(MediumTest, LinkInAUdfIsoIsNeverFollowed) {
  const std::string medium = CopyOfMedium();
  const std::string scratch = Native("C:\\");
  const std::string secret = HostFolder(scratch) + "/secret.txt";
  Linked(secret, medium + "/bootmgr", medium);
  const RunResult run = KitFrom(UdfIsoOf(medium, scratch));
  ASSERT_EQ(run.ExitCode, 0) << run.Text();
  const std::string bootmgr = ReadNativeFile(Native(kPeTools + "amd64\\bootmgr"));
  EXPECT_EQ(bootmgr.find("host secret"), std::string::npos) << bootmgr;
}

// The disk filling up while the image is written: a file size limit (7 MB: the stand-ins fit, the
// image does not) makes the write fail the same way.
TEST_F(MediumTest, WriteThatFailsLeavesTheKitAsItWas) {
  const auto before = Snapshot(Native(kPeTools));
  const RunResult run =
      RunShell("trap '' XFSZ; ulimit -f 7000; " + Machine() + " kit --from " + ShellQuoted(root_ + "/medium"));
  EXPECT_EQ(run.ExitCode, 1) << run.Text();
  EXPECT_NE(run.Text().find("cannot write the kit's winpe.wim"), std::string::npos) << run.Text();
  EXPECT_NE(run.Text().find("The kit was left as it was."), std::string::npos) << run.Text();
  ExpectUnchanged(Native(kPeTools), before);
}

// A machine without a kit: a failed import must not leave tools behind that make the kit look
// installed, and a good one brings them.
class NewMachine : public MediumTest {
 protected:
  void SetUp() override {}
};

TEST_F(NewMachine, FailedImportLeavesItWithoutAKitAndAGoodOneBringsTheTools) {
  const std::string kit = Native("C:\\Program Files\\Windows AIK");
  WriteNativeFile(Native("C:\\empty\\readme.txt"), "neither a medium nor a kit");
  for (const std::string& source : {Native("C:\\no such medium.iso"), Native("C:\\empty")}) {
    SCOPED_TRACE(source);
    const auto before = Snapshot(machine_.Folder());
    const RunResult run = KitFrom(source);
    EXPECT_EQ(run.ExitCode, 1) << run.Text();
    EXPECT_NE(run.Text().find("The kit was left as it was."), std::string::npos) << run.Text();
    EXPECT_FALSE(fs::exists(kit));
    ExpectUnchanged(machine_.Folder(), before);
  }
  const RunResult run = KitFrom(root_ + "/medium");
  ASSERT_EQ(run.ExitCode, 0) << run.Text();
  for (const char* tool : {"Tools\\x86\\imagex.exe", "Tools\\PETools\\peimg.exe", "Tools\\PETools\\oscdimg.exe",
                           "Tools\\PETools\\amd64\\winpe.wim"})
    EXPECT_TRUE(fs::is_regular_file(Native("C:\\Program Files\\Windows AIK\\" + std::string(tool)))) << tool;
}

TEST_F(MediumTest, SampleOptionsDoNotGoWithFrom) {
  const RunResult run = RunShell(Machine() + " kit --from " + ShellQuoted(root_ + "/medium") + " --arch x86");
  EXPECT_EQ(run.ExitCode, 2) << run.Text();
  EXPECT_NE(run.Text().find("with --from the architecture is the image's own"), std::string::npos) << run.Text();
}

}  // namespace
