// The boot test's screenshots: qemu writes the screen as a binary PPM, users open PNG files. Written
// with zlib alone: one IDAT chunk of unfiltered 8-bit RGB rows.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace boottest {

class EImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TRgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;  // Width * Height * 3 bytes, rows top to bottom
};

// A binary PPM (P6, maximum value 255, comments allowed); EImageError names what is wrong.
TRgbImage ReadPpm(const std::string& path);
// EImageError when the file cannot be written whole.
void WritePng(const TRgbImage& image, const std::string& path);

}  // namespace boottest
