/*
 * Builds a new hive file by hand: a 4096-byte base block, then one 4096-byte bin holding the root
 * key cell, its security cell and a free cell for the rest. Every field is little-endian and is
 * written with Put16, Put32 or Put64 into zero-filled strings, so any field not set stays zero.
 * WriteEmptyHive joins BaseBlock and FirstBin and moves the result into place by rename.
 * LooksLikeHive and RenewBaseBlockChecksum serve callers that handle existing files.
 */
#include "machine/hive_format.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <initializer_list>

#include "machine/registry_text.h"
#include "platform/winerror.h"

namespace platform {
namespace {

constexpr size_t kBaseBlockSize = 0x1000;
constexpr size_t kBinSize = 0x1000;
constexpr size_t kFirstCell = 0x20;
constexpr size_t kChecksumOffset = 0x1FC;

void Put16(std::string& block, size_t offset, uint16_t value) {
  block[offset] = static_cast<char>(value & 0xFF);
  block[offset + 1] = static_cast<char>(value >> 8);
}

// Least significant byte first: Put32 of 0x12345678 writes 78 56 34 12.
void Put32(std::string& block, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void Put64(std::string& block, size_t offset, uint64_t value) {
  Put32(block, offset, static_cast<uint32_t>(value));
  Put32(block, offset + 4, static_cast<uint32_t>(value >> 32));
}

uint32_t Get32(const std::string& block, size_t offset) {
  uint32_t value = 0;
  // Reverses Put32, building the number from the highest byte down.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(block[offset + i]);
  return value;
}

uint64_t FileTimeNow() {
  using namespace std::chrono;
  // Windows file times count 100-nanosecond ticks, and this constant is the Unix epoch in those
  // ticks. One second after the epoch therefore yields the constant plus 10,000,000.
  constexpr uint64_t kUnixEpochIn100ns = 116444736000000000ull;
  const auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  return kUnixEpochIn100ns + static_cast<uint64_t>(since / 100);
}

size_t Align8(size_t size) {
  // Rounds up to a multiple of 8: 84 becomes 88, while 88 stays 88.
  return (size + 7) & ~size_t{7};
}

// SID binary form: revision 1, authority (big-endian, 6 bytes), sub-authorities little-endian.
std::string Sid(uint8_t authority, std::initializer_list<uint32_t> subAuthorities) {
  // Eight header bytes come first, then four per sub-authority. Sid(5, {18}) is 12 bytes: revision
  // 1, count 1, authority 5 in the last header byte, then 12 00 00 00.
  std::string sid(8 + 4 * subAuthorities.size(), '\0');
  sid[0] = 1;
  sid[1] = static_cast<char>(subAuthorities.size());
  sid[7] = static_cast<char>(authority);
  size_t offset = 8;
  for (uint32_t sub : subAuthorities) {
    Put32(sid, offset, sub);
    offset += 4;
  }
  return sid;
}

std::string AllowAce(uint32_t mask, const std::string& sid) {
  constexpr uint8_t kContainerInherit = 0x02;
  std::string ace(8, '\0');
  ace[1] = static_cast<char>(kContainerInherit);
  // The size counts the 8-byte header plus the SID, which is 24 bytes for the 16-byte
  // Administrators SID.
  Put16(ace, 2, static_cast<uint16_t>(8 + sid.size()));
  Put32(ace, 4, mask);
  return ace + sid;
}

// Self-relative descriptor: owner Administrators, group SYSTEM, full control for both, read for
// everyone, inherited by subkeys; what Windows itself would accept for a hive's root key.
std::string RootSecurityDescriptor() {
  constexpr uint32_t kKeyAll = 0xF003F, kKeyReadMask = 0x20019;
  const std::string administrators = Sid(5, {32, 544}), system = Sid(5, {18}), everyone = Sid(1, {0});
  // The three entries take 24, 20 and 20 bytes, 64 in all. With its 8-byte header the list is 72
  // bytes, and the count 3 written below must match the number of entries.
  const std::string aces =
      AllowAce(kKeyAll, administrators) + AllowAce(kKeyAll, system) + AllowAce(kKeyReadMask, everyone);
  std::string acl(8, '\0');
  acl[0] = 2;
  Put16(acl, 2, static_cast<uint16_t>(8 + aces.size()));
  Put16(acl, 4, 3);
  acl += aces;
  constexpr uint16_t kSelfRelativeWithDacl = 0x8004;
  std::string header(20, '\0');
  header[0] = 1;
  Put16(header, 2, kSelfRelativeWithDacl);
  // The list starts right after the 20-byte header, at 20. The owner follows at 92 and the group
  // at 108, for 120 bytes in all, in the order the return joins them.
  const uint32_t dacl = 20, owner = dacl + static_cast<uint32_t>(acl.size());
  Put32(header, 4, owner);
  Put32(header, 8, owner + static_cast<uint32_t>(administrators.size()));
  Put32(header, 16, dacl);
  return header + acl + administrators + system;
}

// The root "nk" cell at cell offset Offset (relative to the first bin), its "sk" cell right after.
std::string RootKeyCell(const std::string& name, uint32_t securityOffset, uint64_t now) {
  // A four-letter name needs 4 + 0x4C + 4 = 84 bytes, aligned to 88. FirstBin repeats this formula
  // to place the security cell, so the two must stay equal.
  std::string cell(Align8(4 + 0x4C + name.size()), '\0');
  // The size is stored negated, which marks the cell as in use.
  Put32(cell, 0, static_cast<uint32_t>(-static_cast<int32_t>(cell.size())));
  const size_t nk = 4;
  cell.replace(nk, 2, "nk");
  constexpr uint16_t kHiveEntryNoDeleteCompressedName = 0x2C;
  Put16(cell, nk + 0x02, kHiveEntryNoDeleteCompressedName);
  Put64(cell, nk + 0x04, now);
  for (size_t field : {0x10, 0x1C, 0x20, 0x28, 0x30}) Put32(cell, nk + field, 0xFFFFFFFF);
  Put32(cell, nk + 0x2C, securityOffset);
  Put16(cell, nk + 0x48, static_cast<uint16_t>(name.size()));
  cell.replace(nk + 0x4C, name.size(), name);
  return cell;
}

std::string SecurityCell(uint32_t ownOffset) {
  const std::string descriptor = RootSecurityDescriptor();
  std::string cell(Align8(4 + 0x14 + descriptor.size()), '\0');
  Put32(cell, 0, static_cast<uint32_t>(-static_cast<int32_t>(cell.size())));
  const size_t sk = 4;
  cell.replace(sk, 2, "sk");
  Put32(cell, sk + 0x04, ownOffset);
  Put32(cell, sk + 0x08, ownOffset);
  Put32(cell, sk + 0x0C, 1);
  Put32(cell, sk + 0x10, static_cast<uint32_t>(descriptor.size()));
  cell.replace(sk + 0x14, descriptor.size(), descriptor);
  return cell;
}

std::string BaseBlock(const std::string& fileName, uint64_t now) {
  std::string block(kBaseBlockSize, '\0');
  block.replace(0, 4, "regf");
  Put32(block, 0x04, 1);
  Put32(block, 0x08, 1);
  Put64(block, 0x0C, now);
  Put32(block, 0x14, 1);
  Put32(block, 0x18, 5);
  Put32(block, 0x20, 1);
  Put32(block, 0x24, kFirstCell);
  Put32(block, 0x28, kBinSize);
  Put32(block, 0x2C, 1);
  constexpr size_t kNameBytes = 64;
  std::string wide;
  // Only the last 31 characters are kept, so their UTF-16 form fits the 64 bytes at 0x30 with room
  // to spare; a 40-character name loses its first 9.
  AnsiToUtf16(fileName.substr(fileName.size() > kNameBytes / 2 - 1 ? fileName.size() - (kNameBytes / 2 - 1) : 0), wide);
  block.replace(0x30, wide.size(), wide);
  // Must come last, because any field written afterwards would leave the checksum stale.
  RenewBaseBlockChecksum(block.data());
  return block;
}

}  // namespace

void RenewBaseBlockChecksum(char* baseBlock) {
  uint32_t checksum = 0;
  // Covers the 127 words before the checksum field, bytes 0 through 0x1FB.
  for (size_t offset = 0; offset < kChecksumOffset; offset += 4) {
    uint32_t word = 0;
    for (int i = 3; i >= 0; --i) word = (word << 8) | static_cast<unsigned char>(baseBlock[offset + i]);
    checksum ^= word;
  }
  if (checksum == 0) checksum = 1;
  if (checksum == 0xFFFFFFFF) checksum = 0xFFFFFFFE;
  for (int i = 0; i < 4; ++i) baseBlock[kChecksumOffset + i] = static_cast<char>((checksum >> (8 * i)) & 0xFF);
}

namespace {

std::string FirstBin(const std::string& rootName, uint64_t now) {
  std::string bin(kBinSize, '\0');
  bin.replace(0, 4, "hbin");
  Put32(bin, 0x08, kBinSize);
  Put64(bin, 0x14, now);
  // With a four-letter root name, the security cell starts at 0x20 + 88 = 0x78.
  const uint32_t securityOffset = static_cast<uint32_t>(kFirstCell + Align8(4 + 0x4C + rootName.size()));
  const std::string cells = RootKeyCell(rootName, securityOffset, now) + SecurityCell(securityOffset);
  bin.replace(kFirstCell, cells.size(), cells);
  // The rest becomes one free cell, with its size stored positive. For a four-letter name the
  // cells take 88 + 144 = 232 bytes, leaving 4096 − 32 − 232 = 3832.
  Put32(bin, kFirstCell + cells.size(), static_cast<uint32_t>(kBinSize - kFirstCell - cells.size()));
  return bin;
}

}  // namespace

bool LooksLikeHive(const std::string& path, off_t size) {
  std::ifstream in(path, std::ios::binary);
  std::string header(0x30, '\0');
  // A file shorter than 0x30 bytes fails here.
  if (!in.read(header.data(), static_cast<std::streamsize>(header.size()))) return false;
  const uint32_t bins = Get32(header, 0x28);
  // 0x28 is the field BaseBlock fills with kBinSize. A value of 0x1000 there needs a file of at
  // least 0x2000 bytes.
  return header.compare(0, 4, "regf") == 0 && bins != 0 && bins % kBinSize == 0 &&
         static_cast<uint64_t>(size) >= kBaseBlockSize + static_cast<uint64_t>(bins);
}

int32_t WriteEmptyHive(const std::string& nativePath, const std::string& rootName) {
  const uint64_t now = FileTimeNow();
  // With no slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole path becomes the
  // name.
  const std::string fileName = nativePath.substr(nativePath.find_last_of('/') + 1);
  const std::string temporary = nativePath + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << BaseBlock(fileName, now) << FirstBin(rootName, now);
    // A file that could not be opened also fails here, because its stream is already failed. The
    // braces close the file before the rename.
    if (!out.flush()) return kErrorAccessDenied;
  }
  // The finished file only appears at nativePath once it is complete.
  if (std::rename(temporary.c_str(), nativePath.c_str()) != 0) {
    std::remove(temporary.c_str());
    return kErrorAccessDenied;
  }
  return kErrorSuccess;
}

}  // namespace platform
