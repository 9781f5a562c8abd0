// The string rules, each function over a table of its main cases and its edges: empty texts,
// separators at either end, drive roots, and bytes above 127 that ASCII rules must leave alone.
#include "base/text_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/case_names.h"

namespace {

using namespace text_rules;

// A function of one text answering a text, with its answers for each case.
struct OneTextCase {
  // Turned into the test's name by qbcd_test::CaseName, so it has to stay unique within its suite
  // after sanitizing.
  const char* name;
  std::string Text;
  std::string Expected;
};

// TrimControls, TrimControlsView and TrimControlsRight against one table: Right keeps the leading bytes.
struct TrimCase {
  const char* name;
  std::string Text;
  // Expected from both TrimControls and TrimControlsView.
  std::string Both;
  // Expected from TrimControlsRight: only the end is trimmed, so any leading control bytes remain.
  std::string Right;
};

class TrimsControls : public ::testing::TestWithParam<TrimCase> {};

// All three functions run on the same input, so a case checks that the string and view versions
// agree and that the right-only trim differs only at the start.
TEST_P(TrimsControls, AtBothEndsOrTheRightOne) {
  EXPECT_EQ(TrimControls(GetParam().Text), GetParam().Both);
  EXPECT_EQ(TrimControlsView(GetParam().Text), GetParam().Both);
  EXPECT_EQ(TrimControlsRight(GetParam().Text), GetParam().Right);
}

// Literals are split after hex escapes because an escape swallows any hex digits that follow:
// written as one literal, 0x7F followed by 'a' would become a single escape. In OtherControlBytes
// the explicit length 4 keeps the trailing NUL in the text, and both trims drop it. 0x7F and 0xA0
// count as no control bytes, so nothing is trimmed from that case.
INSTANTIATE_TEST_SUITE_P(Texts, TrimsControls,
                         ::testing::Values(TrimCase{"Empty", "", "", ""},
                                           TrimCase{"OnlyControls", " \t\r\n\x01", "", ""},
                                           TrimCase{"Blanks", "  a b \t", "a b", "  a b"},
                                           TrimCase{"OtherControlBytes",
                                                    std::string("\x01\x1f"
                                                                "x\0",
                                                                4),
                                                    "x",
                                                    "\x01\x1f"
                                                    "x"},
                                           TrimCase{"DeleteAndNonBreakingSpaceStay",
                                                    "\x7f"
                                                    "a\xa0",
                                                    "\x7f"
                                                    "a\xa0",
                                                    "\x7f"
                                                    "a\xa0"},
                                           TrimCase{"InnerControlsStay", " a\r\nb ", "a\r\nb", " a\r\nb"}),
                         qbcd_test::CaseName());

class TrimsBlanks : public ::testing::TestWithParam<OneTextCase> {};

// Unlike TrimControls, only space, tab, CR and LF count here, so 0x01 and 0x1F at the ends stay,
// as OtherControlBytesStay expects.
TEST_P(TrimsBlanks, OnlySpacesTabsAndLineBreaks) {
  EXPECT_EQ(TrimBlanks(GetParam().Text), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, TrimsBlanks,
                         ::testing::Values(OneTextCase{"Empty", "", ""}, OneTextCase{"OnlyBlanks", " \t\r\n", ""},
                                           OneTextCase{"BothEnds", "\t a b \r\n", "a b"},
                                           OneTextCase{"OtherControlBytesStay", "\x01 a \x1f", "\x01 a \x1f"},
                                           OneTextCase{"NonAsciiStays", " \xe9t\xe9 ", "\xe9t\xe9"}),
                         qbcd_test::CaseName());

// UpperAscii and LowerAscii of a text, and of each of its bytes alone.
struct CaseFoldCase {
  const char* name;
  std::string Text;
  std::string Upper;
  std::string Lower;
};

class FoldsAsciiCase : public ::testing::TestWithParam<CaseFoldCase> {};

// The loop indexes Upper and Lower by each position of Text, so every case's Upper and Lower must
// be exactly as long as Text.
TEST_P(FoldsAsciiCase, OfLettersAToZOnly) {
  const auto& fold = GetParam();
  EXPECT_EQ(UpperAscii(fold.Text), fold.Upper);
  EXPECT_EQ(LowerAscii(fold.Text), fold.Lower);
  for (size_t i = 0; i < fold.Text.size(); ++i) {
    EXPECT_EQ(UpperAscii(fold.Text[i]), fold.Upper[i]) << i;
    EXPECT_EQ(LowerAscii(fold.Text[i]), fold.Lower[i]) << i;
  }
}

// NeighboursOfTheLetters uses '@', '[', '`' and '{', the ASCII bytes just outside A-Z and a-z, to
// catch off-by-one range checks. Bytes above 127 must come back unchanged from both folds.
INSTANTIATE_TEST_SUITE_P(
    Texts, FoldsAsciiCase,
    ::testing::Values(CaseFoldCase{"Empty", "", "", ""}, CaseFoldCase{"Letters", "aZ09mM", "AZ09MM", "az09mm"},
                      CaseFoldCase{"NeighboursOfTheLetters", "@[`{", "@[`{", "@[`{"},
                      CaseFoldCase{"PathSeparators", "C:\\a\\", "C:\\A\\", "c:\\a\\"},
                      CaseFoldCase{"Latin1LettersStay", "\xe9\xc9\xff", "\xe9\xc9\xff", "\xe9\xc9\xff"}),
    qbcd_test::CaseName());

// Two texts compared by the ASCII and the Latin-1 rules.
struct ComparisonCase {
  const char* name;
  std::string A, B;
  // Expected as -1, 0 or 1; Sign reduces the actual result to the same form.
  int Order;  // CompareTextAscii's sign
  // Expected from SameTextAnsi, which folds more letters than the ASCII rules do.
  bool SameAnsi;
};

class ComparesText : public ::testing::TestWithParam<ComparisonCase> {};

// Maps any negative value to -1 and any positive one to 1, so a comparison answering -32 still
// matches an Order of -1.
int Sign(int value) {
  return (value > 0) - (value < 0);
}

// Swapping the operands must flip the sign, and SameTextAscii must agree with CompareTextAscii
// giving zero.
TEST_P(ComparesText, ByTheirFoldedLetters) {
  const auto& comparison = GetParam();
  EXPECT_EQ(Sign(CompareTextAscii(comparison.A, comparison.B)), comparison.Order);
  EXPECT_EQ(Sign(CompareTextAscii(comparison.B, comparison.A)), -comparison.Order) << "the other way round";
  EXPECT_EQ(SameTextAscii(comparison.A, comparison.B), comparison.Order == 0);
  EXPECT_EQ(SameTextAnsi(comparison.A, comparison.B), comparison.SameAnsi);
}

// In LettersComparedInUpperCase, 'a' folds to 'A' (0x41), which sorts below '_' (0x5F); unfolded,
// 'a' (0x61) would sort after it. BytesAbove127SortLast places 0xE9 after 'z', so bytes are
// compared as unsigned. In Latin1LettersOnlyAnsiFolds the ASCII order puts 0xE9 after 0xC9,
// answering 1, while the ANSI rules call the texts equal. DivisionSignIsNoLetter checks that 0xF7
// and 0xD7 are not folded together, although they are 0x20 apart like a letter pair.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ComparesText,
    ::testing::Values(ComparisonCase{"BothEmpty", "", "", 0, true}, ComparisonCase{"EmptyFirst", "", "a", -1, false},
                      ComparisonCase{"CaseAlone", "C:\\Program Files", "c:\\PROGRAM FILES", 0, true},
                      ComparisonCase{"PrefixSortsFirst", "abc", "ABCD", -1, false},
                      ComparisonCase{"LettersComparedInUpperCase", "a", "_", -1, false},
                      ComparisonCase{"BytesAbove127SortLast", "z", "\xe9", -1, false},
                      ComparisonCase{"Latin1LettersOnlyAnsiFolds", "caf\xe9", "CAF\xc9", 1, true},
                      ComparisonCase{"DivisionSignIsNoLetter", "\xf7", "\xd7", 1, false},
                      ComparisonCase{"TrailingBackslashCounts", "C:\\A", "C:\\A\\", -1, false}),
    qbcd_test::CaseName());

// The expectations are integers above 127, so the result must compare as an unsigned byte value
// and not as a negative char. 0xE0 becomes 0xC0 and 0xFE becomes 0xDE, but 0xF7 and 0xFF stay
// unchanged, and an already capital 0xC0 stays as it is.
TEST(UpperAnsi, FoldsLatin1LettersButNotTheSigns) {
  EXPECT_EQ(UpperAnsi('a'), 'A');
  EXPECT_EQ(UpperAnsi('\xe0'), 0xc0);
  EXPECT_EQ(UpperAnsi('\xfe'), 0xde);
  EXPECT_EQ(UpperAnsi('\xf7'), 0xf7) << "division sign";
  EXPECT_EQ(UpperAnsi('\xff'), 0xff) << "its capital is no Latin-1 byte";
  EXPECT_EQ(UpperAnsi('\xc0'), 0xc0);
  EXPECT_EQ(UpperAnsi('\\'), '\\');
}

struct FindCase {
  const char* name;
  std::string Text, What;
  // Index at which the search begins; it may equal or pass the text's length.
  size_t Start;
  // Index of the first match at or after Start, or kNone.
  size_t Expected;
};

class FindsText : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindsText, FromTheStartOnWithoutRegardToAsciiCase) {
  EXPECT_EQ(FindTextAscii(GetParam().Text, GetParam().What, GetParam().Start), GetParam().Expected);
}

