/*
 * Runs shell commands through popen and reads their standard output to the end, with the exit
 * status decoded by WIFEXITED. RunCommand merges standard error into the output. RunCommandApart
 * sends standard error to a temporary file, reads it after pclose has waited, then deletes that
 * file's folder.
 */
#include "tests/main/command_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_machine.h"

namespace qbcd_test {
namespace {

CommandResult Run(const std::string& command, const std::string& errorRedirection) {
  CommandResult result;
  FILE* pipe = popen((command + " " + errorRedirection).c_str(), "r");
  // A failed popen leaves ExitCode at -1 and Output empty.
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.Output.append(buffer, got);
  const int status = pclose(pipe);
  // A command ended by a signal gives -1.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace

CommandResult RunCommand(const std::string& command) {
  return Run(command, "2>&1");
}

CommandResult RunCommandApart(const std::string& command) {
  const std::filesystem::path folder = MakeTempFolder("qbcd-stderr");
  const std::filesystem::path errors = folder / "stderr";
  CommandResult result = Run(command, "2>" + Quoted(errors.string()));
  std::stringstream text;
  // pclose has already waited for the shell, so the file is complete when read.
  text << std::ifstream(errors, std::ios::binary).rdbuf();
  result.Errors = text.str();
  std::filesystem::remove_all(folder);
  return result;
}

// The text is wrapped in single quotes as it stands.
std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

}  // namespace qbcd_test
