/*
 * Runs the hivexget tool as a shell command and captures its exit status and standard output, so
 * tests can check hive files without going through the code under test. It also wraps the
 * platform's registry service to put and get a value's exact type and bytes, and reads a whole
 * file as raw bytes. Every argument is single-quoted before it reaches the shell.
 */
#include "tests/registry/hivex_tool.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace qbcd_test {
namespace {

// Each embedded single quote becomes '\'' (close, escaped quote, reopen), so it's becomes
// 'it'\''s' and the shell sees one word.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

ToolAnswer Hivexget(const std::string& nativeHive, const std::string& key, const std::string& value) {
  std::string command = "hivexget ";
  // An empty key is passed as a lone backslash, which hivexget takes as the hive's root.
  command.append(Quoted(nativeHive)).append(" ").append(Quoted(key.empty() ? "\\" : key));
  if (!value.empty()) command.append(" ").append(Quoted(value));
  ToolAnswer answer;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  // If the pipe cannot be opened, the answer keeps Status -1 and empty Output.
  if (pipe == nullptr) return answer;
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) answer.Output.append(buffer, count);
  const int status = pclose(pipe);
  // A child that did not exit normally, for example one ended by a signal, reports -1.
  answer.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Only one trailing newline is dropped, so output that ends in blank lines keeps the rest.
  if (!answer.Output.empty() && answer.Output.back() == '\n') answer.Output.pop_back();
  return answer;
}

void PutRawValue(platform::HKEY root, const std::string& key, const std::string& name, uint32_t type,
                 const std::string& data, uint32_t access) {
  auto& registry = platform::Registry();
  platform::HKEY opened = 0;
  ASSERT_EQ(registry.CreateKey(root, key, access, opened), 0) << key;
  EXPECT_EQ(registry.SetValue(opened, name, type, data), 0) << name;
  EXPECT_EQ(registry.CloseKey(opened), 0);
}

int32_t GetRawValue(platform::HKEY root, const std::string& key, const std::string& name, uint32_t& type,
                    std::string& data, uint32_t access) {
  auto& registry = platform::Registry();
  platform::HKEY opened = 0;
  // A failed open returns its own error code and leaves nothing to close.
  if (int32_t error = registry.OpenKey(root, key, access, opened)) return error;
  const int32_t error = registry.QueryValue(opened, name, type, data);
  registry.CloseKey(opened);
  return error;
}

std::string FileBytes(const std::string& nativePath) {
  std::ifstream in(nativePath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace qbcd_test
