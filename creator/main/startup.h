// Start-up of the creator's programs: the process-wide preparations that come before any window,
// in their fixed order, and how paths are shown to the user on the machine.
#pragma once

#include <string>

namespace qbcd {

extern const char* const ApplicationTitle;

// Registers the event-log source, builds the placeholder tables (64-bit view, then 32-bit), registers
// the string adapters and chooses the file functions for mapped files.
void InitializeCreator();

// The native form of a Windows path on the simulated machine, where the Windows path alone does not
// tell the user where the file is.
std::string ShownNativePath(const std::string& WindowsPath);
// The Windows path of a native path the user chose, e.g. in a folder dialog.
std::string WindowsPathOfShown(const std::string& NativePath);

// On the simulated machine a kit comes from the machine tool, not from a download: what to run.
extern const char* const MachineKitHint;
// ... and how installation media become the kit ("%s": the medium's folder, a native path).
extern const char* const MachineMediaHint;

}  // namespace qbcd
