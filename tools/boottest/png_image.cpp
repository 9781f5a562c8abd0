/*
 * Converts a binary PPM (P6) screen dump into a PNG file. ReadPpm reads the file whole and lets
 * TPpmReader walk it in order: magic, width, height, maximum value, then the pixels. Anything it
 * cannot use throws EImageError. WritePng builds the PNG in memory from a header chunk, one chunk
 * of compressed rows and an end chunk, each with its length and a zlib CRC, and writes it in one
 * go.
 */
#include "tools/boottest/png_image.h"

#include <zlib.h>

#include <array>
#include <cctype>
#include <fstream>
#include <iterator>

namespace boottest {
namespace {

class TPpmReader {
 public:
  TPpmReader(std::string bytes, std::string path) : bytes_(std::move(bytes)), path_(std::move(path)) {}

  // An empty or one-byte file also fails here, because compare looks only at the bytes there are.
  void ExpectMagic() {
    if (bytes_.compare(0, 2, "P6") != 0) Fail("is no binary PPM (P6)");
    at_ = 2;
  }

  // Stops at the first non-digit. The cap keeps the value within an int: a number of seven or more
  // digits reaches 1000000 and fails. For example, "640 480 255" yields 640, then 480, then 255.
  int Number() {
    SkipSpaceAndComments();
    size_t start = at_;
    long value = 0;
    while (at_ < bytes_.size() && std::isdigit(static_cast<unsigned char>(bytes_[at_])) != 0 && value < 1000000)
      value = value * 10 + (bytes_[at_++] - '0');
    if (at_ == start || value >= 1000000) Fail("has a damaged header");
    return static_cast<int>(value);
  }

  // PPM puts exactly one white-space byte after the maximum value; skipping more could swallow
  // pixel bytes that look like space. The length test subtracts instead of adding, so it cannot
  // overflow. For example, 640 × 480 × 3 needs 921600 bytes.
  std::vector<uint8_t> Pixels(size_t count) {
    ++at_;  // the one white-space character after the maximum value
    if (bytes_.size() < at_ || bytes_.size() - at_ < count) Fail("ends before its last pixel");
    return std::vector<uint8_t>(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                                bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw EImageError("The screen image " + path_ + " " + what + ".");
  }

 private:
  // A comment runs to the end of its line; the newline is then skipped as white space on the next
  // pass.
  void SkipSpaceAndComments() {
    while (at_ < bytes_.size()) {
      if (bytes_[at_] == '#') {
        while (at_ < bytes_.size() && bytes_[at_] != '\n') ++at_;
      } else if (std::isspace(static_cast<unsigned char>(bytes_[at_])) != 0) {
        ++at_;
      } else {
        return;
      }
    }
  }

  std::string bytes_;
  std::string path_;
  size_t at_ = 0;
};

// PNG stores numbers big-endian; for example, 0x01020304 becomes the bytes 01 02 03 04.
void AppendBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts the data only, while the CRC covers the type and the data.
void AppendChunk(std::string& out, const char (&type)[5], const std::string& data) {
  AppendBigEndian(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  AppendBigEndian(out, static_cast<uint32_t>(crc));
}

// Each row starts with its filter type; 0 leaves the row as it is.
std::string CompressedRows(const TRgbImage& image) {
  // For example, a width of 640 gives 1920 bytes per row, or 1921 with the filter byte.
  size_t rowBytes = static_cast<size_t>(image.Width) * 3;
  std::string raw;
  raw.reserve((rowBytes + 1) * static_cast<size_t>(image.Height));
  for (int y = 0; y < image.Height; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(image.Pixels.data()) + static_cast<size_t>(y) * rowBytes, rowBytes);
  }
  // compressBound gives the worst-case size, so a single compress2 call always has room; size then
  // holds the real length, to which the buffer is cut.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK) {
    throw EImageError("The screen image could not be compressed.");
  }
  packed.resize(size);
  return packed;
}

}  // namespace

TRgbImage ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EImageError("The screen image " + path + " cannot be read.");
  TPpmReader reader(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), path);
  reader.ExpectMagic();
  TRgbImage image;
  image.Width = reader.Number();
  image.Height = reader.Number();
  if (reader.Number() != 255) reader.Fail("has other than 8 bits per colour");
  // A zero width or height is refused before the pixel count is computed.
  if (image.Width == 0 || image.Height == 0) reader.Fail("is empty");
  image.Pixels = reader.Pixels(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * 3);
  return image;
}

void WritePng(const TRgbImage& image, const std::string& path) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  AppendBigEndian(header, static_cast<uint32_t>(image.Width));
  AppendBigEndian(header, static_cast<uint32_t>(image.Height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter choice, no interlace
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", CompressedRows(image));
  AppendChunk(png, "IEND", "");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  // The stream is closed before it is checked, so a failed final flush also shows in its state.
  out.close();
  if (!out) throw EImageError("The screenshot " + path + " cannot be written.");
}

}  // namespace boottest
