// The in-memory INI document: names without regard to letter case, order of sections and keys,
// replacement of values and the saved text.
#include "shared/menufile/ini_document.h"

#include <gtest/gtest.h>

#include <array>

#include "base/text_rules.h"
#include "tests/support/case_names.h"

namespace menufile {
namespace {

// Writing "FIRST"/"KEY" lands on the existing "First"/"Key", so the section and key keep their
// first spelling and place and only the value becomes 3. "Other" is added after Key in the same
// section. The saved text uses CRLF and ends every section with a blank line.
TEST(MemIniFile, WriteReplacesUnderAnyLetterCaseAndKeepsPlaces) {
  TMemIniFile ini;
  ini.WriteString("First", "Key", "1");
  ini.WriteString("Second", "Key", "2");
  ini.WriteString("FIRST", "KEY", "3");
  ini.WriteString("first", "Other", "4");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(ini.ReadString("first", "key", "-"), "3");
  EXPECT_EQ(ini.SaveToText(), "[First]\r\nKey=3\r\nOther=4\r\n\r\n[Second]\r\nKey=2\r\n\r\n");
}

// A read falls back to the default when either the section or the key is absent. ValueExists and
// SectionExists match names regardless of letter case.
TEST(MemIniFile, MissingSectionOrKeyGivesTheDefault) {
  TMemIniFile ini;
  ini.LoadFromText("[s]\r\nk=v\r\n");
  EXPECT_EQ(ini.ReadString("s", "other", "default"), "default");
  EXPECT_EQ(ini.ReadString("t", "k", "default"), "default");
  EXPECT_TRUE(ini.ValueExists("S", "K"));
  EXPECT_FALSE(ini.ValueExists("s", "other"));
  EXPECT_TRUE(ini.SectionExists("S"));
  EXPECT_FALSE(ini.SectionExists("t"));
}

// LoadFromText drops everything written before it. It accepts LF line ends and blanks around "=",
// yet saving normalises them, so "k = v" comes back as "k=v" with CRLF.
TEST(MemIniFile, LoadReplacesTheWholeDocument) {
  TMemIniFile ini;
  ini.WriteString("old", "k", "v");
  ini.LoadFromText("[new]\nk = v\n");
  EXPECT_EQ(ini.SaveToText(), "[new]\r\nk=v\r\n\r\n");
}

// The folded pairs differ by 0x20, yet so do "\xF7"/"\xD7" and "["/"{", which must stay distinct;
// only letters fold. An empty suffix matches any text, and a suffix longer than the text never
// does.
TEST(CaseFolding, ComparesAsciiAndLatin1LettersOnly) {
  EXPECT_TRUE(text_rules::SameTextAnsi("Abc\xE9\xFE", "aBC\xC9\xDE"));
  EXPECT_FALSE(text_rules::SameTextAnsi("\xF7", "\xD7"));  // division and multiplication signs
  EXPECT_FALSE(text_rules::SameTextAnsi("[", "{"));
  EXPECT_FALSE(text_rules::SameTextAnsi("ab", "abc"));
  EXPECT_TRUE(EndsWithTextAnsi("Dir\\MyTool.EXE", "tool.exe"));
  EXPECT_TRUE(EndsWithTextAnsi("x", ""));
  EXPECT_FALSE(EndsWithTextAnsi("ol.exe", "tool.exe"));
}

// After a second load, "old" is not found even through a different spelling. Writing "OLD"
// therefore creates a new section, spelled "OLD" and placed last, while "KEPT" still finds the
// loaded "kept".
TEST(MemIniFile, LoadForgetsTheSectionsItReplaces) {
  TMemIniFile ini;
  ini.LoadFromText("[old]\r\nk=1\r\n[kept]\r\n");
  ini.LoadFromText("[kept]\r\n[new]\r\n");
  EXPECT_FALSE(ini.SectionExists("old"));
  EXPECT_EQ(ini.ReadString("old", "k", "default"), "default");
  ini.WriteString("OLD", "k", "2");
  ini.WriteString("KEPT", "k", "3");
  EXPECT_EQ(ini.SaveToText(), "[kept]\r\nk=3\r\n\r\n[new]\r\n\r\n[OLD]\r\nk=2\r\n\r\n");
}

// The copy's lookups must resolve to the copy's own sections: "A" finds its "a" and "b" is added
// there alone. The original keeps k=1 and gains no "b".
TEST(MemIniFile, ACopyFindsItsOwnSections) {
  TMemIniFile ini;
  ini.LoadFromText("[a]\r\nk=1\r\n");
  TMemIniFile copy = ini;
  copy.WriteString("b", "k", "2");
  copy.WriteString("A", "k", "3");
  EXPECT_EQ(copy.ReadSections(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(copy.ReadString("B", "K", "-"), "2");
  EXPECT_EQ(ini.ReadString("a", "k", "-"), "1");
  EXPECT_FALSE(ini.SectionExists("b"));
}

// "[s0]" to "[s<count - 1>]", each with "k=<its number>".
std::string NumberedSections(int count) {
  // For example, a count of 2 gives "[s0]\r\nk=0\r\n[s1]\r\nk=1\r\n".
  std::string text;
  for (int i = 0; i < count; ++i) text += "[s" + std::to_string(i) + "]\r\nk=" + std::to_string(i) + "\r\n";
  return text;
}

std::vector<std::string> NumberedNames(int count) {
  // These are the same names, in the same order, that NumberedSections writes, for comparison with
  // ReadSections.
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("s" + std::to_string(i));
  return names;
}

using Triple = std::array<std::string, 3>;

// A text loaded, values written after it, and what the document then holds: its sections in order
// and values read as {section, key, value} ("-" for the default).
struct SectionCase {
  const char* name;
  std::string text;
  // These are applied in order after the load, so later writes can find sections created by
  // earlier ones.
  std::vector<Triple> writes;
  std::vector<std::string> sections;
  std::vector<Triple> reads;
};

class SectionLookup : public testing::TestWithParam<SectionCase> {};

// Each read's failure message names its section and key, so the failing lookup is visible among
// many.
TEST_P(SectionLookup, FindsTheFirstSectionOfTheName) {
  TMemIniFile ini;
  ini.LoadFromText(GetParam().text);
  for (const auto& [section, key, value] : GetParam().writes) ini.WriteString(section, key, value);
  EXPECT_EQ(ini.ReadSections(), GetParam().sections);
  for (const auto& [section, key, value] : GetParam().reads)
    EXPECT_EQ(ini.ReadString(section, key, "-"), value) << "[" << section << "] " << key;
}

// The vector is taken by value, so the caller's list is left unchanged.
std::vector<std::string> Plus(std::vector<std::string> names, const std::string& last) {
  names.push_back(last);
  return names;
}

// "[zED]" continues "Zed": B=2 joins it, so only two sections exist. In the Latin-1 case, k stays
// 1 under the first header while m=3 is added, and "\xF7"/"\xD7" remain two sections. Writes to
// "B" and "A" find loaded sections, while "c" is new and goes last. With 2000 sections, "S1999"
// still reaches "s1999" and "s2000" gives the default. A repeated "[S7]" after them continues s7,
// and only "new" is appended.
INSTANTIATE_TEST_SUITE_P(
    MemIniFile, SectionLookup,
    testing::Values(SectionCase{"RepeatedHeaderContinuesTheFirstUnderAnySpelling",
                                "[Zed]\nA=1\n[b]\n[zED]\nB=2\n",
                                {},
                                {"Zed", "b"},
                                {{"ZED", "a", "1"}, {"zed", "b", "2"}, {"b", "a", "-"}}},
                    SectionCase{"Latin1LettersFoldButSignsDoNot",
                                "[caf\xE9]\nk=1\n[CAF\xC9]\nk=2\nm=3\n[\xF7]\nk=4\n[\xD7]\nk=5\n",
                                {},
                                {"caf\xE9", "\xF7", "\xD7"},
                                {{"CAF\xC9", "k", "1"}, {"Caf\xC9", "m", "3"}, {"\xF7", "k", "4"}, {"\xD7", "k", "5"}}},
                    SectionCase{"WrittenSectionsGoLastAndHeldOnesAreFound",
                                "[a]\nk=1\n[b]\n",
                                {{"B", "k", "2"}, {"c", "k", "3"}, {"A", "k", "4"}, {"C", "m", "5"}},
                                {"a", "b", "c"},
                                {{"a", "k", "4"}, {"b", "K", "2"}, {"C", "K", "3"}, {"c", "m", "5"}}},
                    SectionCase{"EachOfManySectionsIsFound",
                                NumberedSections(2000),
                                {{"S1999", "m", "x"}},
                                NumberedNames(2000),
                                {{"s0", "k", "0"},
                                 {"S1000", "k", "1000"},
                                 {"s1999", "k", "1999"},
                                 {"s1999", "m", "x"},
                                 {"s2000", "k", "-"}}},
                    SectionCase{"RepeatAfterManySectionsContinuesTheFirst",
                                NumberedSections(2000) + "[S7]\nm=7\n[new]\n",
                                {},
                                Plus(NumberedNames(2000), "new"),
                                {{"s7", "k", "7"}, {"s7", "m", "7"}}}),
    qbcd_test::CaseName());

}  // namespace
}  // namespace menufile
