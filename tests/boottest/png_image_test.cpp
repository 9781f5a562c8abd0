// The screenshots: qemu's PPM read (comments and all) and written as a PNG that libpng, an
// independent reader, decodes to the same pixels; damaged PPM files refused with a message.
#include "tools/boottest/png_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>

#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace boottest {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder, and TearDown removes it with everything in it, so files
// written by one test never reach another.
class Screenshots : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = qbcd_test::MakeTempFolder("qbcd-png"); }
  void TearDown() override { fs::remove_all(folder_); }

  // Writes in binary mode so a PPM's raw pixel bytes pass through without newline translation. The
  // stream is a temporary, so it is flushed and closed before the path is returned and the file is
  // read back.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string folder_;
};

// Decodes a PNG with libpng into 8-bit RGB.
TRgbImage DecodePng(const std::string& path) {
  // libpng's simplified reader needs a zeroed png_image with its version set before begin_read
  // fills in the width, height and the file's own format.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) throw std::runtime_error(image.message);
  // The format is set between begin_read and finish_read, which asks libpng to convert whatever
  // the file holds into packed 8-bit RGB. PNG_IMAGE_SIZE then counts width times height times 3
  // bytes: 18 for a 3 x 2 image.
  image.format = PNG_FORMAT_RGB;
  TRgbImage decoded;
  decoded.Width = static_cast<int>(image.width);
  decoded.Height = static_cast<int>(image.height);
  decoded.Pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows follow one another with no padding, so Pixels can be compared
  // byte for byte with the PPM's pixel data.
  if (png_image_finish_read(&image, nullptr, decoded.Pixels.data(), 0, nullptr) == 0) {
    throw std::runtime_error(image.message);
  }
  return decoded;
}

TEST_F(Screenshots, PngHoldsThePpmsPixels) {
  // 3 x 2 pixels, every one different, so that a swapped row, column or channel shows.
  std::string pixels;
  // i * 13 for i from 0 to 17 gives 0, 13, ... 221. All 18 values are distinct and below 256, one
  // per channel of the 3 x 2 x 3 bytes.
  for (int i = 0; i < 18; ++i) pixels += static_cast<char>(i * 13);
  // The comment line in the header checks that ReadPpm skips comments before reading the width.
  std::string ppm = Write("screen.ppm", "P6\n# qemu's comment\n3 2\n255\n" + pixels);
  std::string png = folder_ + "/screen.png";
  TRgbImage read = ReadPpm(ppm);
  WritePng(read, png);
  TRgbImage decoded = DecodePng(png);
  EXPECT_EQ(decoded.Width, 3);
  EXPECT_EQ(decoded.Height, 2);
  EXPECT_EQ(decoded.Pixels, std::vector<uint8_t>(pixels.begin(), pixels.end()));
}

struct DamagedCase {
  const char* name;
  std::string Bytes;
  const char* Message;
};

class DamagedPpm : public Screenshots, public ::testing::WithParamInterface<DamagedCase> {};

// The whole message is compared, path included. For CutShort, a 2 x 2 image needs 12 pixel bytes
// but only 11 follow the header.
TEST_P(DamagedPpm, IsRefusedWithWhatIsWrong) {
  std::string path = Write("screen.ppm", GetParam().Bytes);
  try {
    ReadPpm(path);
    // FAIL() records a fatal failure and returns instead of throwing. An EImageError from ReadPpm
    // skips it, and any other exception type leaves the test and is reported by gtest.
    FAIL() << "read without complaint";
  } catch (const EImageError& error) {
    EXPECT_EQ(error.what(), "The screen image " + path + " " + GetParam().Message + ".");
  }
}

// TextPpm uses the ASCII P3 form, SixteenBits declares a maximum of 65535, NoHeight stops after
// the width, and Empty declares 0 x 0 pixels.
INSTANTIATE_TEST_SUITE_P(Ppm, DamagedPpm,
                         ::testing::Values(DamagedCase{"TextPpm", "P3\n1 1\n255\n0 0 0\n", "is no binary PPM (P6)"},
                                           DamagedCase{"CutShort", "P6\n2 2\n255\n" + std::string(11, 'x'),
                                                       "ends before its last pixel"},
                                           DamagedCase{"SixteenBits", "P6\n1 1\n65535\n" + std::string(6, 'x'),
                                                       "has other than 8 bits per colour"},
                                           DamagedCase{"NoHeight", "P6\n1 \n", "has a damaged header"},
                                           DamagedCase{"Empty", "P6\n0 0\n255\n", "is empty"}),
                         qbcd_test::CaseName());

// A missing input and a PNG path whose folder does not exist must both surface as EImageError, not
// as some other exception or a silent return.
TEST_F(Screenshots, MissingPpmAndUnwritablePngAreMessages) {
  EXPECT_THROW(ReadPpm(folder_ + "/none.ppm"), EImageError);
  // Aggregate order is width, height, pixels: one pixel with its 3 channel bytes.
  TRgbImage image{1, 1, {1, 2, 3}};
  EXPECT_THROW(WritePng(image, folder_ + "/no-such-folder/screen.png"), EImageError);
}

}  // namespace
}  // namespace boottest
