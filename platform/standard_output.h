// The program's standard output as a destination for a finished file's bytes: whether a terminal
// shows it, setting it aside so that nothing else reaches it, and copying a file there or into a
// new native file.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace platform {

bool StandardOutputIsTerminal();

// From now on what this program and the programs it starts write to standard output goes to
// standard error; the original standard output is kept for CopyToKeptOutput. The cause on failure.
std::optional<std::string> KeepStandardOutputAside();

// The kept standard output as a stream, for one caller to write and close; null when none is kept.
// A reader that went away makes writes fail instead of ending the program.
std::FILE* TakeKeptOutput();

// Copies the native file Source to the kept standard output and closes that. The cause on failure.
std::optional<std::string> CopyToKeptOutput(const std::string& source);

// Copies the native file Source into the native file Target, created or emptied first. The cause
// on failure; what was written then stays for the caller to remove.
std::optional<std::string> CopyToNativeFile(const std::string& source, const std::string& target);

}  // namespace platform
