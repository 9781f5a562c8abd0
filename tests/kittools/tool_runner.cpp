#include "tests/kittools/tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "machine/machine.h"
#include "platform/platform.h"
#include "tests/support/temp_machine.h"

namespace kit_test {

namespace fs = std::filesystem;

// Every line gets a trailing "\n", the last one included, so {"a","b"} gives "a\nb\n" and no lines
// give "".
std::string RunResult::Text() const {
  std::string text;
  for (const auto& line : Lines) text += line + "\n";
  return text;
}

// Any '%' anywhere in a line counts, not only one after a number.
bool RunResult::HasProgressLine() const {
  return std::any_of(Lines.begin(), Lines.end(),
                     [](const std::string& line) { return line.find('%') != std::string::npos; });
}

std::unique_ptr<platform::IProcess> StartStandIn(const std::string& program, const std::string& arguments,
                                                 const std::string& workingDir,
                                                 const platform::ProcessOptions& options) {
  // The program is built beside the tests and named by its Windows path, quoted as one argument;
  // Arguments are appended unquoted.
  const std::string exe = platform::WindowsPathOf(qbcd_test::BinDir() + "/" + program);
  int32_t error = 0;
  auto process =
      platform::Processes().Start(platform::QuoteArgument(exe) + " " + arguments, workingDir, options, error);
  // The failure does not stop the test; the caller gets null and must check it.
  if (!process) ADD_FAILURE() << "cannot start " << exe << " (Windows error " << error << ")";
  return process;
}

RunResult RunStandIn(const std::string& program, const std::string& arguments, const std::string& workingDir) {
  RunResult result;
  platform::ProcessOptions options;
  // The callback writes into result by reference, so lines arrive while Wait blocks, before result
  // is returned.
  options.OnOutputLine = [&](const std::string& line) { result.Lines.push_back(line); };
  auto process = StartStandIn(program, arguments, workingDir, options);
  // No process leaves ExitCode at -1 and Lines empty.
  if (!process) return result;
  // Any outcome but kWaitObject0 ends the process with code 1 and fails the test, so the exit code
  // read below is the one left by Terminate.
  if (process->Wait(120000) != platform::kWaitObject0) {
    process->Terminate(1);
    ADD_FAILURE() << program << " " << arguments << " did not end";
  }
  result.ExitCode = static_cast<int>(process->ExitCode());
  return result;
}

RunResult RunShell(const std::string& command) {
  RunResult result;
  // Appending " 2>&1" merges standard error into the pipe, so Lines holds both streams.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return result;
  }
  std::array<char, 4096> buffer;
  std::string output;
  while (size_t count = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), count);
  int status = pclose(pipe);
  // A command ended by a signal gives -1.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(output);
  // getline drops each "\n", so a final newline adds no empty line.
  for (std::string line; std::getline(lines, line);) result.Lines.push_back(line);
  return result;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Each quote closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void WriteNativeFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  // Binary mode keeps the bytes as given; the temporary stream closes at the end of the statement.
  std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> ListTree(const std::string& folder) {
  std::vector<std::string> entries;
  // The iterator lists folders as well as files and does not descend into linked folders.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    entries.push_back(entry.path().lexically_relative(folder).generic_string());
  // Sorting gives the same order as std::map keys, which ExpectUnchanged compares against.
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : ListTree(folder)) {
    const fs::path path = fs::path(folder) / entry;
    // symlink_status looks at the link itself, so a link to a large file or to a missing target is
    // recorded by its target path.
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_symlink(status))
      entries[entry] = "<link to " + fs::read_symlink(path).string() + ">";
    else
      entries[entry] = fs::is_directory(status) ? "<folder>" : ReadNativeFile(path.string());
  }
  return entries;
}

void ExpectUnchanged(const std::string& folder, const std::map<std::string, std::string>& before) {
  std::vector<std::string> names;
  for (const auto& entry : before) names.push_back(entry.first);
  // ASSERT returns at once on a different name list, so the at() calls below only see names
  // present in both.
  ASSERT_EQ(ListTree(folder), names) << folder;
  const auto after = Snapshot(folder);
  // EXPECT_TRUE on the comparison prints only the streamed name, whereas EXPECT_EQ would print
  // both contents.
  for (const auto& [name, content] : before) EXPECT_TRUE(after.at(name) == content) << name << " changed";
}

}  // namespace kit_test
