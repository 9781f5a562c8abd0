// Start-up of the creator's programs: the process-wide preparations that come before any window,
// in their fixed order, and where the running program lies on the machine.
#pragma once

#include <string>

namespace qbcd {

extern const char* const ApplicationTitle;

// Registers the event-log source, builds the placeholder tables (64-bit view, then 32-bit), registers
// the string adapters and chooses the file functions for mapped files.
void InitializeCreator();

// The folder of the running program as a Windows path with a trailing backslash: plugins\ and the
// menu program lie there.
std::string OwnProgramFolder();

// The native form of a Windows path on the simulated machine, where the Windows path alone does not
// tell the user where the file is.
std::string ShownNativePath(const std::string& WindowsPath);

// On the simulated machine a kit comes from the machine tool, not from a download: what to run.
extern const char* const MachineKitHint;

}  // namespace qbcd
