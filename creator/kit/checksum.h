// SHA-256 of a build's outputs, and the line `sha256sum -c` reads to check one: a reproducible
// build prints it and writes it beside the output, so anyone can tell a copy is the same CD.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace checksum {

class TSha256 {
 public:
  TSha256();
  void Update(const void* Data, size_t Size);
  // The digest of everything given; the object is spent afterwards.
  std::array<uint8_t, 32> Finish();

 private:
  void Compress(const uint8_t* Block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> block_{};
  size_t used_ = 0;
  uint64_t length_ = 0;
};

// The bytes in lower-case hexadecimal.
std::string Hex(const uint8_t* Data, size_t Size);
// The SHA-256 of Text in hexadecimal.
std::string Sha256Hex(const std::string& Text);
// The SHA-256 of the file's content in hexadecimal; nullopt when it cannot be read.
std::optional<std::string> FileSha256Hex(const std::string& NativePath);
// "DIGEST  NAME", as sha256sum writes it (a name with a line break or backslash gets its escaped form).
std::string ChecksumLine(const std::string& Digest, const std::string& FileName);

}  // namespace checksum
