// The table rules and the text helpers the placeholder answers depend on.
#include "creator/paths/path_tables.h"

#include <gtest/gtest.h>

#include "creator/paths/placeholders.h"
#include "tests/support/case_names.h"

namespace {

using qbcd::TPathValues;
using qbcd::TPathVariants;

// Append keeps duplicate names. Value and Store act on the first entry whose name matches
// regardless of case. Storing "" removes that entry, so "two" moves to the front. Storing "" under
// an absent name adds nothing, while a new non-empty name is appended last. An absent name reads
// as "".
TEST(PathValues, FirstEntryOfANameIsReadAndStored) {
  TPathValues values;
  values.Append("<$A>", "one");
  values.Append("<$A>", "two");
  EXPECT_EQ(values.Value("<$a>"), "one");
  values.Store("<$A>", "three");
  EXPECT_EQ(values.Lines(), (std::vector<std::string>{"<$A>=three", "<$A>=two"}));
  values.Store("<$A>", "");
  EXPECT_EQ(values.Lines(), (std::vector<std::string>{"<$A>=two"}));
  values.Store("<$B>", "");
  values.Store("<$C>", "c");
  EXPECT_EQ(values.Lines(), (std::vector<std::string>{"<$A>=two", "<$C>=c"}));
  EXPECT_EQ(values.Value("<$NONE>"), "");
}

// Values are kept sorted regardless of case: "" comes first, and "C:\\Program Files" is dropped
// because "c:\\program files" came first. FindOrAdd returns the existing entry for any spelling of
// the name, as the address check proves.
TEST(PathVariants, ValuesStaySortedAndDistinctIgnoringCase) {
  TPathVariants variants;
  auto& entry = variants.FindOrAdd("<$PROGRAMFILES>");
  for (const char* value : {"C:\\Program Files (x86)", "c:\\program files", "C:\\Program Files", ""})
    TPathVariants::AddValue(entry, value);
  EXPECT_EQ(entry.Values, (std::vector<std::string>{"", "c:\\program files", "C:\\Program Files (x86)"}));
  EXPECT_EQ(&variants.FindOrAdd("<$programfiles>"), &entry);
}

struct TextCase {
  const char* name;
  const char* input;
  const char* expected;
};

class NormalizePath : public ::testing::TestWithParam<TextCase> {};
// Runs of backslashes become one and one trailing backslash goes. This turns "C:\\" into "C:" and
// the UNC prefix into a single backslash.
TEST_P(NormalizePath, CollapsesBackslashesAndDropsOneTrailing) {
  EXPECT_EQ(qbcd::NormalizePath(GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, NormalizePath,
    ::testing::Values(TextCase{"RunsOfBackslashesCollapse", "C:\\\\dir\\\\\\sub\\", "C:\\dir\\sub"},
                      TextCase{"DriveRootLosesItsBackslash", "C:\\", "C:"},
                      TextCase{"UncPrefixCollapses", "\\\\server\\share", "\\server\\share"}, TextCase{"Empty", "", ""},
                      TextCase{"AlreadyNormal", "C:\\Windows", "C:\\Windows"}),
    qbcd_test::CaseName());

class EscapeRegExpr : public ::testing::TestWithParam<TextCase> {};
// Only backslashes, parentheses and dots are escaped; "*", "+" and brackets pass through
// unchanged.
TEST_P(EscapeRegExpr, EscapesBackslashParenthesesAndDots) {
  EXPECT_EQ(qbcd::EscapeRegExpr(GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Table, EscapeRegExpr,
                         ::testing::Values(TextCase{"BackslashesAndParentheses", "C:\\Program Files (x86)",
                                                    "C:\\\\Program Files \\(x86\\)"},
                                           TextCase{"DotsButNoOtherOperators", "a.b*c+[d]", "a\\.b*c+[d]"}),
                         qbcd_test::CaseName());

}  // namespace
