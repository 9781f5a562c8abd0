// The command line of qbcd and qbcd-machine, read one argument at a time: options that take a value
// accept it as "--name value" and as "--name=value", options without one refuse a value, and
// everything else is an operand, as is everything after "--". A missing value is refused with what
// the option needs.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// A command line the program cannot start with; the message says what is wrong.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TOptionReader {
 public:
  explicit TOptionReader(std::vector<std::string> arguments);

  // Moves to the next argument; false once there is none.
  bool Next();
  // The current argument as given.
  const std::string& Current() const { return arguments_[current_]; }
  // The current argument starts with "-" and is more than that ("-" alone is an operand), and came
  // before "--".
  bool IsOption() const;
  // The current argument is the option Name, with or without "=value".
  bool Is(std::string_view name) const;
  // Is(Name) for an option without a value; EUsage "NAME takes no value" when one came after "=".
  bool IsFlag(std::string_view name) const;
  // The current option's value: the text after "=", else the next argument, which is then consumed.
  // EUsage "NAME needs WHAT" when there is none, it is empty, or the next argument is an option.
  std::string Value(const std::string& what);
  // Why the current argument is refused when the program knows nothing of it, with where to look:
  // "unknown option '--bogus'; try 'HELP'" or "unexpected argument 'x'; try 'HELP'".
  std::string Refusal(const std::string& help) const;

 private:
  std::string_view Name() const;
  std::optional<std::string> AttachedValue() const;
  bool NextIsValue() const;

  std::vector<std::string> arguments_;
  size_t current_ = 0;
  bool started_ = false;
  bool optionsEnded_ = false;
};

}  // namespace cli
