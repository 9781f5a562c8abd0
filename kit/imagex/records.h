// The imaging tool's small record files: whole numbers and text fields, each followed by a blank,
// a text field written as "LENGTH:TEXT " so that any file name survives; files replaced whole
// through a temporary so a crash never leaves half of one. A mount's record lists every file of the
// image, so both directions work on the text in place, without streams.
#pragma once

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>

namespace imagex {

class RecordWriter {
 public:
  template <std::integral Number>
  void Write(Number value) {
    char digits[24];
    text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    text_ += ' ';
  }
  void Write(char letter);
  void WriteField(std::string_view text);
  void EndLine();
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Reads what RecordWriter wrote; each read skips the blanks and line ends before its item, and
// answers false at the end of the text or when the item is malformed.
class RecordReader {
 public:
  explicit RecordReader(std::string_view text) : rest_(text) {}

  template <std::integral Number>
  bool Read(Number& value) {
    SkipBlanks();
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    if (error != std::errc()) return false;
    rest_.remove_prefix(static_cast<size_t>(end - rest_.data()));
    return true;
  }
  bool Read(char& letter);
  bool ReadField(std::string& text);
  // What is left to read.
  std::string_view Rest() const { return rest_; }

 private:
  void SkipBlanks();
  // True when nothing but blanks and line ends is left.
  bool AtEnd();

  std::string_view rest_;
};

// Replaces the file at Path with Content; throws kit_tool::Failure when it cannot be written.
void ReplaceFile(const std::string& path, const std::string& content);
// The whole file, or an empty text when it does not exist.
std::string ReadWholeFile(const std::string& path);

}  // namespace imagex
