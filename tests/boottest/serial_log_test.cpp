// What the boot test reads from the serial port: goal lines found whole and parsed, half-written or
// malformed ones not taken, Secure Boot's refusal told from other load failures, and a report's
// last lines free of a UEFI console's escape sequences.
#include "tools/boottest/serial_log.h"

#include <gtest/gtest.h>

#include "tests/support/case_names.h"

namespace boottest {
namespace {

// The expected outcome for one serial capture. When Found is false the remaining fields are not
// checked.
struct GoalCase {
  const char* name;
  const char* Serial;
  bool Found;
  bool Menu;
  int Entries;
  const char* Firmware;
  const char* BuildId;
};

class GoalLines : public ::testing::TestWithParam<GoalCase> {};

TEST_P(GoalLines, AreFoundWholeAndParsed) {
  const GoalCase& c = GetParam();
  std::optional<TGoalLine> goal = FindGoalLine(c.Serial);
  // ASSERT stops the case here, so a missing goal is never dereferenced below.
  ASSERT_EQ(goal.has_value(), c.Found);
  if (!goal) return;
  EXPECT_EQ(goal->Menu, c.Menu);
  EXPECT_EQ(goal->Entries, c.Entries);
  EXPECT_EQ(goal->Firmware, c.Firmware);
  EXPECT_EQ(goal->BuildId, c.BuildId);
}

// A goal line counts only once its line end has arrived: LineStillBeingWritten has no newline and
// is not taken. A menu line needs an entry count and a build id after the firmware. Escape
// sequences in front of a sample line do not hide it. The sample-kit notice alone is not a goal.
INSTANTIATE_TEST_SUITE_P(
    Serial, GoalLines,
    ::testing::Values(
        GoalCase{"MenuLine",
                 "QuarnyBootCD menu: wpeinit ended with exit code 0\r\nQuarnyBootCD menu ready: 12 entries, UEFI, "
                 "20261213-0705 amd64\r\n",
                 true, true, 12, "UEFI", "20261213-0705 amd64"},
        GoalCase{"MenuLineWithoutEntries", "QuarnyBootCD menu ready: 0 entries, BIOS, unknown\n", true, true, 0, "BIOS",
                 "unknown"},
        GoalCase{"SampleLineAfterConsoleEscapes", "\x1b[2J\x1b[01;01HQuarnyBootCD sample boot code reached (UEFI)\r\n",
                 true, false, 0, "UEFI", ""},
        GoalCase{
            "SampleLineOfTheBiosBootSector",
            "QuarnyBootCD sample kit: put a real kit's files in place to boot Windows PE.\r\nQuarnyBootCD sample boot "
            "code reached (BIOS)\r\n",
            true, false, 0, "BIOS", ""},
        GoalCase{"LineStillBeingWritten", "QuarnyBootCD menu ready: 3 entries, BIOS, 2026", false, false, 0, "", ""},
        GoalCase{"EntryCountMissing", "QuarnyBootCD menu ready: entries, BIOS, x\r\n", false, false, 0, "", ""},
        GoalCase{"BuildIdMissing", "QuarnyBootCD menu ready: 3 entries, BIOS\r\n", false, false, 0, "", ""},
        GoalCase{"SampleKitMessageAlone",
                 "QuarnyBootCD sample kit: put a real kit's files in place to boot Windows PE.\r\n", false, false, 0,
                 "", ""},
        GoalCase{"NothingAtAll", "", false, false, 0, "", ""}),
    qbcd_test::CaseName());

// Only a load failure ending in Access Denied counts as a refusal; Not Found does not. The third
// line lacks its CRLF, so it is not yet taken even though it ends in Access Denied.
TEST(SecureBoot, RefusalIsAnAccessDeniedLoadAndNothingElse) {
  EXPECT_TRUE(
      ShowsSecureBootRefusal("BdsDxe: failed to load Boot0001 \"UEFI QEMU DVD-ROM QM00005 \" from "
                             "PciRoot(0x0)/Pci(0x1F,0x2): Access Denied\r\n"));
  EXPECT_FALSE(
      ShowsSecureBootRefusal("BdsDxe: failed to load Boot0002 \"UEFI PXEv4 (MAC:525400123456)\" from "
                             "PciRoot(0x0)/Pci(0x2,0x0): Not Found\r\n"));
  EXPECT_FALSE(ShowsSecureBootRefusal("BdsDxe: failed to load Boot0001 from X: Access Denied"))
      << "a line still being written";
}

// The capture holds seven pieces: "first", the escaped BdsDxe line, a blank line, "  [Link:up]
// ", a bare-CR split into "Press Ctrl-B..." and "net0: ok", and the unterminated "half". Once the
// blank line is dropped, the last 5 exclude "first". Trailing spaces are trimmed but leading ones
// are kept. Asking for 10 returns everything, starting at "first".
TEST(SerialTail, KeepsTheLastLinesWithoutEscapesOrBlankLines) {
  std::string serial =
      "first\r\n\x1b[0m\x1b[37m\x1b[40mBdsDxe: loading Boot0001\r\n\r\n  [Link:up]   \r\nPress Ctrl-B...\rnet0: "
      "ok\r\nhalf";
  EXPECT_EQ(LastLines(serial, 5), (std::vector<std::string>{"BdsDxe: loading Boot0001", "  [Link:up]",
                                                            "Press Ctrl-B...", "net0: ok", "half"}));
  EXPECT_EQ(LastLines(serial, 10).front(), "first");
}

}  // namespace
}  // namespace boottest
