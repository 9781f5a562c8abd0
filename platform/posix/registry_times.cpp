/*
 * Holds the times inside a hive file at or below a given FILETIME by editing the file's bytes
 * directly. The whole file is read into memory and must start with "regf" and hold a full
 * 4096-byte base block. The base block's time is lowered first. Then the bins are walked from
 * offset 4096, each by its own size field, lowering each bin's time and the time of each in-use
 * "nk" cell. The walk stops at the first bin lacking "hbin" or with an impossible size. The
 * checksum is renewed and the file overwritten only when some time was lowered.
 */
#include "platform/posix/registry_times.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "machine/hive_format.h"

namespace platform {
namespace {

constexpr size_t kBaseBlockSize = 4096;
constexpr size_t kBaseBlockTime = 12;
constexpr size_t kBinHeaderSize = 32;
constexpr size_t kBinSize = 8;
constexpr size_t kBinTime = 0x14;
constexpr size_t kCellSignature = 4;
constexpr size_t kKeyTime = 8;
constexpr uint64_t kFileTimeStepsPerSecond = 10000000;
// FILETIME counts 100 ns steps from 1601, Unix time seconds from 1970; e.g. SOURCE_DATE_EPOCH=0
// gives 11644473600 * 10000000 = 116444736000000000.
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600;

uint32_t Read32(const std::vector<char>& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Lowers the little-endian FILETIME at At to FileTime when it is later; true when it did.
bool ClampTime(std::vector<char>& bytes, size_t at, uint64_t fileTime) {
  uint64_t time = 0;
  std::memcpy(&time, bytes.data() + at, sizeof time);
  if (time <= fileTime) return false;
  std::memcpy(bytes.data() + at, &fileTime, sizeof fileTime);
  return true;
}

// The key records (cells signed "nk") of the bin at Bin; true when one of their times was lowered.
bool ClampKeyTimes(std::vector<char>& bytes, size_t bin, size_t binSize, uint64_t fileTime) {
  bool changed = false;
  size_t cell = bin + kBinHeaderSize;
  // The loop only continues while the 8-byte key time at cell + 8 still lies inside the bin.
  while (cell + kKeyTime + sizeof(uint64_t) <= bin + binSize) {
    const auto size = static_cast<int32_t>(Read32(bytes, cell));
    const size_t length = static_cast<size_t>(size < 0 ? -static_cast<int64_t>(size) : size);
    // A length under 8 ends the walk, so a zero size cannot keep the cursor in place forever.
    if (length < 8 || cell + length > bin + binSize) break;
    // A negative size marks a cell in use; free cells keep whatever they held.
    if (size < 0 && std::memcmp(bytes.data() + cell + kCellSignature, "nk", 2) == 0)
      changed = ClampTime(bytes, cell + kKeyTime, fileTime) || changed;
    cell += length;
  }
  return changed;
}

}  // namespace

std::optional<uint64_t> ReproducibleHiveTime() {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  if (value == nullptr) return std::nullopt;
  const char* end = value + std::strlen(value);
  uint64_t seconds = 0;
  const auto [stop, error] = std::from_chars(value, end, seconds);
  // from_chars rejects signs, spaces, trailing text and numbers too large for uint64_t.
  if (error != std::errc() || stop != end || value == end) return std::nullopt;
  return (seconds + kSecondsFrom1601To1970) * kFileTimeStepsPerSecond;
}

bool ClampHiveTimes(const std::string& nativePath, uint64_t fileTime) {
  std::ifstream in(nativePath, std::ios::binary | std::ios::ate);
  if (!in) return false;
  // The stream was opened at its end, so tellg gives the file's size.
  std::vector<char> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) || bytes.size() < kBaseBlockSize ||
      std::memcmp(bytes.data(), "regf", 4) != 0)
    return false;
  in.close();
  bool changed = ClampTime(bytes, kBaseBlockTime, fileTime);
  for (size_t bin = kBaseBlockSize; bin + kBinHeaderSize <= bytes.size();) {
    const size_t binSize = Read32(bytes, bin + kBinSize);
    if (std::memcmp(bytes.data() + bin, "hbin", 4) != 0 || binSize < kBinHeaderSize || bin + binSize > bytes.size())
      break;
    changed = ClampTime(bytes, bin + kBinTime, fileTime) || changed;
    changed = ClampKeyTimes(bytes, bin, binSize, fileTime) || changed;
    bin += binSize;
  }
  if (!changed) return true;
  // Renewed after any change, since the base block's time may have been lowered.
  RenewBaseBlockChecksum(bytes.data());
  // Opened for reading and writing so the file is not truncated; the byte count is unchanged, so
  // the write covers it exactly.
  std::fstream out(nativePath, std::ios::binary | std::ios::in | std::ios::out);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace platform
