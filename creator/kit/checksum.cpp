/*
 * Computes SHA-256 a piece at a time. Update gathers bytes into a 64-byte block and runs Compress
 * on each full one. Finish pads, appends the bit length and reads the eight state words out as the
 * digest. Hex, Sha256Hex and FileSha256Hex turn that into lower-case text, and ChecksumLine pairs
 * a digest with a file name as sha256sum prints it. Finish must be the last call on an object,
 * since its padding changes the state.
 */
#include "creator/kit/checksum.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace checksum {
namespace {

constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Bits must lie in 1..31, because a shift by 32 is undefined; every call passes a constant in that
// range.
constexpr uint32_t RotateRight(uint32_t Value, int Bits) {
  return (Value >> Bits) | (Value << (32 - Bits));
}

}  // namespace

TSha256::TSha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void TSha256::Update(const void* Data, size_t Size) {
  const auto* bytes = static_cast<const uint8_t*>(Data);
  length_ += Size;
  while (Size > 0) {
    // Takes only what fits in the current block, so a long input is split across several Compress
    // calls; a Size of zero changes nothing.
    const size_t taken = std::min(Size, block_.size() - used_);
    std::copy(bytes, bytes + taken, block_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += taken;
    bytes += taken;
    Size -= taken;
    if (used_ == block_.size()) {
      Compress(block_.data());
      used_ = 0;
    }
  }
}

std::array<uint8_t, 32> TSha256::Finish() {
  // The length is taken before padding, because the padding's own Update calls also grow length_.
  const uint64_t bits = length_ * 8;
  const uint8_t marker = 0x80;
  Update(&marker, 1);
  const uint8_t zero = 0;
  while (used_ != 56) Update(&zero, 1);
  std::array<uint8_t, 8> length{};
  // The bit length is written most significant byte first.
  for (int i = 0; i < 8; ++i) length[static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Update(length.data(), length.size());
  std::array<uint8_t, 32> digest{};
  // Byte i comes from state word i/4, shifted by 24, 16, 8 then 0, so each word gives four bytes
  // high end first.
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(state_[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

void TSha256::Compress(const uint8_t* Block) {
  std::array<uint32_t, 64> w{};
  // The block's bytes are read as sixteen big-endian words.
  for (size_t i = 0; i < 16; ++i)
    w[i] = (uint32_t{Block[4 * i]} << 24) | (uint32_t{Block[4 * i + 1]} << 16) | (uint32_t{Block[4 * i + 2]} << 8) |
           uint32_t{Block[4 * i + 3]};
  for (size_t i = 16; i < 64; ++i) {
    const uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  // Works on copies, which are added back into state_ only after all 64 rounds.
  auto [a, b, c, d, e, f, g, h] = state_;
  for (size_t i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) + ((e & f) ^ (~e & g)) +
                        kRoundConstants[i] + w[i];
    const uint32_t t2 = (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  const std::array<uint32_t, 8> added{a, b, c, d, e, f, g, h};
  for (size_t i = 0; i < state_.size(); ++i) state_[i] += added[i];
}

std::string Hex(const uint8_t* Data, size_t Size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < Size; ++i) {
    // High nibble first, so 0x3A gives "3a".
    text += kDigits[Data[i] >> 4];
    text += kDigits[Data[i] & 0x0F];
  }
  return text;
}

std::string Sha256Hex(const std::string& Text) {
  TSha256 sha;
  sha.Update(Text.data(), Text.size());
  const auto digest = sha.Finish();
  return Hex(digest.data(), digest.size());
}

std::optional<std::string> FileSha256Hex(const std::string& NativePath) {
  std::ifstream in(NativePath, std::ios::binary);
  if (!in) return std::nullopt;
  TSha256 sha;
  std::vector<char> buffer(1 << 20);
  // The read of a last, partial chunk fails but leaves its bytes counted in gcount, so they are
  // still hashed; the loop ends on a read that yields nothing.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
    sha.Update(buffer.data(), static_cast<size_t>(in.gcount()));
  // Only bad() is a real read error; eof and fail are expected at the end of the file.
  if (in.bad()) return std::nullopt;
  const auto digest = sha.Finish();
  return Hex(digest.data(), digest.size());
}

std::string ChecksumLine(const std::string& Digest, const std::string& FileName) {
  // A name without a backslash or line break is printed as it is. Otherwise each of those
  // characters is escaped and the line starts with a backslash, so a\b gives "\DIGEST  a\\b".
  if (FileName.find_first_of("\\\n") == std::string::npos) return Digest + "  " + FileName;
  std::string escaped;
  for (const char c : FileName) escaped += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
  return "\\" + Digest + "  " + escaped;
}

}  // namespace checksum
