// The built programs run as a user runs them, from a shell command line, with what they print.
#pragma once

#include <string>

namespace qbcd_test {

struct CommandResult {
  int ExitCode = -1;
  std::string Output;  // standard output, with standard error unless it was kept apart
  std::string Errors;  // standard error, when kept apart
};

// Runs a shell command; Output holds standard output and error together, in the order written.
CommandResult RunCommand(const std::string& command);
// Runs a shell command with standard error kept apart, so that a test can tell where a text went.
CommandResult RunCommandApart(const std::string& command);

// Text quoted for the shell.
std::string Quoted(const std::string& text);

}  // namespace qbcd_test
