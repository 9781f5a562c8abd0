// The copy behind the shell's copy on the simulated machine: a file or a folder tree copied natively,
// keeping within the machine's folder (symbolic links are followed only to targets inside it) and
// never into itself, going on after a failed entry and leaving no half-written file behind.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Copies Source (a native path: a file, a folder, or a link to either) to Destination (native),
// creating Destination's missing parents. Answers 0, or the first failure's code by the rules that
// IFiles::ShellFileOperation documents (1920, 1921, 118 and the codes of failed native calls).
int32_t CopyTree(const std::string& source, const std::string& destination, const std::string& machineFolder);

}  // namespace platform
