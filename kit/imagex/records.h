// The imaging tool's small record files: text fields written as "LENGTH:TEXT " so that any file
// name survives, and files replaced whole through a temporary so a crash never leaves half of one.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace imagex {

void WriteField(std::ostream& out, const std::string& text);
// Reads one field; false at the end of the input or when the field is malformed.
bool ReadField(std::istream& in, std::string& text);

// Replaces the file at Path with Content; throws kit_tool::Failure when it cannot be written.
void ReplaceFile(const std::string& path, const std::string& content);
// The whole file, or an empty text when it does not exist.
std::string ReadWholeFile(const std::string& path);

}  // namespace imagex
