// The bytes of a Windows program file as far as its machine type goes: "MZ", the PE header's offset
// at 0x3C, "PE\0\0" and the COFF machine field. Enough for whatever reads a program's machine type.
#pragma once

#include <cstdint>
#include <string>

namespace qbcd_test {

constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kMachineAmd64 = 0x8664;

inline std::string PeProgram(uint16_t machine, uint32_t headerAt = 0x80) {
  std::string bytes(headerAt + 24, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  for (int i = 0; i < 4; ++i) bytes[0x3C + i] = static_cast<char>((headerAt >> (8 * i)) & 0xFF);
  bytes.replace(headerAt, 4, std::string("PE\0\0", 4));
  bytes[headerAt + 4] = static_cast<char>(machine & 0xFF);
  bytes[headerAt + 5] = static_cast<char>(machine >> 8);
  return bytes;
}

}  // namespace qbcd_test
