// Runs a native program found on PATH and hands its output (standard output and error merged)
// to a callback line by line: the ISO maker turns the writer's progress into its own lines, the kit
// importer reads installation media through it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kit_tool {

// Answers the program's exit code; throws Failure when it cannot be started.
int RunProgram(const std::vector<std::string>& argv, const std::function<void(const std::string&)>& onLine);

}  // namespace kit_tool
