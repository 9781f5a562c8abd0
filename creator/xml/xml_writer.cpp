// The writer: one element per line, indented by depth, CR LF line ends; each piece goes to the
// stream in one write.
#include "creator/xml/text_utils.h"
#include "creator/xml/xml_lib.h"
#include "shared/text/text_rules.h"

namespace qbcd {
namespace {

constexpr const char* kCrLf = "\r\n";

void WritePiece(TStream& stream, const std::string& piece) {
  stream.Write(piece.data(), static_cast<int64_t>(piece.size()));
}

std::string Join(const std::vector<std::string>& lines, const char* separator) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += separator;
    text += lines[i];
  }
  return text;
}

std::string EncodeValue(const TXMLValue& value, const TStringAdapter* adapter) {
  const bool cdata = value.IsCData();
  const std::string& text = value.AsString();
  std::string encoded = adapter != nullptr ? adapter->Encode(text, cdata) : (cdata ? text : EscapeCharacters(text));
  if (!cdata) return encoded;
  return "<![CDATA[" + text_rules::ReplaceAllTextAscii(encoded, "]]>", "]]&gt;") + "]]>";
}

}  // namespace

std::string TXMLAttributeList::GetText(const TStringAdapter* adapter) const {
  std::string text;
  for (const auto& item : items_) {
    const std::string& value = item->Value().AsString();
    text +=
        item->Name() + "=\"" + (adapter != nullptr ? adapter->Encode(value, false) : EscapeCharacters(value)) + "\" ";
  }
  if (!text.empty()) text.pop_back();
  return text;
}

void TXMLNode::SaveToStream(TStream& stream) const {
  static const TXMLLibConfig defaults;
  const TXMLLibConfig& config = config_ != nullptr ? *config_ : defaults;
  if (parent_ == nullptr && level_ == 0 && config.WriteDeclaration) {
    std::string declaration = "<?xml version=\"1.0\"";
    if (adapter_ != nullptr && !adapter_->Encoding().empty())
      declaration += " encoding=\"" + adapter_->Encoding() + "\"";
    WritePiece(stream, declaration + " ?>" + kCrLf);
  }
  const std::string indent(static_cast<size_t>(std::max(0, config.IndentSize * level_)), ' ');
  for (int32_t i = 0; comments_ != nullptr && i < comments_->Count(); ++i) {
    const std::string text = Join(comments_->GetComment(i), kCrLf);
    WritePiece(stream, indent + "<!-- " + (adapter_ != nullptr ? adapter_->Encode(text, true) : text) + " -->" + kCrLf);
  }
  if (name_.empty()) throw EXMLNodeNameInvalid("node name can not be empty!");
  std::string start = indent + "<" + name_;
  if (HasAttributes()) start.append(" ").append(attributes_->GetText(adapter_));
  if (HasNodes()) {
    WritePiece(stream, start + ">" + kCrLf);
    for (int32_t i = 0; i < nodes_->Count(); ++i)
      if (const TXMLNode* child = nodes_->GetNodeByIndex(i)) child->SaveToStream(stream);
    WritePiece(stream, indent + "</" + name_ + ">" + kCrLf);
  } else if (!value_.IsEmpty()) {
    WritePiece(stream, start + ">" + EncodeValue(value_, adapter_) + "</" + name_ + ">" + kCrLf);
  } else if (config.ExpandEmptyNodes) {
    WritePiece(stream, start + "></" + name_ + ">" + kCrLf);
  } else {
    WritePiece(stream, start + " />" + kCrLf);
  }
}

}  // namespace qbcd