constexpr size_t kNone = std::string_view::npos;

// Later finds the 'B' at index 2 regardless of case; FromStart begins at 3 and so finds the 'b' at
// 4. An empty What matches at Start as long as Start is within the text, even at its end, but
// StartPastTheEnd (4 on a 3-byte text) answers kNone. In NonAsciiBytesAsThemselves, 0xC9 and 0xE9
// do not fold together, so the first word is skipped and the match is at 5.
INSTANTIATE_TEST_SUITE_P(
    Searches, FindsText,
    ::testing::Values(FindCase{"First", "%ProgramFiles%\\x", "%programfiles%", 0, 0},
                      FindCase{"Later", "a\\B\\b", "b", 0, 2}, FindCase{"FromStart", "a\\B\\b", "b", 3, 4},
                      FindCase{"Missing", "abc", "abd", 0, kNone}, FindCase{"LongerThanText", "ab", "abc", 0, kNone},
                      FindCase{"EmptyTextEmptyWhat", "", "", 0, 0}, FindCase{"EmptyWhatAtStart", "abc", "", 2, 2},
                      FindCase{"StartAtTheEnd", "abc", "c", 3, kNone}, FindCase{"StartPastTheEnd", "abc", "", 4, kNone},
                      FindCase{"NonAsciiBytesAsThemselves", "CAF\xc9 caf\xe9", "caf\xe9", 0, 5}),
    qbcd_test::CaseName());

