// The machine type a Windows program file is built for, read from its PE header: a 64-bit Windows PE
// has no 32-bit subsystem, so the creator tells which programs will not start on the CD it builds.
#pragma once

#include <string>
#include <vector>

namespace qbcd {

// "x86" (i386), "amd64" (x86-64), "arm64", or "" when the file is missing or not a PE program.
std::string ProgramMachineType(const std::string& FileName);
// The machine type of every program in FileNames, joined with "/" in first-seen order ("x86/amd64"),
// programs that are not PE files left out.
std::string ProgramsMachineTypes(const std::vector<std::string>& FileNames);

}  // namespace qbcd
