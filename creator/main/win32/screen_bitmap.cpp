#include "creator/main/win32/screen_bitmap.h"

#include <cctype>
#include <cstdint>

namespace qbcd {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
// Larger than any screen QEMU shows; a bigger number is a damaged header.
constexpr unsigned long kLargestSide = 16384;

// The header's next number, past white space and comments; nullopt when there is none.
std::optional<unsigned long> NextNumber(const std::string& text, size_t& at) {
  while (at < text.size() && (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '#')) {
    if (text[at] == '#')
      while (at < text.size() && text[at] != '\n') ++at;
    else
      ++at;
  }
  const size_t begin = at;
  unsigned long value = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - begin < 6)
    value = value * 10 + static_cast<unsigned long>(text[at++] - '0');
  if (at == begin) return std::nullopt;
  return value;
}

void Put(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::optional<std::string> BitmapOfPortablePixmap(const std::string& Pixmap) {
  if (Pixmap.compare(0, 2, "P6") != 0) return std::nullopt;
  size_t at = 2;
  const auto width = NextNumber(Pixmap, at), height = NextNumber(Pixmap, at), maximum = NextNumber(Pixmap, at);
  if (!width || !height || maximum != 255 || *width == 0 || *height == 0 || *width > kLargestSide ||
      *height > kLargestSide || at >= Pixmap.size() || !std::isspace(static_cast<unsigned char>(Pixmap[at])))
    return std::nullopt;
  const size_t pixels = at + 1, rowBytes = *width * 3, paddedRow = (rowBytes + 3) / 4 * 4;
  if (Pixmap.size() < pixels + rowBytes * *height) return std::nullopt;
  const size_t imageSize = paddedRow * *height, offset = kFileHeaderSize + kInfoHeaderSize;
  std::string bitmap = "BM";
  Put(bitmap, static_cast<uint32_t>(offset + imageSize), 4);
  Put(bitmap, 0, 4);
  Put(bitmap, static_cast<uint32_t>(offset), 4);
  Put(bitmap, kInfoHeaderSize, 4);
  Put(bitmap, static_cast<uint32_t>(*width), 4);
  Put(bitmap, static_cast<uint32_t>(*height), 4);
  Put(bitmap, 1, 2);   // planes
  Put(bitmap, 24, 2);  // bits per pixel
  Put(bitmap, 0, 4);   // no compression
  Put(bitmap, static_cast<uint32_t>(imageSize), 4);
  Put(bitmap, 2835, 4);  // 72 dots per inch, both ways
  Put(bitmap, 2835, 4);
  Put(bitmap, 0, 4);
  Put(bitmap, 0, 4);
  // A BMP stores its rows from the bottom up, each pixel blue first.
  for (size_t row = *height; row-- > 0;) {
    const size_t begin = pixels + row * rowBytes;
    for (size_t column = 0; column < *width; ++column) {
      const size_t pixel = begin + column * 3;
      bitmap += {Pixmap[pixel + 2], Pixmap[pixel + 1], Pixmap[pixel]};
    }
    bitmap.append(paddedRow - rowBytes, '\0');
  }
  return bitmap;
}

}  // namespace qbcd
