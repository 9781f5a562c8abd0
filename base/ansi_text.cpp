/*
 * Converts between Windows-1252 bytes and UTF-8 by way of code points. Each byte maps to one
 * character through CharacterOf and back through ByteOf, while AppendUtf8 and NextCharacter encode
 * and decode UTF-8. Utf8FromAnsi cannot fail. AnsiFromUtf8 and IsUtf8 both walk the text with
 * NextCharacter, which moves a shared position on. One malformed or unwritable character makes the
 * whole result nullopt or false.
 */
#include "base/ansi_text.h"

namespace platform {
namespace {

// The characters of bytes 0x80 to 0x9F; the rest of the code page is Latin-1, code point = byte.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t CharacterOf(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

std::optional<char> ByteOf(char32_t character) {
  // Bytes below 0x80 and from 0xA0 up are their own code point, so only the 32 table entries need
  // a search; a character from 0x80 to 0x9F maps back only if the table lists it.
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) return static_cast<char>(character);
  for (unsigned index = 0; index < 32; ++index)
    if (kHighControls[index] == character) return static_cast<char>(0x80 + index);
  return std::nullopt;
}

void AppendUtf8(std::string& text, char32_t character) {
  // One byte carries 7 bits, two carry 11 and three carry 16. There is no four-byte branch, as
  // nothing CharacterOf returns lies above U+FFFF.
  if (character < 0x80) {
    text += static_cast<char>(character);
  } else if (character < 0x800) {
    text += static_cast<char>(0xC0 | (character >> 6));
    text += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (character >> 12));
    text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (character & 0x3F));
  }
}

// The character that starts at Text[At], moving At past it; nullopt for a malformed sequence.
std::optional<char32_t> NextCharacter(const std::string& text, size_t& at) {
  // Precondition: At < Text.size(); each caller's loop guarantees it.
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  size_t length;
  char32_t character;
  char32_t smallest;
  if ((lead & 0xE0) == 0xC0) {
    length = 1, character = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 2, character = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 3, character = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  // Each continuation byte must start with binary 10 and adds six bits; running off the end of the
  // text is malformed too.
  for (; length > 0; --length, ++at) {
    if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) return std::nullopt;
    character = (character << 6) | (static_cast<unsigned char>(text[at]) & 0x3F);
  }
  // Rejects overlong forms, values beyond U+10FFFF and surrogates. For example, C3 A9 gives (0x03
  // << 6) | 0x29 = 0xE9, which is at least 0x80 and so accepted, while C0 80 gives 0, which is
  // below 0x80 and so rejected.
  if (character < smallest || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return std::nullopt;
  return character;
}

}  // namespace

std::string Utf8FromAnsi(const std::string& ansi) {
  std::string utf8;
  utf8.reserve(ansi.size());
  for (const char byte : ansi) AppendUtf8(utf8, CharacterOf(static_cast<unsigned char>(byte)));
  return utf8;
}

std::optional<std::string> AnsiFromUtf8(const std::string& utf8) {
  std::string ansi;
  ansi.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    const std::optional<char32_t> character = NextCharacter(utf8, at);
    const std::optional<char> byte = character ? ByteOf(*character) : std::nullopt;
    if (!byte) return std::nullopt;
    ansi += *byte;
  }
  return ansi;
}

bool IsUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();)
    if (!NextCharacter(text, at)) return false;
  return true;
}

}  // namespace platform
