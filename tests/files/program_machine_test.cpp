// The machine type read from program files' PE headers on a simulated machine.
#include "creator/files/program_machine.h"

#include <gtest/gtest.h>

#include "tests/support/case_names.h"
#include "tests/support/pe_program.h"
#include "tests/support/temp_machine.h"

namespace {

using qbcd_test::PeProgram;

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

TEST(ProgramsMachineTypes, JoinsEachTypeOnceInFirstSeenOrderAndSkipsWhatIsNoProgram) {
  qbcd_test::TempMachine machine;
  machine.WriteFile("C:\\A\\one.exe", PeProgram(0x8664));
  machine.WriteFile("C:\\A\\two.exe", PeProgram(0x014C));
  machine.WriteFile("C:\\A\\three.exe", PeProgram(0x8664));
  machine.WriteFile("C:\\A\\readme.txt", "text");
  EXPECT_EQ(qbcd::ProgramsMachineTypes(
                {"C:\\A\\one.exe", "C:\\A\\readme.txt", "C:\\A\\two.exe", "C:\\A\\three.exe", "C:\\A\\missing.exe"}),
            "amd64/x86");
  EXPECT_EQ(qbcd::ProgramsMachineTypes({}), "");
}

}  // namespace
