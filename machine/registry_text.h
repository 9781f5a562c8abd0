// Text of the simulated machine's registry: the 8-bit texts of the A calls are UTF-8 on this machine
// (as its file names are), the hive stores UTF-16LE; key and value names compare without regard to case.
#pragma once

#include <string>

namespace platform {

// UTF-8 to UTF-16LE bytes, NULs included; false when the text is not valid UTF-8.
bool AnsiToUtf16(const std::string& text, std::string& utf16le);
// UTF-16LE bytes to UTF-8; an odd last byte is dropped, unpaired surrogates become U+FFFD.
std::string Utf16ToAnsi(const std::string& utf16le);
// A key or value name the machine can store: valid UTF-8 without NUL.
bool IsValidName(const std::string& name);
// Whether two names are the same name for the registry (Unicode upper case).
bool SameName(const std::string& left, const std::string& right);
bool IsAscii(const std::string& text);

}  // namespace platform
