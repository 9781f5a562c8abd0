// The values and comment lists of the document model.
#include "creator/xml/xml_helpers.h"
#include "creator/xml/xml_lib.h"
#include "shared/text/text_rules.h"

namespace qbcd {

using xml_detail::ParseInteger;
using xml_detail::RaiseListIndex;

TXMLLibConfig::TXMLLibConfig() : AdapterOptions(std::make_unique<TStringAdapterOptions>()) {
  QuoteChars.set('"');
}

TXMLValue& TXMLValue::operator=(const TXMLValue& source) {
  Config = source.Config;
  Assign(source);
  return *this;
}

void TXMLValue::SetReadText(std::string_view text) {
  if (text.size() <= std::string().capacity()) {
    readText_.Reset();
    text_.assign(text);
  } else {
    text_.clear();
    readText_ = xml_detail::TreeText(text);
  }
}

void TXMLValue::SettleReadText() const {
  text_.assign(readText_.View());
  readText_.Reset();
}

bool TXMLValue::HasLineBreaks() const {
  const std::string& text = AsString();
  return text.find('\t') != std::string::npos || text.find("\r\n") != std::string::npos ||
         text.find("\n\r") != std::string::npos;
}

void TXMLValue::Assign(const TXMLValue& source) {
  SetAsString(source.AsString());
  cdata_ = source.cdata_;
}

int32_t TXMLValue::AsIntegerDef(int32_t defaultValue) const {
  int32_t value = 0;
  return ParseInteger(text_rules::TrimControlsView(AsString()), value) ? value : defaultValue;
}

std::unique_ptr<TXMLCommentList> TXMLCommentList::CreateCopy(const TXMLCommentList& source) {
  auto copy = std::make_unique<TXMLCommentList>();
  copy->comments_.reserve(source.comments_.size());
  for (int32_t i = 0; i < source.Count(); ++i) copy->comments_.push_back({source.GetComment(i), {}});
  return copy;
}

int32_t TXMLCommentList::Add(const std::string& text) {
  if (text.empty()) return -1;
  if (text.find("--") != std::string::npos) throw EXMLInvalidComment("Comment illegal due containing \"--\"!");
  const std::string right = text_rules::TrimControlsRight(text);
  if (!right.empty() && right.back() == '-')
    throw EXMLInvalidComment("Comment illegal due ending with \"-\" character!");
  comments_.push_back({{}, xml_detail::TreeText(text)});
  return Count() - 1;
}

const std::vector<std::string>& TXMLCommentList::GetComment(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseListIndex(index);
  const Comment& comment = comments_[static_cast<size_t>(index)];
  if (!comment.text.Empty()) {
    comment.lines = text_rules::SplitLines(comment.text.View());
    comment.text.Reset();
  }
  return comment.lines;
}

}  // namespace qbcd
