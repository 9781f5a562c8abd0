// The processor architectures a CD can be built for: their names (as kits name their folders and
// users type them), their machine type in a program file's PE header, and what a CD of each needs.
// Everything else holds the enumeration; text is converted only where it enters or leaves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qbcd {

enum class TAIKArchitecture : uint8_t { archX86, archAMD64, archIA64 };

extern const char* const AIKArchitectureNames[3];

// "x86", "amd64" or "ia64": the folder token of the kits' layouts and the CD's machine type.
const char* ArchitectureName(TAIKArchitecture Architecture);
// The architecture of one of AIKArchitectureNames, exactly as written there.
std::optional<TAIKArchitecture> ArchitectureNamed(const std::string& Name);
// The COFF machine field of the architecture's programs (0x014C, 0x8664, 0x0200).
uint16_t PeMachineType(TAIKArchitecture Architecture);
// The architecture's name for a PE machine type ("arm64" too, which no CD is built for); "" for
// another.
const char* MachineTypeName(uint32_t MachineType);
// A 64-bit Windows PE has no 32-bit subsystem: its programs must be 64-bit ones.
bool Is64Bit(TAIKArchitecture Architecture);
// Where the build of a program for the architecture lies below the creator's folder ("" or
// "amd64\").
std::string ProgramSubfolder(TAIKArchitecture Architecture);

}  // namespace qbcd
