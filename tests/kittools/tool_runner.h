// Runs the kit's stand-ins the way the pipeline does (through the platform's process service on the
// current simulated machine) and the independent command-line tools that check their results.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/temp_machine.h"

namespace kit_test {

struct RunResult {
  int ExitCode = -1;
  std::vector<std::string> Lines;  // standard output and error, line by line
  std::string Text() const;        // the lines joined with "\n"
  bool HasProgressLine() const;    // a line with a percentage
};

// Starts the built program Program (e.g. "qbcd-imagex") by its Windows path with Arguments, in the
// Windows folder WorkingDir, as the creator starts a kit's tool; null (and a test failure) when it
// cannot be started.
std::unique_ptr<platform::IProcess> StartStandIn(const std::string& program, const std::string& arguments,
                                                 const std::string& workingDir,
                                                 const platform::ProcessOptions& options);
// The same, waiting for it and collecting its output.
RunResult RunStandIn(const std::string& program, const std::string& arguments, const std::string& workingDir);

// Runs a native shell command and collects its output.
RunResult RunShell(const std::string& command);
// A native path quoted for the shell.
std::string ShellQuoted(const std::string& text);

// Writes a file (and its folders) at a native path.
void WriteNativeFile(const std::string& path, const std::string& content);
using qbcd_test::ReadNativeFile;
// Every entry below a native folder, relative, with "/" between components.
std::vector<std::string> ListTree(const std::string& folder);
// Every entry below a native folder with what it holds: a file's bytes, "<folder>", or the target
// of a link (never what it points at). What "left as it was" compares.
std::map<std::string, std::string> Snapshot(const std::string& folder);
// Checks that a native folder holds what Snapshot recorded in Before. A difference is reported by
// the entries' names, never their bytes: images of megabytes would be printed whole.
void ExpectUnchanged(const std::string& folder, const std::map<std::string, std::string>& before);

}  // namespace kit_test
