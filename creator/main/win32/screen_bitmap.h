// QEMU's screen as Windows shows a picture: the portable pixmap (P6) its monitor's screendump
// writes, turned into a 24-bit BMP file that any Windows image viewer opens.
#pragma once

#include <optional>
#include <string>

namespace qbcd {

// The BMP file of a complete P6 pixmap with 8-bit samples; nullopt for anything else, or for a
// pixmap not yet written to its end.
std::optional<std::string> BitmapOfPortablePixmap(const std::string& Pixmap);

}  // namespace qbcd