struct ReplaceCase {
  const char* name;
  std::string Text, Pattern, Replacement;
  // Expected from the case-sensitive replacement.
  std::string Exact;   // ReplaceAll
  // Expected when the pattern is matched regardless of ASCII case.
  std::string Folded;  // ReplaceAllTextAscii
};

class ReplacesText : public ::testing::TestWithParam<ReplaceCase> {};

// The expectations need the scan to resume after each inserted replacement:
// ReplacementHoldsThePattern turns "aa" into "aaaa" instead of looping forever. In
// ScansOnAfterEach, "aaa" gives "ba" because the match that overlaps at index 1 is never tried.
TEST_P(ReplacesText, EveryOccurrenceOnce) {
  const auto& replace = GetParam();
  EXPECT_EQ(ReplaceAll(replace.Text, replace.Pattern, replace.Replacement), replace.Exact);
  EXPECT_EQ(ReplaceAllTextAscii(replace.Text, replace.Pattern, replace.Replacement), replace.Folded);
}

// EmptyPattern must leave the text unchanged instead of inserting the replacement between every
// byte. In DoubledBackslashes the text is C:, two backslashes, A, two backslashes, and each pair
// collapses to one.
INSTANTIATE_TEST_SUITE_P(
    Replacements, ReplacesText,
    ::testing::Values(ReplaceCase{"Every", "a.b.c", ".", "\\", "a\\b\\c", "a\\b\\c"},
                      ReplaceCase{"CaseMatters", "<$ARCH> <$arch>", "<$ARCH>", "x86", "x86 <$arch>", "x86 x86"},
                      ReplaceCase{"ReplacementHoldsThePattern", "aa", "a", "aa", "aaaa", "aaaa"},
                      ReplaceCase{"ScansOnAfterEach", "aaa", "aa", "b", "ba", "ba"},
                      ReplaceCase{"EmptyPattern", "abc", "", "x", "abc", "abc"},
                      ReplaceCase{"EmptyText", "", "a", "b", "", ""},
                      ReplaceCase{"DoubledBackslashes", "C:\\\\A\\\\", "\\\\", "\\", "C:\\A\\", "C:\\A\\"},
                      ReplaceCase{"Latin1LettersNotFolded", "\xc9\xe9", "\xe9", "e",
                                  "\xc9"
                                  "e",
                                  "\xc9"
                                  "e"}),
    qbcd_test::CaseName());

struct LinesCase {
  const char* name;
  std::string Text;
  std::vector<std::string> Lines;
};

class SplitsLines : public ::testing::TestWithParam<LinesCase> {};

// CR, LF and CRLF each end a line. The expectations show that LF followed by CR is two ends, a
// final line end adds no empty line, and an empty text gives no lines at all.
TEST_P(SplitsLines, AtEveryLineEnd) {
  EXPECT_EQ(SplitLines(GetParam().Text), GetParam().Lines);
}

