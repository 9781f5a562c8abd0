// The writer: one element per line, indented by depth, CR LF line ends; each piece goes to the
// stream in one write.
#include "base/text_rules.h"
#include "creator/xml/text_utils.h"
#include "creator/xml/xml_lib.h"

namespace qbcd {
namespace {

// Ends every written line and also joins the lines of a multi-line comment.
constexpr const char* kCrLf = "\r\n";

void WritePiece(TStream& stream, const std::string& piece) {
  stream.Write(piece.data(), static_cast<int64_t>(piece.size()));
}

// The separator goes only between lines: {"a","b"} with CR LF gives "a\r\nb", and an empty list
// gives "".
std::string Join(const std::vector<std::string>& lines, const char* separator) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += separator;
    text += lines[i];
  }
  return text;
}

// An adapter, when given, does all encoding, raw or not; without one, raw text passes unchanged
// and other text is escaped.
std::string Encoded(const std::string& text, bool raw, const TStringAdapter* adapter) {
  if (adapter != nullptr) return adapter->Encode(text, raw);
  return raw ? text : EscapeCharacters(text);
}

// Name="value" pairs, each followed by a blank but the last. The values are written from their texts
// as they are, so that writing a tree makes no strings of the values the reader kept.
template <typename Attributes, typename NameOf, typename ValueOf>
std::string AttributePairs(const Attributes& attributes, NameOf nameOf, ValueOf valueOf,
                           const TStringAdapter* adapter) {
  std::string text;
  for (const auto& attribute : attributes)
    text.append(nameOf(attribute))
        .append("=\"")
        .append(Encoded(std::string(valueOf(attribute)), false, adapter))
        .append("\" ");
  // Drops the blank after the last pair, so two attributes give a="1" b="2"; no attributes give
  // "".
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace

std::string TXMLAttributeList::GetText(const TStringAdapter* adapter) const {
  return AttributePairs(
      items_, [](const Item& item) -> const std::string& { return item->Name(); },
      [](const Item& item) { return item->Value().View(); }, adapter);
}

// A built attribute list wins over the attributes kept by the reader; with neither, the text is
// empty.
std::string TXMLNode::AttributesText(const TStringAdapter* adapter) const {
  if (const TXMLAttributeList* list = attributes_.List()) return list->GetText(adapter);
  const xml_detail::ReadAttributes* read = attributes_.Read();
  if (read == nullptr) return {};
  return AttributePairs(
      *read, [](const xml_detail::ReadAttribute& attribute) -> const std::string& { return *attribute.name; },
      [](const xml_detail::ReadAttribute& attribute) { return attribute.value.View(); }, adapter);
}

std::string TXMLNode::EncodedValue(const TXMLValue& value, const TStringAdapter* adapter) {
  const bool cdata = value.IsCData();
  const std::string encoded = Encoded(std::string(value.View()), cdata, adapter);
  if (!cdata) return encoded;
  // A "]]>" inside the value would end the section early, so "a]]>b" is written as
  // <![CDATA[a]]&gt;b]]>.
  return "<![CDATA[" + text_rules::ReplaceAllTextAscii(encoded, "]]>", "]]&gt;") + "]]>";
}

void TXMLNode::SaveToStream(TStream& stream) const {
  // A node without its own config writes with one shared default config.
  static const TXMLLibConfig defaults;
  const TXMLLibConfig& config = config_ != nullptr ? *config_ : defaults;
  // Only a root at level 0 writes the declaration, and the encoding attribute appears only when
  // the adapter names a non-empty encoding.
  if (parent_ == nullptr && level_ == 0 && config.WriteDeclaration) {
    std::string declaration = "<?xml version=\"1.0\"";
    if (adapter_ != nullptr && !adapter_->Encoding().empty())
      declaration += " encoding=\"" + adapter_->Encoding() + "\"";
    WritePiece(stream, declaration + " ?>" + kCrLf);
  }
  // Spaces are IndentSize times depth, clamped at zero: size 2 at level 3 gives 6.
  const std::string indent(static_cast<size_t>(std::max(0, config.IndentSize * level_)), ' ');
  // Comments go above their element at the same indent, their lines joined by CR LF and encoded
  // raw by the adapter.
  for (int32_t i = 0; comments_ != nullptr && i < comments_->Count(); ++i) {
    const std::string text = Join(comments_->GetComment(i), kCrLf);
    WritePiece(stream, indent + "<!-- " + (adapter_ != nullptr ? adapter_->Encode(text, true) : text) + " -->" + kCrLf);
  }
  // The declaration and comments have already reached the stream when this throws.
  if (Name().empty()) throw EXMLNodeNameInvalid("node name can not be empty!");
  std::string start = indent + "<" + Name();
  if (HasAttributes()) start.append(" ").append(AttributesText(adapter_));
  // Children take precedence: a node with children writes none of its value.
  if (HasNodes()) {
    WritePiece(stream, start + ">" + kCrLf);
    for (int32_t i = 0; i < nodes_->Count(); ++i)
      if (const TXMLNode* child = nodes_->GetNodeByIndex(i)) child->SaveToStream(stream);
    WritePiece(stream, indent + "</" + Name() + ">" + kCrLf);
  } else if (!value_.IsEmpty()) {
    WritePiece(stream, start + ">" + EncodedValue(value_, adapter_) + "</" + Name() + ">" + kCrLf);
  } else if (config.ExpandEmptyNodes) {
    WritePiece(stream, start + "></" + Name() + ">" + kCrLf);
  } else {
    WritePiece(stream, start + " />" + kCrLf);
  }
}

}  // namespace qbcd
