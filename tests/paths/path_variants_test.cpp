// Expansion of paths through PathVariants: order, fixed drives, escaping and the self-reference guard.
#include "creator/paths/path_variants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "creator/paths/placeholders.h"
#include "platform/platform.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

using qbcd::PathVariants;
using qbcd::TPathVariants;

// This replaces the named entry's values in the shared table; AddValue keeps them sorted, so
// {"a","b"} stays in that order.
void SetVariants(const std::string& name, const std::vector<std::string>& values) {
  auto& entry = PathVariants().FindOrAdd(name);
  entry.Values.clear();
  for (const auto& value : values) TPathVariants::AddValue(entry, value);
}

std::vector<std::string> Expand(const std::string& path) {
  std::vector<std::string> results;
  qbcd::SolvePathVariants(path, results);
  return results;
}

class PathVariantsTest : public ::testing::Test {
 protected:
  // The table is shared by every test, so it is cleared on both sides. Each test starts with <$P>
  // entered before <$Q>, and no values leak into other tests.
  void SetUp() override {
    PathVariants().Clear();
    SetVariants("<$P>", {"a", "b"});
    SetVariants("<$Q>", {"x", "y"});
  }
  void TearDown() override { PathVariants().Clear(); }
};

// In "<$Q>\\<$P>", <$P>, which comes first in the table, decides the outer grouping with its later
// value first: the b results come before the a results, with x before y inside each group. Lookup
// is case-sensitive, so "<$p>" stays as it is. FindPlaceholder gives the 1-based position of the
// table's first placeholder found: "<$P>" starts at index 8, so it returns 9. It returns 0 when
// there is none.
TEST_F(PathVariantsTest, OrderFollowsTheLastEntryFirstExpansion) {
  EXPECT_EQ(Expand("no placeholder"), (std::vector<std::string>{"no placeholder"}));
  EXPECT_EQ(Expand("<$Q>\\<$P>"), (std::vector<std::string>{"x\\b", "y\\b", "x\\a", "y\\a"}))
      << "the placeholder first in the table is expanded first, wherever it stands";
  EXPECT_EQ(Expand("<$P><$P>"), (std::vector<std::string>{"ba", "bb", "aa", "ab"}));
  EXPECT_EQ(Expand("<$p>\\x"), (std::vector<std::string>{"<$p>\\x"}));
  EXPECT_EQ(qbcd::FindPlaceholder("..<$Q>..<$P>"), 9);
  EXPECT_EQ(qbcd::FindPlaceholder("nothing"), 0);
}

// An empty value list yields no paths at all, rather than the path with the placeholder left in.
TEST_F(PathVariantsTest, EmptyValueListRemovesThePath) {
  SetVariants("<$FIXEDDRIVES>", {});
  EXPECT_TRUE(Expand("<$FIXEDDRIVES>\\Tools").empty());
}

// Values are escaped only when "<regexpr>" opens the path. In "k=<regexpr>..." the value goes in
// as it is.
TEST_F(PathVariantsTest, RegExprMarkerEscapesValuesAtTheStartOnly) {
  SetVariants("<$PF>", {"C:\\Program Files (x86)"});
  EXPECT_EQ(Expand("<regexpr><$PF>\\a"), (std::vector<std::string>{"<regexpr>C:\\\\Program Files \\(x86\\)\\a"}));
  EXPECT_EQ(Expand("k=<regexpr><$PF>"), (std::vector<std::string>{"k=<regexpr>C:\\Program Files (x86)"}));
}

// An inserted value is not expanded again, even when it holds its own or another placeholder. The
// "<$P>" written in the path itself is still expanded, giving b and then a.
TEST_F(PathVariantsTest, ValueHoldingItsOwnPlaceholderIsInsertedOnce) {
  SetVariants("<$SELF>", {"C:\\<$SELF>\\x", "D:"});
  EXPECT_EQ(Expand("<$SELF>\\App"), (std::vector<std::string>{"C:\\<$SELF>\\x\\App", "D:\\App"}));
  SetVariants("<$LOOP>", {"<$P>-<$LOOP>"});
  EXPECT_EQ(Expand("<$LOOP>|<$P>"), (std::vector<std::string>{"<$P>-<$LOOP>|b", "<$P>-<$LOOP>|a"}));
}

struct DriveCase {
  const char* name;
  std::vector<std::string> extraDrives;  // "D=fixed,drive_d" lines for machine.ini
  std::vector<std::string> expected;
};

class FixedDrives : public ::testing::TestWithParam<DriveCase> {};

// TempMachine starts with a machine.ini that the appended lines extend. The write happens inside
// its own block, so the file is closed before it is read back or used.
TEST_P(FixedDrives, OneValuePerFixedDriveFromCToW) {
  qbcd_test::TempMachine machine;
  {
    std::ofstream ini(machine.Folder() + "/machine.ini", std::ios::app);
    for (const auto& line : GetParam().extraDrives) ini << line << "\n";
  }
  if (GetParam().extraDrives.empty()) {
    // A machine whose only fixed drive is Y: the letters past W are never probed.
    std::string text;
    std::ifstream in(machine.Folder() + "/machine.ini");
    // Rewriting the "C=" line makes Y the machine's only fixed drive.
    for (std::string line; std::getline(in, line);)
      text += (line.rfind("C=", 0) == 0 ? "Y=fixed,drive_c" : line) + "\n";
    in.close();
    std::ofstream(machine.Folder() + "/machine.ini") << text;
  }
  // The services are reset only after machine.ini has its final text, and the table is cleared, so
  // AddFixedDrives alone fills <$FIXEDDRIVES>.
  platform::ResetServices();
  PathVariants().Clear();
  qbcd::AddFixedDrives();
  // E is a cdrom and is left out; each fixed drive gives a value like "C:", and expanding the path
  // then yields one path per drive.
  EXPECT_EQ(PathVariants().Find("<$FIXEDDRIVES>")->Values, GetParam().expected);
  std::vector<std::string> tools;
  for (const auto& drive : GetParam().expected) tools.push_back(drive + "\\Tools");
  EXPECT_EQ(Expand("<$FIXEDDRIVES>\\Tools"), tools);
  PathVariants().Clear();
}

INSTANTIATE_TEST_SUITE_P(Machines, FixedDrives,
                         ::testing::Values(DriveCase{"CAndD", {"D=fixed,drive_d", "E=cdrom,drive_e"}, {"C:", "D:"}},
                                           DriveCase{"OnlyY", {}, {}}),
                         qbcd_test::CaseName());

}  // namespace
