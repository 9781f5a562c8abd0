// Base exception of the system and the small platform errors the core relies on; what() is the message.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// List index out of range.
class EListError : public Exception {
  using Exception::Exception;
};
// A file could not be created.
class EFCreateError : public Exception {
  using Exception::Exception;
};
// A file could not be opened.
class EFOpenError : public Exception {
  using Exception::Exception;
};
// An operating-system call failed; carries the Windows error code.
class EOSError : public Exception {
 public:
  EOSError(const std::string& message, unsigned code) : Exception(message), Code(code) {}
  unsigned Code;
};
// A registry value could not be read or written.
class ERegistryException : public Exception {
  using Exception::Exception;
};
// An object could not take the state of another.
class EConvertError : public Exception {
  using Exception::Exception;
};

// Formats a message with Delphi-like "%s" / "%d" placeholders, filled in order from the arguments.
std::string Format(const std::string& pattern, std::initializer_list<std::string> args);

}  // namespace platform