INSTANTIATE_TEST_SUITE_P(Texts, SplitsLines,
                         ::testing::Values(LinesCase{"Empty", "", {}}, LinesCase{"OneLineWithoutEnd", "a", {"a"}},
                                           LinesCase{"NoEmptyLineAfterTheLastEnd", "a\r\n", {"a"}},
                                           LinesCase{"EachLineEnd", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
                                           LinesCase{"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
                                           LinesCase{"EmptyLinesKept", "\r\n\r\n", {"", ""}},
                                           LinesCase{"CrAtTheVeryEnd", "a\r", {"a"}},
                                           LinesCase{"OtherBytesStay", "\xe9\t\x01\r\n", {"\xe9\t\x01"}}),
                         qbcd_test::CaseName());

// A Windows path cut at its last "\" or ":".
struct PathCase {
  const char* name;
  std::string Path;
  // Keeps its trailing backslash or colon, so Folder plus FileName gives back Path.
  std::string Folder;
  std::string FileName;
};

class SplitsPaths : public ::testing::TestWithParam<PathCase> {};

// '/' is no separator here, so SlashIsNoSeparator cuts at the backslash after the drive.
// DriveRelative cuts after the colon, leaving "C:" and "q.exe".
TEST_P(SplitsPaths, AfterTheLastBackslashOrColon) {
  EXPECT_EQ(ExtractFilePath(GetParam().Path), GetParam().Folder);
  EXPECT_EQ(ExtractFileName(GetParam().Path), GetParam().FileName);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SplitsPaths,
    ::testing::Values(PathCase{"Empty", "", "", ""}, PathCase{"NameAlone", "setup.exe", "", "setup.exe"},
                      PathCase{"Full", "C:\\Apps\\Q\\q.exe", "C:\\Apps\\Q\\", "q.exe"},
                      PathCase{"TrailingBackslash", "C:\\Apps\\", "C:\\Apps\\", ""},
                      PathCase{"DriveRoot", "C:\\", "C:\\", ""}, PathCase{"BareDrive", "C:", "C:", ""},
                      PathCase{"DriveRelative", "C:q.exe", "C:", "q.exe"},
                      PathCase{"Unc", "\\\\server\\share\\a.txt", "\\\\server\\share\\", "a.txt"},
                      PathCase{"SlashIsNoSeparator", "C:\\a/b.txt", "C:\\", "a/b.txt"},
                      PathCase{"NonAsciiName", "C:\\Caf\xe9\\\xe9t\xe9.txt", "C:\\Caf\xe9\\", "\xe9t\xe9.txt"}),
    qbcd_test::CaseName());

class ExcludesTrailingBackslash : public ::testing::TestWithParam<OneTextCase> {};

// Every trailing backslash goes, but a drive root keeps exactly one: a drive letter, colon and two
// backslashes become the drive letter, colon and one backslash.
TEST_P(ExcludesTrailingBackslash, ExceptAtARoot) {
  EXPECT_EQ(ExcludeTrailingBackslash(GetParam().Text), GetParam().Expected);
}

// A lone backslash stays, as the root of the current drive. A UNC share's trailing backslash is
// removed like any other. ShortRelativePath and OneLetter show that a short path is not taken for
// a drive root just because of its length.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExcludesTrailingBackslash,
    ::testing::Values(OneTextCase{"Empty", "", ""}, OneTextCase{"NoBackslash", "C:\\Work", "C:\\Work"},
                      OneTextCase{"One", "C:\\Work\\", "C:\\Work"},
                      OneTextCase{"Several", "C:\\Work\\\\\\", "C:\\Work"},
                      OneTextCase{"DriveRootKeepsIts", "C:\\", "C:\\"},
                      OneTextCase{"DriveRootKeepsOnlyOne", "C:\\\\", "C:\\"}, OneTextCase{"BareDrive", "C:", "C:"},
                      OneTextCase{"RootOfTheCurrentDrive", "\\", "\\"}, OneTextCase{"ShortRelativePath", "ab\\", "ab"},
                      OneTextCase{"OneLetter", "a\\", "a"},
                      OneTextCase{"UncShare", "\\\\server\\share\\", "\\\\server\\share"},
                      OneTextCase{"SlashIsNoBackslash", "C:\\Work/", "C:\\Work/"},
                      OneTextCase{"InnerBackslashesStay", "C:\\a\\\\b\\", "C:\\a\\\\b"},
                      OneTextCase{"NonAsciiName", "C:\\Caf\xe9\\", "C:\\Caf\xe9"}),
    qbcd_test::CaseName());

}  // namespace
