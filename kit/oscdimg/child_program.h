// Runs a native program found on PATH and hands its output (standard output and error merged)
// to a callback line by line, so the ISO maker can turn the writer's progress into its own lines.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace oscdimg {

// Answers the program's exit code; throws kit_tool::Failure when it cannot be started.
int RunProgram(const std::vector<std::string>& argv, const std::function<void(const std::string&)>& onLine);

}  // namespace oscdimg
