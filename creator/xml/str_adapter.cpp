/*
 * Converts XML text between a document's encoding and 8-bit text. Decoding replaces the ten
 * character references, then the adapter turns each UTF-8 sequence into one byte. Encoding escapes
 * five characters, then widens each byte of 128 and above to two UTF-8 bytes. TStringAdapter takes
 * its adapter from a process-wide list of classes, searched in order with letter case ignored, so
 * the first class with a name wins.
 */
#include "creator/xml/str_adapter.h"

#include <algorithm>
#include <cstring>

#include "base/text_rules.h"
#include "creator/xml/text_utils.h"

namespace qbcd {
namespace {

constexpr const char* kWrongEncoding = "Requested encoding type is unkown/unsupported (%s)!";

// Built at the first call of TheRegistry; the order of the pushes is the search order of
// FindAdapter.
struct Registry {
  std::vector<const TStringAdapterClass*> classes;
  Registry() {
    classes.push_back(&TUTF_8Adapter::Class);
    classes.push_back(&TDefaultAdapter::Class);
  }
};

// Filled with the library's adapters before its first use; emptied with the process.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

struct Reference {
  std::string_view text;
  char character;
};
// Only these ten are replaced; any other '&' sequence, numeric ones included, passes through
// unchanged.
constexpr Reference kReferences[] = {
    {"&quot;", '"'}, {"&#34;", '"'}, {"&apos;", '\''}, {"&#39;", '\''}, {"&amp;", '&'},
    {"&#38;", '&'},  {"&lt;", '<'},  {"&#60;", '<'},   {"&gt;", '>'},   {"&#62;", '>'},
};

// The reference the text starts with, or nullptr.
const Reference* ReferenceAt(std::string_view text) {
  const auto* match = std::find_if(std::begin(kReferences), std::end(kReferences),
                                   [&](const Reference& reference) { return text.starts_with(reference.text); });
  return match != std::end(kReferences) ? match : nullptr;
}

}  // namespace

const TStringAdapterClass TDefaultAdapter::Class = {
    [] { return std::string(); },
    [](TStringAdapterOptions* options) -> std::unique_ptr<TBaseStringAdapter> {
      return std::make_unique<TDefaultAdapter>(options);
    }};

const TStringAdapterClass TUTF_8Adapter::Class = {
    [] { return std::string("UTF-8"); },
    [](TStringAdapterOptions* options) -> std::unique_ptr<TBaseStringAdapter> {
      return std::make_unique<TUTF_8Adapter>(options);
    }};

std::string ReplaceCharacterReferences(const std::string& text) {
  std::string result = text;
  ReplaceCharacterReferencesInPlace(result);
  return result;
}

// A reference is never shorter than its character, so the text is rewritten over itself.
void ReplaceCharacterReferencesInPlace(std::string& text) {
  size_t read = text.find('&');
  if (read == std::string::npos) return;
  // Writing at written never passes read, so no unread byte is overwritten. Example: "a&lt;b"
  // matches "&lt;" at 1, writes '<' there and jumps to 5; 'b' goes to 2 and the text is cut to
  // "a<b".
  const std::string_view rest(text);
  size_t written = read;
  while (read < text.size()) {
    const Reference* match = text[read] == '&' ? ReferenceAt(rest.substr(read)) : nullptr;
    text[written++] = match != nullptr ? match->character : text[read];
    read += match != nullptr ? match->text.size() : 1;
  }
  text.resize(written);
}

std::string EscapeCharacters(const std::string& text) {
  // Text without any of the five characters is returned as is; the 16 spare bytes cover a few
  // escapes before the result must grow.
  if (text.find_first_of("&\"'<>") == std::string::npos) return text;
  std::string result;
  result.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&':
        result += "&amp;";
        break;
      case '"':
        result += "&quot;";
        break;
      case '\'':
        result += "&apos;";
        break;
      case '<':
        result += "&lt;";
        break;
      case '>':
        result += "&gt;";
        break;
      default:
        result += c;
    }
  }
  return result;
}

std::string TUTF_8Adapter::ToAnsi(const std::string& text) const {
  std::string result(text);
  ConvertToAnsi(result);
  return result;
}

