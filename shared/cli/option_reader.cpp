/*
 * Walks the argument list with one cursor, current_. Next advances it and steps over the first
 * "--", after which IsOption is false for every argument. Is, IsFlag and Value inspect the
 * argument under the cursor, and Value may also move the cursor onto its value, so the caller's
 * next Next lands past it. Next must have returned true before Current or any query is used.
 */
#include "shared/cli/option_reader.h"

namespace cli {
namespace {

bool LooksLikeOption(const std::string& argument) {
  return argument.size() > 1 && argument[0] == '-';
}

}  // namespace

TOptionReader::TOptionReader(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

bool TOptionReader::Next() {
  // The first call leaves current_ at 0 and later calls advance it; the bound keeps current_ at
  // size once the end is reached, so further calls keep returning false.
  if (started_ && current_ < arguments_.size()) ++current_;
  started_ = true;
  // Only the first "--" is skipped: for {"--", "--"} the cursor lands on index 1, whose "--" is
  // then an operand.
  if (!optionsEnded_ && current_ < arguments_.size() && arguments_[current_] == "--") {
    optionsEnded_ = true;
    ++current_;
  }
  return current_ < arguments_.size();
}

bool TOptionReader::IsOption() const {
  return !optionsEnded_ && LooksLikeOption(Current());
}

std::string TOptionReader::Refusal(const std::string& help) const {
  return (IsOption() ? "unknown option '" : "unexpected argument '") + Current() + "'; try '" + help + "'";
}

bool TOptionReader::Is(std::string_view name) const {
  return IsOption() && Name() == name;
}

bool TOptionReader::IsFlag(std::string_view name) const {
  if (!Is(name)) return false;
  if (AttachedValue()) throw EUsage(std::string(name) + " takes no value");
  return true;
}

std::string TOptionReader::Value(const std::string& what) {
  const std::string name(Name());
  std::optional<std::string> value = AttachedValue();
  // "--arch=" yields an empty attached value, so the next argument is not taken and the empty
  // value is refused below.
  if (!value && NextIsValue()) value = arguments_[++current_];
  if (!value || value->empty()) throw EUsage(name + " needs " + what);
  return *value;
}

// Only options are split at "=": an operand such as 'C:\a=b' stays whole.
std::string_view TOptionReader::Name() const {
  const std::string_view argument = Current();
  // Without "=", find gives npos and substr keeps the whole argument.
  return argument.substr(0, argument.find('='));
}

std::optional<std::string> TOptionReader::AttachedValue() const {
  const size_t equals = Current().find('=');
  if (equals == std::string::npos) return std::nullopt;
  return Current().substr(equals + 1);
}

// A forgotten value must not swallow the option after it ("--kit --arch amd64").
bool TOptionReader::NextIsValue() const {
  return current_ + 1 < arguments_.size() && !LooksLikeOption(arguments_[current_ + 1]) &&
         arguments_[current_ + 1] != "--";
}

}  // namespace cli
