/*
 * Copies a finished file's bytes to the standard output kept aside earlier or to a new native
 * file; both go through one helper that reads in 64 KiB pieces, closes every stream it opened or
 * was given, and answers the first failure's strerror text.
 */
#include "platform/standard_output.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// The bytes of the file Source written to Target, which is closed in any case; the cause when
// either failed.
std::optional<std::string> CopyAndClose(const std::string& source, std::FILE* target) {
  if (target == nullptr) return std::strerror(errno);
  std::FILE* from = std::fopen(source.c_str(), "rb");
  std::optional<std::string> failure;
  if (from == nullptr) failure = std::strerror(errno);
  std::vector<char> buffer(1 << 16);
  while (!failure) {
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), from);
    if (got < buffer.size() && std::ferror(from)) failure = std::strerror(errno);
    if (!failure && std::fwrite(buffer.data(), 1, got, target) != got) failure = std::strerror(errno);
    // A short read marks the end, so a file of exactly 65536 bytes takes a second read of zero
    // bytes and writes nothing more.
    if (got < buffer.size()) break;
  }
  if (from != nullptr) std::fclose(from);
  if (std::fclose(target) != 0 && !failure) failure = std::strerror(errno);
  return failure;
}

}  // namespace

std::optional<std::string> CopyToKeptOutput(const std::string& source) {
  return CopyAndClose(source, TakeKeptOutput());
}

std::optional<std::string> CopyToNativeFile(const std::string& source, const std::string& target) {
  return CopyAndClose(source, std::fopen(target.c_str(), "wb"));
}

}  // namespace platform
