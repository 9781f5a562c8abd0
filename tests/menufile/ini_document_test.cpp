// The in-memory INI document: names without regard to letter case, order of sections and keys,
// replacement of values and the saved text.
#include "shared/menufile/ini_document.h"

#include <gtest/gtest.h>

namespace menufile {
namespace {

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

TEST(MemIniFile, LoadReplacesTheWholeDocument) {
  TMemIniFile ini;
  ini.WriteString("old", "k", "v");
  ini.LoadFromText("[new]\nk = v\n");
  EXPECT_EQ(ini.SaveToText(), "[new]\r\nk=v\r\n\r\n");
}

TEST(CaseFolding, ComparesAsciiAndLatin1LettersOnly) {
  EXPECT_TRUE(SameTextIgnoringCase("Abc\xE9\xFE", "aBC\xC9\xDE"));
  EXPECT_FALSE(SameTextIgnoringCase("\xF7", "\xD7"));  // division and multiplication signs
  EXPECT_FALSE(SameTextIgnoringCase("[", "{"));
  EXPECT_FALSE(SameTextIgnoringCase("ab", "abc"));
  EXPECT_TRUE(EndsWithIgnoringCase("Dir\\MyTool.EXE", "tool.exe"));
  EXPECT_TRUE(EndsWithIgnoringCase("x", ""));
  EXPECT_FALSE(EndsWithIgnoringCase("ol.exe", "tool.exe"));
}

}  // namespace
}  // namespace menufile
