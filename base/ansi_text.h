// Text between the Windows (ANSI, Windows-1252) form the program works in and UTF-8, the form of
// native file names and of the console on the simulated machine. Pure conversions, no OS calls.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Windows-1252 text as UTF-8. Every byte has a form: the five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same number, as Windows
// itself converts them.
std::string Utf8FromAnsi(const std::string& ansi);
// UTF-8 text as Windows-1252; nullopt when Utf8 is no valid UTF-8 or holds a character that
// Windows-1252 cannot write. The exact inverse of Utf8FromAnsi.
std::optional<std::string> AnsiFromUtf8(const std::string& utf8);
// True when Text is valid UTF-8 (shortest forms, no surrogates, nothing beyond U+10FFFF).
bool IsUtf8(const std::string& text);

}  // namespace platform
