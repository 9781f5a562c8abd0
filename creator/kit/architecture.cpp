/*
 * Keeps each architecture's facts in one table whose rows follow the enumeration's order, so a
 * lookup by enumerator indexes it directly, while a lookup by name or by PE machine type scans the
 * rows in order and answers the first match.
 */
#include "creator/kit/architecture.h"

namespace qbcd {
namespace {

struct ArchitectureFacts {
  const char* Name;
  uint16_t MachineType;
  bool SixtyFourBits;
};

// Row i must describe enumerator i: FactsOf and ArchitectureNamed convert between index and
// enumerator, so reordering either one mislabels every lookup.
constexpr ArchitectureFacts kArchitectures[] = {
    {"x86", 0x014C, false},
    {"amd64", 0x8664, true},
    {"ia64", 0x0200, true},
};

const ArchitectureFacts& FactsOf(TAIKArchitecture Architecture) {
  return kArchitectures[static_cast<size_t>(Architecture)];
}

}  // namespace

const char* const AIKArchitectureNames[3] = {kArchitectures[0].Name, kArchitectures[1].Name, kArchitectures[2].Name};

const char* ArchitectureName(TAIKArchitecture Architecture) {
  return FactsOf(Architecture).Name;
}

std::optional<TAIKArchitecture> ArchitectureNamed(const std::string& Name) {
  for (size_t i = 0; i < std::size(kArchitectures); ++i) {
    if (Name == kArchitectures[i].Name) return static_cast<TAIKArchitecture>(i);
  }
  return std::nullopt;
}

uint16_t PeMachineType(TAIKArchitecture Architecture) {
  return FactsOf(Architecture).MachineType;
}

const char* MachineTypeName(uint32_t MachineType) {
  constexpr uint32_t kArm64 = 0xAA64;
  for (const ArchitectureFacts& facts : kArchitectures) {
    if (facts.MachineType == MachineType) return facts.Name;
  }
  // Only a machine type with no table row gets here: arm64 still gets a name, any other type gets
  // "".
  return MachineType == kArm64 ? "arm64" : "";
}

bool Is64Bit(TAIKArchitecture Architecture) {
  return FactsOf(Architecture).SixtyFourBits;
}

std::string ProgramSubfolder(TAIKArchitecture Architecture) {
  return Architecture == TAIKArchitecture::archX86 ? "" : std::string(ArchitectureName(Architecture)) + "\\";
}

}  // namespace qbcd
