#include "creator/files/program_machine.h"

#include <algorithm>
#include <cstdint>

#include "creator/kit/architecture.h"
#include "platform/platform.h"

namespace qbcd {
namespace {

// The DOS header ends with the PE header's offset; the PE header starts with its signature and the
// COFF machine field.
constexpr size_t kDosHeaderSize = 64;
constexpr size_t kHeaderOffsetField = 0x3C;
constexpr size_t kPeSignatureAndMachineSize = 6;

uint32_t LittleEndian(const std::string& bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

}  // namespace

// Only the two headers are read, whatever the program's size: the list shows a machine type for every
// program of the menu on each refresh, and programs of hundreds of megabytes are common.
std::string ProgramMachineType(const std::string& FileName) {
  const auto dosHeader = platform::Files().ReadFileAt(FileName, 0, kDosHeaderSize);
  if (!dosHeader || dosHeader->size() < kDosHeaderSize || dosHeader->compare(0, 2, "MZ") != 0) return "";
  const uint32_t header = LittleEndian(*dosHeader, kHeaderOffsetField, 4);
  const auto peHeader = platform::Files().ReadFileAt(FileName, header, kPeSignatureAndMachineSize);
  if (!peHeader || peHeader->size() < kPeSignatureAndMachineSize ||
      peHeader->compare(0, 4, std::string("PE\0\0", 4)) != 0)
    return "";
  return MachineTypeName(LittleEndian(*peHeader, 4, 2));
}

std::string ProgramsMachineTypes(const std::vector<std::string>& FileNames) {
  std::vector<std::string> types;
  for (const std::string& file : FileNames) {
    const std::string type = ProgramMachineType(file);
    if (!type.empty() && std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
  }
  std::string joined;
  for (const std::string& type : types) joined += (joined.empty() ? "" : "/") + type;
  return joined;
}

}  // namespace qbcd
