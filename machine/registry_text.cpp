/*
 * Converts registry text between UTF-8 and UTF-16LE, and compares names without regard to case.
 * AnsiToUtf16 stops at the first malformed sequence. Utf16ToAnsi always produces output, replacing
 * unpaired surrogates. SameName compares pure ASCII names byte by byte. Other names are decoded,
 * and each code point is upper-cased through a fixed C.UTF-8 locale; bytes that form no valid
 * sequence are taken as codes of their own value.
 */
#include "machine/registry_text.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at Pos; false for a malformed, overlong or surrogate sequence.
bool DecodeUtf8(const std::string& text, size_t& pos, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t length;
  char32_t minimum;
  if (lead < 0x80) {
    code = lead;
    ++pos;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  // A sequence cut off by the end of the text fails before any byte past the end is read.
  if (pos + length > text.size()) return false;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return false;
    code = (code << 6) | (next & 0x3F);
  }
  // Overlong forms fail here: C0 80 decodes to 0, below the two-byte minimum 0x80. Leads F5 to F7
  // fail by exceeding 0x10FFFF.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  pos += length;
  return true;
}

void EncodeUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Low byte first, as UTF-16LE stores each unit.
void AppendUnit(uint16_t unit, std::string& out) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

// Upper-case mapping independent of the process's locale, so that name matching never depends on
// the environment the program was started in.
locale_t UnicodeLocale() {
  // Created once. If newlocale fails, the null locale makes Upper map ASCII only and leave other
  // codes unchanged.
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

char32_t Upper(char32_t code) {
  if (code < 0x80) return (code >= 'a' && code <= 'z') ? code - 0x20 : code;
  const locale_t locale = UnicodeLocale();
  return locale ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(code), locale)) : code;
}

// A byte that starts no valid sequence becomes a code of the same value and is then upper-cased
// like any other code.
std::u32string FoldedCodes(const std::string& name) {
  std::u32string codes;
  size_t pos = 0;
  char32_t code;
  while (pos < name.size()) {
    if (!DecodeUtf8(name, pos, code)) {
      code = static_cast<unsigned char>(name[pos]);
      ++pos;
    }
    codes += Upper(code);
  }
  return codes;
}

}  // namespace

bool AnsiToUtf16(const std::string& text, std::string& utf16le) {
  std::string out;
  out.reserve(text.size() * 2);
  size_t pos = 0;
  char32_t code;
  while (pos < text.size()) {
    if (!DecodeUtf8(text, pos, code)) return false;
    if (code >= 0x10000) {
      // For example, U+1F600 minus 0x10000 is 0xF600, giving the high unit D800 + 0x3D = D83D and
      // the low unit DC00 + 0x200 = DE00.
      AppendUnit(static_cast<uint16_t>(0xD800 + ((code - 0x10000) >> 10)), out);
      AppendUnit(static_cast<uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)), out);
    } else {
      AppendUnit(static_cast<uint16_t>(code), out);
    }
  }
  utf16le = std::move(out);
  return true;
}

std::string Utf16ToAnsi(const std::string& utf16le) {
  std::string out;
  const size_t units = utf16le.size() / 2;
  auto unitAt = [&](size_t i) {
    return static_cast<uint16_t>(static_cast<unsigned char>(utf16le[2 * i]) |
                                 (static_cast<unsigned char>(utf16le[2 * i + 1]) << 8));
  };
  for (size_t i = 0; i < units; ++i) {
    const uint16_t unit = unitAt(i);
    // A high surrogate is paired only when a low one follows it. Otherwise it, like a lone low
    // surrogate, becomes U+FFFD.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units && unitAt(i + 1) >= 0xDC00 && unitAt(i + 1) <= 0xDFFF) {
      EncodeUtf8(0x10000 + ((static_cast<char32_t>(unit - 0xD800) << 10) | (unitAt(i + 1) - 0xDC00)), out);
      ++i;
    } else {
      EncodeUtf8(unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit, out);
    }
  }
  return out;
}

bool IsValidName(const std::string& name) {
  std::string ignored;
  // An embedded NUL is valid UTF-8, so it is refused separately.
  return name.find('\0') == std::string::npos && AnsiToUtf16(name, ignored);
}

bool SameName(const std::string& left, const std::string& right) {
  // Pure ASCII names skip decoding: they must have equal length and equal bytes up to ASCII case.
  if (IsAscii(left) && IsAscii(right)) {
    if (left.size() != right.size()) return false;
    for (size_t i = 0; i < left.size(); ++i)
      if (Upper(static_cast<unsigned char>(left[i])) != Upper(static_cast<unsigned char>(right[i]))) return false;
    return true;
  }
  // Folded code points are compared, so names of different byte lengths can still be the same
  // name.
  return FoldedCodes(left) == FoldedCodes(right);
}

bool IsAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace platform
