// The machine type read from program files' PE headers on a simulated machine.
#include "creator/files/program_machine.h"

#include <gtest/gtest.h>

#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

// A program file as a linker lays it out: "MZ", the PE header's offset at 0x3C, "PE\0\0", the machine.
std::string Program(uint16_t machine, uint32_t headerAt = 0x80) {
  std::string bytes(headerAt + 24, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  for (int i = 0; i < 4; ++i) bytes[0x3C + i] = static_cast<char>((headerAt >> (8 * i)) & 0xFF);
  bytes.replace(headerAt, 4, std::string("PE\0\0", 4));
  bytes[headerAt + 4] = static_cast<char>(machine & 0xFF);
  bytes[headerAt + 5] = static_cast<char>(machine >> 8);
  return bytes;
}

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

INSTANTIATE_TEST_SUITE_P(Headers, ProgramMachine,
                         ::testing::Values(MachineCase{"I386", Program(0x014C), "x86"},
                                           MachineCase{"X8664", Program(0x8664), "amd64"},
                                           MachineCase{"Arm64", Program(0xAA64), "arm64"},
                                           MachineCase{"HeaderFarIntoTheFile", Program(0x8664, 0x400), "amd64"},
                                           MachineCase{"UnknownMachine", Program(0x01C4), ""},
                                           MachineCase{"NoMzSignature", "PK" + Program(0x014C).substr(2), ""},
                                           MachineCase{"HeaderOffsetBeyondTheEnd", Program(0x014C).substr(0, 0x60), ""},
                                           MachineCase{"NoPeSignature", Program(0x014C).replace(0x80, 2, "NE"), ""},
                                           MachineCase{"TooShort", "MZ", ""}),
                         qbcd_test::CaseName());

TEST(ProgramsMachineTypes, JoinsEachTypeOnceInFirstSeenOrderAndSkipsWhatIsNoProgram) {
  qbcd_test::TempMachine machine;
  machine.WriteFile("C:\\A\\one.exe", Program(0x8664));
  machine.WriteFile("C:\\A\\two.exe", Program(0x014C));
  machine.WriteFile("C:\\A\\three.exe", Program(0x8664));
  machine.WriteFile("C:\\A\\readme.txt", "text");
  EXPECT_EQ(qbcd::ProgramsMachineTypes(
                {"C:\\A\\one.exe", "C:\\A\\readme.txt", "C:\\A\\two.exe", "C:\\A\\three.exe", "C:\\A\\missing.exe"}),
            "amd64/x86");
  EXPECT_EQ(qbcd::ProgramsMachineTypes({}), "");
}

}  // namespace
