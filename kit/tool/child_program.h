// Runs a native program found on PATH and hands its output (standard output and error merged)
// to a callback line by line: the ISO maker turns the writer's progress into its own lines, the kit
// importer reads installation media through it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kit_tool {

// Answers the program's exit code; throws Failure when it cannot be started, and EndedBySignal once
// the program has ended when a signal that PassEndingSignalsOn handles asked this one to end.
int RunProgram(const std::vector<std::string>& argv, const std::function<void(const std::string&)>& onLine);

// From now on SIGTERM, SIGINT and SIGHUP, unless ignored, are passed on to the program RunProgram
// runs, which stays in this program's process group so that whoever ends the group ends it too.
// With no program running, such a signal ends this one at once, as it would by default.
void PassEndingSignalsOn();

// Ends this program as Signal does by default, so that whoever sent it sees it was obeyed; answers
// the exit code that stands for it only should the signal not end the program.
int EndBy(int signal);

}  // namespace kit_tool
