/*
 * Implements the record format's writer and reader, which work on one string and a view of it, and
 * the whole-file replacement and read that the record and table files go through.
 */
#include "kit/imagex/records.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "kit/tool/tool.h"

namespace imagex {

void RecordWriter::Write(char letter) {
  text_ += letter;
  text_ += ' ';
}

// Writes the length through the integral Write, which ends in a blank that becomes the colon:
// "abc" is written as "3:abc ".
void RecordWriter::WriteField(std::string_view text) {
  Write(text.size());
  text_.back() = ':';
  text_.append(text);
  text_ += ' ';
}

void RecordWriter::EndLine() {
  text_ += '\n';
}

void RecordReader::SkipBlanks() {
  const size_t start = rest_.find_first_not_of(" \n");
  rest_.remove_prefix(start == std::string_view::npos ? rest_.size() : start);
}

bool RecordReader::AtEnd() {
  SkipBlanks();
  return rest_.empty();
}

// Takes the next byte that is not a blank or line end.
bool RecordReader::Read(char& letter) {
  if (AtEnd()) return false;
  letter = rest_.front();
  rest_.remove_prefix(1);
  return true;
}

// After the length, Rest must hold the colon, Length bytes and the closing blank: for ":abc " and
// length 3, size 5 passes and rest_[4] is the blank.
bool RecordReader::ReadField(std::string& text) {
  size_t length = 0;
  if (!Read(length) || rest_.size() < 2 || length > rest_.size() - 2 || rest_.front() != ':' ||
      rest_[length + 1] != ' ')
    return false;
  text.assign(rest_.substr(1, length));
  rest_.remove_prefix(length + 2);
  return true;
}

void ReplaceFile(const std::string& path, const std::string& content) {
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) throw kit_tool::Failure("cannot write '" + temporary + "'");
  }
  // std::rename replaces an existing file in one step on POSIX, so readers see the old or the new
  // content.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) throw kit_tool::Failure("cannot replace '" + path + "'");
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace imagex
