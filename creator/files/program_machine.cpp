#include "creator/files/program_machine.h"

#include <algorithm>
#include <cstdint>

#include "platform/platform.h"

namespace qbcd {
namespace {

constexpr size_t kHeaderOffsetField = 0x3C;

uint32_t LittleEndian(const std::string& bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

const char* MachineName(uint32_t machine) {
  switch (machine) {
    case 0x014C:
      return "x86";
    case 0x8664:
      return "amd64";
    case 0xAA64:
      return "arm64";
    default:
      return "";
  }
}

}  // namespace

std::string ProgramMachineType(const std::string& FileName) {
  const auto bytes = platform::Files().ReadFile(FileName);
  if (!bytes || bytes->size() < kHeaderOffsetField + 4 || bytes->compare(0, 2, "MZ") != 0) return "";
  const size_t header = LittleEndian(*bytes, kHeaderOffsetField, 4);
  if (header > bytes->size() || bytes->size() - header < 6 || bytes->compare(header, 4, std::string("PE\0\0", 4)) != 0)
    return "";
  return MachineName(LittleEndian(*bytes, header + 4, 2));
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
