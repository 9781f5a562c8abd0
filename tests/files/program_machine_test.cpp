// The machine type read from program files' PE headers on a simulated machine.
#include "creator/files/program_machine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "tests/support/case_names.h"
#include "tests/support/pe_program.h"
#include "tests/support/temp_machine.h"

namespace {

using qbcd_test::PeProgram;

// Program bytes built by PeProgram and the name ProgramMachineType must give for them; an empty
// name means no program was recognised.
struct MachineCase {
  const char* name;
  std::string bytes;
  const char* type;
};

class ProgramMachine : public ::testing::TestWithParam<MachineCase> {
 protected:
  qbcd_test::TempMachine machine_;
};

TEST_P(ProgramMachine, IsReadFromThePeHeader) {
  machine_.WriteFile("C:\\Apps\\tool.exe", GetParam().bytes);
  EXPECT_EQ(qbcd::ProgramMachineType("C:\\Apps\\tool.exe"), GetParam().type);
}

// Machine fields 0x014C, 0x8664 and 0xAA64 give x86, amd64 and arm64, and 0x01C4 gives nothing;
// each broken case spoils one part of the headers: the MZ signature, the file cut at 0x60 bytes
// before the header its offset points to, or the PE signature.
INSTANTIATE_TEST_SUITE_P(
    Headers, ProgramMachine,
    ::testing::Values(MachineCase{"I386", PeProgram(0x014C), "x86"}, MachineCase{"X8664", PeProgram(0x8664), "amd64"},
                      MachineCase{"Arm64", PeProgram(0xAA64), "arm64"},
                      MachineCase{"HeaderFarIntoTheFile", PeProgram(0x8664, 0x400), "amd64"},
                      MachineCase{"UnknownMachine", PeProgram(0x01C4), ""},
                      MachineCase{"NoMzSignature", "PK" + PeProgram(0x014C).substr(2), ""},
                      MachineCase{"HeaderOffsetBeyondTheEnd", PeProgram(0x014C).substr(0, 0x60), ""},
                      MachineCase{"NoPeSignature", PeProgram(0x014C).replace(0x80, 2, "NE"), ""},
                      MachineCase{"TooShort", "MZ", ""}),
    qbcd_test::CaseName());

// A program of some size with its PE header somewhere in it, written sparse: only the headers hold data.
struct HugeCase {
  const char* name;
  uint64_t Size;
  uint32_t HeaderAt;
};

class HugeProgram : public ::testing::TestWithParam<HugeCase> {
 protected:
  qbcd_test::TempMachine machine_;
};

TEST_P(HugeProgram, IsAnsweredFromItsHeaders) {
  // A program whose PE header follows the DOS header at once, moved apart.
  const std::string headers = PeProgram(qbcd_test::kMachineAmd64, 64);
  std::string dosHeader = headers.substr(0, 64);
  // The first 64 bytes form the DOS header; its header offset at 0x3C is rewritten little-endian
  // so it points to HeaderAt.
  for (int i = 0; i < 4; ++i) dosHeader[0x3C + i] = static_cast<char>((GetParam().HeaderAt >> (8 * i)) & 0xFF);
  machine_.WriteFile("C:\\Apps\\huge.exe", dosHeader);
  const std::string native = machine_.Native("C:\\Apps\\huge.exe");
  std::error_code error;
  // Growing the file leaves a hole of zero bytes, so only the header pieces occupy disk; a file
  // system that refuses the size skips the case.
  std::filesystem::resize_file(native, GetParam().Size, error);
  if (error)
    GTEST_SKIP() << "a sparse file of " << GetParam().Size << " bytes cannot be made here: " << error.message();
  std::fstream file(native, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(GetParam().HeaderAt));
  // The six bytes after the DOS header are the PE signature and the two-byte machine field.
  file.write(headers.data() + 64, 6);
  ASSERT_TRUE(file.flush());
  EXPECT_EQ(qbcd::ProgramMachineType("C:\\Apps\\huge.exe"), "amd64");
}

// 800 MiB with the header at 0x80, and a header at 0xF0000000, past 2 GiB, in a file 0x1000 bytes
// longer.
INSTANTIATE_TEST_SUITE_P(Sizes, HugeProgram,
                         ::testing::Values(HugeCase{"Program800MB", 800ull << 20, 0x80},
                                           HugeCase{"HeaderBeyond2GiB", 0xF0001000ull, 0xF0000000u}),
                         qbcd_test::CaseName());

TEST(ProgramsMachineTypes, JoinsEachTypeOnceInFirstSeenOrderAndSkipsWhatIsNoProgram) {
  qbcd_test::TempMachine machine;
  machine.WriteFile("C:\\A\\one.exe", PeProgram(0x8664));
  machine.WriteFile("C:\\A\\two.exe", PeProgram(0x014C));
  machine.WriteFile("C:\\A\\three.exe", PeProgram(0x8664));
  machine.WriteFile("C:\\A\\readme.txt", "text");
  // amd64 from one.exe and x86 from two.exe; three.exe repeats amd64 and is dropped, and
  // readme.txt and missing.exe add nothing, giving "amd64/x86".
  EXPECT_EQ(qbcd::ProgramsMachineTypes(
                {"C:\\A\\one.exe", "C:\\A\\readme.txt", "C:\\A\\two.exe", "C:\\A\\three.exe", "C:\\A\\missing.exe"}),
            "amd64/x86");
  // An empty list gives an empty text.
  EXPECT_EQ(qbcd::ProgramsMachineTypes({}), "");
}

}  // namespace
