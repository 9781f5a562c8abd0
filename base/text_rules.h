// The string rules of the whole project, each in one place and named by its rule: which bytes a trim
// removes, which letters a comparison folds, where a line or a file path ends. Windows' own rules for
// names are ASCII ones (SameTextAscii); the menu file folds Latin-1 letters too (SameTextAnsi).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text_rules {

// Without bytes of 32 and below (spaces, tabs, line breaks, other control bytes) at both ends / at
// the end.
std::string_view TrimControlsView(std::string_view text);
std::string TrimControls(std::string_view text);
std::string TrimControlsRight(std::string_view text);
// Without spaces, tabs, CRs and LFs at both ends; other control bytes stay.
std::string TrimBlanks(std::string_view text);

// ASCII letters only: a-z and A-Z fold into each other, every other byte is itself.
char UpperAscii(char c);
char LowerAscii(char c);
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);
// Negative, zero or positive as A sorts before, with or after B, letters compared in upper case.
int CompareTextAscii(std::string_view a, std::string_view b);
// The first place at or after Start where What occurs in Text, letters compared as SameTextAscii does.
size_t FindTextAscii(std::string_view text, std::string_view what, size_t start = 0);
// Every occurrence of Pattern replaced, scanning on after each replacement; an empty pattern
// replaces nothing. ReplaceAll matches the exact bytes, ReplaceAllTextAscii as SameTextAscii does.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement);
std::string ReplaceAllTextAscii(std::string_view text, std::string_view pattern, std::string_view replacement);

// ASCII and Latin-1 letters (à and À are one letter; the multiplication and division signs are none).
unsigned char UpperAnsi(char c);
bool SameTextAnsi(std::string_view a, std::string_view b);

// Lines as a string list takes them: CR LF, CR or LF end a line; no empty line after a final line
// break.
std::vector<std::string> SplitLines(std::string_view text);

// The folder part of a Windows file path, up to and including its last "\" or ":" (empty when it has
// none), and the rest.
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);
// Path without the backslashes at its end, except where they make a root: "C:\" and "\" keep theirs,
// as "C:" names the drive's current folder instead and an empty path none.
std::string ExcludeTrailingBackslash(std::string_view path);

}  // namespace text_rules