// A sequence is never shorter than its character, so the text is rewritten over itself.
void TUTF_8Adapter::ConvertToAnsi(std::string& text) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size && bytes[i] < 128) ++i;
  if (i == size) return;
  const bool ignoreIllegal = Options != nullptr && Options->IgnoreIllegalChars;
  size_t written = i;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 128) {
      text[written++] = static_cast<char>(lead);
      ++i;
    } else if (lead >= 192 && lead <= 223) {
      const unsigned second = i + 1 < size ? bytes[i + 1] : 0;
      const unsigned code = (lead % 32u) * 64u + second % 64u;
      text[written++] = static_cast<char>(code < 256 ? code : 32);
      i += 2;
    } else if (lead >= 224 && lead <= 247) {
      text[written++] = ' ';
      i += lead <= 239 ? 3 : 4;
    } else if (ignoreIllegal) {
      ++i;
    } else {
      throw ESAIllegalCharacterException(
          platform::Format("illegal character \"%s\" found!", {std::string(1, static_cast<char>(lead))}));
    }
  }
  text.resize(written);
}

std::string TUTF_8Adapter::FromAnsi(const std::string& text) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size() && bytes[i] < 128) ++i;
  // Otherwise the ASCII prefix is copied, and room for every byte doubled is reserved.
  if (i == text.size()) return text;
  std::string result(text, 0, i);
  result.reserve(text.size() * 2);
  for (; i < text.size(); ++i) {
    const unsigned char b = bytes[i];
    if (b < 128) {
      result += static_cast<char>(b);
    } else {
      // Example: 233 gives 192+3 = 195 and 128+41 = 169, the two bytes ConvertToAnsi reads back as
      // 233.
      result += static_cast<char>(192 + b / 64);
      result += static_cast<char>(128 + b % 64);
    }
  }
  return result;
}

TStringAdapter::TStringAdapter(const std::string& encoding, TStringAdapterOptions* options)
    : encoding_(encoding), options_(options), adapter_(FindAdapter(encoding, options)) {}

void TStringAdapter::RegisterAdapter(const TStringAdapterClass& adapterClass) {
  auto& classes = TheRegistry().classes;
  // Registering a class twice keeps its first place in the search order.
  if (std::find(classes.begin(), classes.end(), &adapterClass) == classes.end()) classes.push_back(&adapterClass);
}

void TStringAdapter::RegisterStandardAdapters() {
  RegisterAdapter(TUTF_8Adapter::Class);
  RegisterAdapter(TDefaultAdapter::Class);
}

void TStringAdapter::UnregisterAll() {
  TheRegistry().classes.clear();
}

bool TStringAdapter::IsSupported(const std::string& name) {
  const auto& classes = TheRegistry().classes;
  return std::any_of(classes.begin(), classes.end(),
                     [&](const TStringAdapterClass* c) { return text_rules::SameTextAscii(c->EncodingName(), name); });
}

std::unique_ptr<TBaseStringAdapter> TStringAdapter::FindAdapter(const std::string& name,
                                                                TStringAdapterOptions* options) {
  for (const TStringAdapterClass* adapterClass : TheRegistry().classes)
    if (text_rules::SameTextAscii(adapterClass->EncodingName(), name)) return adapterClass->Create(options);
  throw ESAWrongEncodingException(platform::Format(kWrongEncoding, {name}));
}

void TStringAdapter::SetEncoding(const std::string& name) {
  adapter_.reset();
  adapter_ = FindAdapter(text_rules::TrimControls(name), options_);
  encoding_ = name;
}

void TStringAdapter::SetOptions(TStringAdapterOptions* options) {
  // Only the first non-null options are taken; later calls change neither the stored pointer nor
  // the adapter.
  if (options_ != nullptr || options == nullptr) return;
  options_ = options;
  if (adapter_ && adapter_->Options == nullptr) adapter_->Options = options;
}

std::string TStringAdapter::Decode(const std::string& text, bool raw) const {
  std::string decoded = text;
  DecodeInPlace(decoded, raw);
  return decoded;
}

void TStringAdapter::DecodeInPlace(std::string& text, bool raw) const {
  if (!raw) ReplaceCharacterReferencesInPlace(text);
  // Without an adapter, as after a failed SetEncoding, only the references are replaced.
  if (adapter_) adapter_->ConvertToAnsi(text);
}

std::string TStringAdapter::Encode(const std::string& text, bool raw) const {
  std::string escaped = raw ? text : EscapeCharacters(text);
  // Escapes are ASCII, which FromAnsi leaves unchanged.
  return adapter_ ? adapter_->FromAnsi(escaped) : escaped;
}

}  // namespace qbcd
